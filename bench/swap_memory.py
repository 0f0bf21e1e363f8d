#!/usr/bin/env python3
"""Peak memory and time of `webmaster swap` on one large file, rewriting and with --dry-run,
against sed -i (a line at a time) and perl -0777 -pi (the whole file at once) doing the same
replacement.

Usage: bench/swap_memory.py [--size MB] [--runs N] [--webmaster PATH] [--work DIR]

Input: a generated HTML file of --size MiB (default 256): lines of markup with the word
"oldname" in every 40th line, replaced by "newname". Every command runs on a fresh copy, made
and synced before the clock starts; the commands take turns within each round. Peak memory is
the command's maximum resident set (GNU time), in MiB and as a multiple of the file's size; times are
wall-clock medians. After each rewrite the file must equal the first tool's result.
"""
import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from standard_corpus import find_webmaster


def make_input(path, mib):
    line_plain = b'<p class="row">Some text of a page, with <a href="/x">a link</a>.</p>\n'
    line_hit = b'<p class="row">The oldname is here, <b>oldname</b> again.</p>\r\n'
    block = b"".join(line_hit if i % 40 == 0 else line_plain for i in range(4000))
    with open(path, "wb") as out:
        written = 0
        while written < mib << 20:
            out.write(block)
            written += len(block)


def measure(cmd, env=None):
    """Wall seconds and peak resident set (MiB) of one run. GNU time reports the peak: a child
    forked from this interpreter would count the interpreter's own pages in its peak."""
    start = time.perf_counter()
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, env=env)
    elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"swap_memory: {' '.join(cmd)} failed: {proc.stderr.decode(errors='replace')}")
    return elapsed, int(proc.stderr.decode().strip().splitlines()[-1]) / 1024.0


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--size", type=int, default=256, help="file size in MiB")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--webmaster")
    ap.add_argument("--work", default=tempfile.gettempdir())
    args = ap.parse_args()
    webmaster = find_webmaster(args.webmaster, "swap_memory")
    work = tempfile.mkdtemp(prefix="swap-memory-", dir=args.work)
    try:
        source = os.path.join(work, "source.html")
        make_input(source, args.size)
        size_mib = os.path.getsize(source) / (1 << 20)
        site = os.path.join(work, "site")
        os.mkdir(site)
        target = os.path.join(site, "big.html")
        env = dict(os.environ, LC_ALL="C")
        tools = {
            "webmaster swap": [webmaster, "swap", site, "--find", "oldname", "--replace", "newname",
                               "--mask", "*.html"],
            "webmaster swap --dry-run": [webmaster, "swap", site, "--find", "oldname", "--replace",
                                         "newname", "--mask", "*.html", "--dry-run"],
            "sed -i": ["sed", "-i", "s/oldname/newname/g", target],
            "perl -0777 -pi": ["perl", "-0777", "-pi", "-e", "s/oldname/newname/g", target],
        }
        times = {name: [] for name in tools}
        peaks = {name: [] for name in tools}
        for _ in range(args.runs):
            expected = None
            for name, cmd in tools.items():
                shutil.copyfile(source, target)
                os.sync()
                elapsed, peak = measure(cmd, env)
                times[name].append(elapsed)
                peaks[name].append(peak)
                if "--dry-run" in name:
                    if digest(target) != digest(source):
                        sys.exit("swap_memory: the dry run changed the file")
                    continue
                result = digest(target)
                if expected is None:
                    expected = result
                elif result != expected:
                    sys.exit(f"swap_memory: {name} left other bytes than the first tool")
        print(f"one file of {size_mib:.0f} MiB, {args.runs} runs each, medians")
        print(f"{'command':28} {'time s':>8} {'peak MiB':>9} {'x file':>7}")
        for name in tools:
            t = statistics.median(times[name])
            m = statistics.median(peaks[name])
            print(f"{name:28} {t:8.2f} {m:9.1f} {m / size_mib:7.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
