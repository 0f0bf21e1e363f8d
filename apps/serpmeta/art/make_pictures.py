#!/usr/bin/env python3
"""Draws the status strip's two pictures with ImageMagick's convert: busy.gif, a ring of dots
whose bright head goes round in 18 frames of 50 ms, and idle.png, the same ring at rest.
Run it from anywhere; it rewrites the two files beside itself."""
import math
import os
import subprocess
import tempfile

SIZE = 18
FRAMES = 18
DOTS = 9
RING = 6.0
DOT = 1.4
HERE = os.path.dirname(os.path.abspath(__file__))


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def dot_commands(colours):
    commands = []
    for j, colour in enumerate(colours):
        angle = 2 * math.pi * j / DOTS - math.pi / 2
        x = SIZE / 2 - 0.5 + RING * math.cos(angle)
        y = SIZE / 2 - 0.5 + RING * math.sin(angle)
        commands += ["-fill", "rgb(%d,%d,%d)" % colour,
                     "-draw", "circle %.2f,%.2f %.2f,%.2f" % (x, y, x + DOT, y)]
    return commands


def picture(colours, path):
    subprocess.run(["convert", "-size", "%dx%d" % (SIZE, SIZE), "xc:none", "-stroke", "none"]
                   + dot_commands(colours) + [path], check=True)


def main():
    rest = (176, 176, 176)
    head = (0, 70, 200)
    with tempfile.TemporaryDirectory() as work:
        frames = []
        for k in range(FRAMES):
            # The head moves half a dot per frame; the dots behind it fade back to grey.
            head_at = k * DOTS / FRAMES
            colours = []
            for j in range(DOTS):
                behind = (head_at - j) % DOTS
                colours.append(mix(head, rest, min(behind / 4.0, 1.0)))
            frame = os.path.join(work, "frame%02d.png" % k)
            picture(colours, frame)
            frames.append(frame)
        subprocess.run(["convert", "-delay", "5", "-loop", "0", "-dispose", "Background"]
                       + frames + [os.path.join(HERE, "busy.gif")], check=True)
    picture([rest] * DOTS, os.path.join(HERE, "idle.png"))


if __name__ == "__main__":
    main()
