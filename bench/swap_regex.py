#!/usr/bin/env python3
"""Speed of `webmaster swap --regex` against sd doing the same regular-expression replacement on
the same tree, and of `webmaster swap --diff` (the preview) against `diff -ru` of the tree and a
replaced copy, with checks that the tools leave the same bytes and show the same hunks.

Usage: bench/swap_regex.py [--tree DIR] [--runs N] [--webmaster PATH] [--work DIR]

Input: the standard tree of 20,000 files (see swap_throughput.py), in which about a quarter of
the .html files link to addresses beginning "http://". The replacement turns them to https:
  webmaster swap   ROOT --regex --find 'href="http://([a-z0-9.-]+)/' --replace 'href="https://$1/'
                   --mask '*.html' --mask '*.htm'
  find | sd        find ROOT -type f ( -iname '*.html' -o -iname '*.htm' ) -print0 |
                   xargs -0 sd PATTERN REPLACEMENT      (the same pattern and replacement)
Every run starts from a fresh copy of the tree, made and synced before the clock starts; the
commands run in turns within every round, and after each run the copy must hold the same bytes
as after webmaster swap's. The preview:
  webmaster swap   ROOT --regex ... --diff             (prints the diffs, writes nothing)
  diff -ru         diff -ru ROOT REPLACED              (REPLACED: a copy replaced beforehand)
Their hunks are compared file by file (diff's "---"/"+++" lines name the files otherwise).
Figures are medians of the wall time; ratio = reference / command.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from standard_corpus import digest, find_webmaster, fresh_copy, standard_tree

PATTERN = 'href="http://([a-z0-9.-]+)/'
REPLACEMENT = 'href="https://$1/'


def timed(argv, env=None, ok=(0,)):
    start = time.perf_counter()
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    if p.returncode not in ok:
        sys.exit(f"swap_regex: {argv[:4]}... failed ({p.returncode}): "
                 f"{p.stderr.decode(errors='replace')[:500]}")
    return wall, p.stdout


def unquoted(name):
    """A file name as diff writes it: as it is, or in double quotes with C escapes."""
    if not name.startswith(b'"'):
        return name
    out, i = bytearray(), 1
    while i < len(name) and name[i:i + 1] != b'"':
        if name[i:i + 1] == b"\\":
            if name[i + 1:i + 2].isdigit():
                out.append(int(name[i + 1:i + 4], 8))
                i += 4
                continue
            out += {b"n": b"\n", b"t": b"\t"}.get(name[i + 1:i + 2], name[i + 1:i + 2])
            i += 2
            continue
        out += name[i:i + 1]
        i += 1
    return bytes(out)


def hunks(diff_output, root):
    """File (inside root) -> its hunks, from unified diff output of either tool. Hunk lines are
    counted by their headers, so that a removed line "-- x" is not taken for a file's name."""
    out = {}
    current = None
    old_left = new_left = 0
    for line in diff_output.split(b"\n"):
        if old_left or new_left:
            current.append(line)
            tag = line[:1]
            if tag in (b" ", b"-"):
                old_left -= 1
            if tag in (b" ", b"+"):
                new_left -= 1
        elif line.startswith(b"--- "):
            name = unquoted(line[4:].split(b"\t")[0])
            name = name[2:] if name.startswith(b"a/") else os.path.relpath(name, os.fsencode(root))
            current = out.setdefault(name, [])
        elif line.startswith(b"@@ ") and current is not None:
            current.append(line)
            ranges = re.match(rb"@@ -\d+(?:,(\d+))? \+\d+(?:,(\d+))? @@", line)
            old_left = int(ranges.group(1) or 1)
            new_left = int(ranges.group(2) or 1)
        elif line.startswith(b"\\") and current is not None:
            current.append(line)
    return out


def report(title, walls, reference, ours):
    base = statistics.median(walls[ours])
    print(title)
    for name in walls:
        seconds = statistics.median(walls[name])
        print(f"  {name:<22} {seconds * 1e3:8.0f} ms  ratio {seconds / base:5.2f}")
    ref = statistics.median(walls[reference])
    print(f"  {ours}: {ref / base:.2f}x as fast as {reference}\n", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", help="the tree (default: the standard one, made once)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    parser.add_argument("--work", help="folder for the copies (default: beside the tree)")
    args = parser.parse_args()
    webmaster = find_webmaster(args.webmaster, "swap_regex")
    tree = standard_tree(args.tree, None, "swap_regex")
    work = tempfile.mkdtemp(prefix="swap-regex-", dir=args.work or os.path.dirname(tree))
    copy = os.path.join(work, "tree")
    replaced = os.path.join(work, "replaced")
    journal = os.path.join(work, "journal")
    env = dict(os.environ, LC_ALL="C", XDG_DATA_HOME=journal)
    swap = [webmaster, "swap", copy, "--regex", "--find", PATTERN, "--replace", REPLACEMENT,
            "--mask", "*.html", "--mask", "*.htm"]
    finds = ["find", copy, "-type", "f", "(", "-iname", "*.html", "-o", "-iname", "*.htm", ")",
             "-print0"]
    jobs = {
        "webmaster swap --regex": (["sh", "-c", '"$@" > /dev/null', "sh"] + swap, env),
        "find | sd": (["sh", "-c", '"$@" | xargs -0 sd "$PATTERN" "$REPLACEMENT"', "sh"] + finds,
                      dict(env, PATTERN=PATTERN, REPLACEMENT=REPLACEMENT)),
    }
    print(f"webmaster: {webmaster}\ntree: {tree}")
    original = digest(tree)
    print(f"{len(original)} files; copies under {work}\n", flush=True)
    walls = {name: [] for name in jobs}
    expected = None
    previews = {"webmaster swap --diff": [], "diff -ru": []}
    try:
        for round_ in range(args.runs + 1):  # the first round warms up and is not counted
            order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
            for name in order:
                fresh_copy(tree, copy)
                shutil.rmtree(journal, ignore_errors=True)
                wall, _ = timed(*jobs[name])
                result = digest(copy)
                if expected is None:
                    expected = result
                    changed = sum(1 for p in result if result[p] != original[p])
                    print(f"{name} changed {changed} files")
                elif result != expected:
                    differ = sorted(p for p in result if result[p] != expected.get(p))
                    sys.exit(f"swap_regex: {name} left other bytes in {len(differ)} files, "
                             f"e.g. {differ[:2]}")
                if round_:
                    walls[name].append(wall)
        print("every run left the same bytes\n")
        report("replacement:", walls, "find | sd", "webmaster swap --regex")

        fresh_copy(tree, copy)
        fresh_copy(tree, replaced)
        subprocess.run([webmaster, "swap", replaced] + swap[3:], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        outputs = {}
        for round_ in range(args.runs + 1):
            order = list(previews) if round_ % 2 == 0 else list(reversed(list(previews)))
            for name in order:
                if name == "diff -ru":
                    wall, out = timed(["diff", "-ru", copy, replaced], env, ok=(0, 1))
                else:
                    wall, out = timed(swap + ["--diff"], env)
                outputs[name] = out
                if round_:
                    previews[name].append(wall)
        if digest(copy) != original:
            sys.exit("swap_regex: --diff wrote to the tree")
        ours = hunks(outputs["webmaster swap --diff"], copy)
        theirs = hunks(outputs["diff -ru"], copy)
        if ours != theirs:
            differ = sorted(set(ours) ^ set(theirs) |
                            {p for p in set(ours) & set(theirs) if ours[p] != theirs[p]})
            sys.exit(f"swap_regex: the previews differ in {len(differ)} files, e.g. {differ[:2]}")
        print(f"the previews show the same hunks for {len(ours)} files\n")
        report("preview:", previews, "diff -ru", "webmaster swap --diff")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"times are medians of {args.runs} runs, commands in turns; ratio = this command's "
          "time / webmaster's")


if __name__ == "__main__":
    main()
