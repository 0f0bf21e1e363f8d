#!/usr/bin/env python3
"""Walk speed of `webmaster find` against GNU find, fd and ripgrep on the standard 20,000-file tree.

Usage: bench/walk_throughput.py [TREE] [--runs N] [--mask M] [--webmaster PATH]

TREE is the standard tree: given, $WEBMASTER_TREE, or made once with
../shared/bench/gen_corpus.py (or $GEN_CORPUS) as $TMPDIR/webmaster-corpus/tree.

The commands, each listing the paths that match the mask (default *.html):
  webmaster find          webmaster find TREE --mask M          (names only)
  webmaster find --json   the same with sizes, times and attributes read for every match
  find -name              find TREE -name M                     (case-sensitive)
  find -iname             find TREE -iname M                    (the same matches as webmaster)
  fd                      fdfind -uu --glob --ignore-case M . TREE
  rg --files              rg --files -uuu --iglob M TREE
fd and rg are run as a user would run them, on as many threads as they choose. -uu and -uuu
turn off their skipping of hidden and ignored entries, so that they walk everything the
command walks. fd matches the glob against the name, as the command does; rg's --iglob, given
a glob without a slash, does too. Both ignore letter case only when told (fd's smart case
would do it for a lower-case mask alone), so they are told. rg --files lists files only, never
a folder whose name matches, and fd's and rg's globs read "[!...]" and "{a,b}" after their own
rules; each list is compared with the command's (sorted) before timing, and a tool whose list
differs is named in the output and still timed, never counted as listing the same set.
The cache is warm: every command runs once untimed, then the commands run in turns within
every round so that load from other work falls on all alike. Figures are medians of the wall
time; entries/s counts every entry of the tree; "x find -name" = find -name's median / this
command's; "webmaster ahead" = this command's median / webmaster find's.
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
        "fd": ["fdfind", "-uu", "--glob", "--ignore-case", args.mask, ".", tree],
        "rg --files": ["rg", "--files", "-uuu", "--iglob", args.mask, tree],
    }
    ours = sorted(output(jobs["webmaster find"]).splitlines())
    theirs = sorted(output(jobs["find -iname"]).splitlines())
    if ours != theirs:
        sys.exit("walk_throughput: webmaster find and find -iname list different paths")
    print(f"tree: {tree}, {entries} entries, {len(ours)} match {args.mask} "
          f"({len(output(jobs['find -name']).splitlines())} with find's case-sensitive -name)")
    for name in ("fd", "rg --files"):
        listed = sorted(p.rstrip(b"/") for p in output(jobs[name]).splitlines())
        if listed == ours:
            print(f"  {name}: the same {len(listed)} paths as webmaster find")
        else:
            missing, extra = set(ours) - set(listed), set(listed) - set(ours)
            print(f"  {name}: NOT the same set: {len(listed)} paths, {len(missing)} of the "
                  f"command's missing, {len(extra)} more; timed all the same")

    walls = {name: [] for name in jobs}
    for argv in jobs.values():  # warm the cache and the loaders
        run(argv)
    for round_ in range(args.runs):
        order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
        for name in order:
            walls[name].append(run(jobs[name]))
    medians = {name: statistics.median(w) for name, w in walls.items()}
    base = medians["find -name"]
    ours = medians["webmaster find"]
    print(f"  {'':<22} {'median':>11} {'entries/s':>20}  {'x find -name':>12}  webmaster ahead")
    for name, seconds in medians.items():
        print(f"  {name:<22} {seconds * 1e3:8.1f} ms {entries / seconds:10,.0f} entries/s"
              f"  {base / seconds:11.2f}x  {seconds / ours:14.2f}x", flush=True)
    print(f"webmaster find: {base / ours:.2f}x the speed of find -name, "
          f"{medians['find -iname'] / ours:.2f}x find -iname, {medians['fd'] / ours:.2f}x fd, "
          f"{medians['rg --files'] / ours:.2f}x rg --files; "
          f"medians of {args.runs} runs in turns, warm cache")


if __name__ == "__main__":
    main()
