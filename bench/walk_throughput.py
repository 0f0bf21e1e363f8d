#!/usr/bin/env python3
"""Walk speed of `webmaster find` against GNU find on the standard 20,000-file tree.

Usage: bench/walk_throughput.py [TREE] [--runs N] [--mask M] [--webmaster PATH]

TREE is the standard tree: given, $WEBMASTER_TREE, or made once with
../shared/bench/gen_corpus.py (or $GEN_CORPUS) as $TMPDIR/webmaster-corpus/tree.

The commands, each listing the paths that match the mask (default *.html):
  webmaster find          webmaster find TREE --mask M          (names only)
  webmaster find --json   the same with sizes, times and attributes read for every match
  find -name              find TREE -name M                     (case-sensitive)
  find -iname             find TREE -iname M                    (the same matches as webmaster)
The cache is warm: every command runs once untimed, then the commands run in turns within
every round so that load from other work falls on all alike. Figures are medians of the wall
time; entries/s counts every entry of the tree; ratio = find -name's median / this command's.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from standard_corpus import find_webmaster, standard_tree



def run(argv):
    start = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def output(argv):
    return subprocess.run(argv, capture_output=True, check=True).stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree", nargs="?", help="the standard tree (default: generated)")
    parser.add_argument("--runs", type=int, default=21, help="timed runs of each command")
    parser.add_argument("--mask", default="*.html", help="the name mask")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    args = parser.parse_args()
    webmaster = find_webmaster(args.webmaster, "walk_throughput")
    tree = standard_tree(args.tree, "WEBMASTER_TREE", "walk_throughput")
    entries = sum(len(dirs) + len(files) for _, dirs, files in os.walk(tree))

    jobs = {
        "webmaster find": [webmaster, "find", tree, "--mask", args.mask],
        "webmaster find --json": [webmaster, "find", tree, "--mask", args.mask, "--json"],
        "find -name": ["find", tree, "-name", args.mask],
        "find -iname": ["find", tree, "-iname", args.mask],
    }
    ours = sorted(output(jobs["webmaster find"]).splitlines())
    theirs = sorted(output(jobs["find -iname"]).splitlines())
    if ours != theirs:
        sys.exit("walk_throughput: webmaster find and find -iname list different paths")
    print(f"tree: {tree}, {entries} entries, {len(ours)} match {args.mask} "
          f"({len(output(jobs['find -name']).splitlines())} with find's case-sensitive -name)")

    walls = {name: [] for name in jobs}
    for argv in jobs.values():  # warm the cache and the loaders
        run(argv)
    for round_ in range(args.runs):
        order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
        for name in order:
            walls[name].append(run(jobs[name]))
    medians = {name: statistics.median(w) for name, w in walls.items()}
    base = medians["find -name"]
    for name, seconds in medians.items():
        mark = "  <- reference" if name == "find -name" else ""
        print(f"  {name:<22} {seconds * 1e3:8.1f} ms {entries / seconds:10,.0f} entries/s"
              f"  x{base / seconds:5.2f}{mark}", flush=True)
    print(f"webmaster find: {base / medians['webmaster find']:.2f}x the speed of find -name; "
          f"medians of {args.runs} runs in turns, warm cache")


if __name__ == "__main__":
    main()
