#!/usr/bin/env python3
"""Speed of `webmaster swap` against find | xargs sed -i, perl -pi, sd and rpl doing the same
replacement on the same tree, each on a fresh copy, with a check that every tool leaves the same
bytes.

Usage: bench/swap_throughput.py [--tree DIR] [--old FILE] [--new FILE] [--runs N]
                                [--webmaster PATH] [--work DIR]

Input: the standard tree of 20,000 files (../shared/bench/gen_corpus.py, or $GEN_CORPUS, makes
it once under $TMPDIR/webmaster-corpus), and its block marker_old.txt, found in about a tenth of
the .html/.htm files (with LF or CR LF line breaks, in UTF-8, Latin-1 or UTF-16), replaced by
marker_new.txt. The masks are *.html and *.htm; the .txt files that hold the block stay as they
are. The commands:
  webmaster swap   ROOT --find-file OLD --replace-file NEW --mask '*.html' --mask '*.htm'
  find | sed -i    find ROOT -type f ( -iname '*.html' -o -iname '*.htm' ) -print0 |
                   xargs -0 sed -z -i 's/BLOCK/NEW/g'   (LC_ALL=C; the whole file as one line,
                   line breaks matched as \\r\\?\\n and written back as found)
  find | perl -pi  the same list, xargs -0 perl -0777 -pi -e 's/BLOCK/NEW/g'
  find | sd        the same list, xargs -0 sd BLOCK NEW   (sd's regex has no back-references:
                   every line break of the block is (\r?\n) and the first one found is written
                   into the replacement, so a block of mixed breaks would match too)
  find | rpl       the same list, xargs -0 rpl -q --encoding latin-1 BLOCK NEW   (Python's re:
                   the first break captured as a named group, the others required to be like
                   it; Latin-1 maps every byte to a character and back, so files are read and
                   written as bytes, where rpl would otherwise guess each file's encoding and
                   refuse the ones it cannot decode)
The masks of the command ignore letter case, so the finds use -iname. sed and perl rewrite every
file they are given; the command writes only the files that held the block. Each run starts
from a fresh copy of the tree, made and synced before the clock starts; the commands run in
turns within every round. Figures are medians of the wall time; ratio = reference / command.
After every run the copy is compared with webmaster swap's result: a tool that leaves other
bytes in any file is named in the output with the number of such files.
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


def tree_and_blocks(args):
    """The tree and the two blocks: given, or the standard ones, made once."""
    tree = standard_tree(args.tree, None, "swap_throughput")
    corpus = os.path.dirname(os.path.abspath(tree))
    old = args.old or os.path.join(corpus, "marker_old.txt")
    new = args.new or os.path.join(corpus, "marker_new.txt")
    for path in (tree, old, new):
        if not os.path.exists(path):
            sys.exit(f"swap_throughput: {path}: missing")
    return tree, old, new


def lines(block):
    return re.split(rb"\r\n|\r|\n", block)


def sed_script(old, new):
    """s/BLOCK/NEW/g for sed -z: each line break of the block as the file's own (\\r\\?\\n,
    the first one captured and the others required to be like it)."""
    def regex(text):
        return re.sub(rb"([\\.*\[\]^$/])", rb"\\\1", text)

    def replacement(text):
        return re.sub(rb"([\\&/])", rb"\\\1", text)

    old_lines, new_lines = lines(old), lines(new)
    pattern = regex(old_lines[0])
    for i, line in enumerate(old_lines[1:]):
        pattern += (rb"\(\r\?\n\)" if i == 0 else rb"\1") + regex(line)
    # The replacement's line breaks are those of the block found; a one-line block has none
    # to take them from, and then the file is taken to use LF.
    brk = rb"\1" if len(old_lines) > 1 else rb"\n"
    return b"s/" + pattern + b"/" + brk.join(replacement(line) for line in new_lines) + b"/g"


def perl_script(old, new):
    old_lines, new_lines = lines(old), lines(new)
    pattern = b"".join(((b"(\\r?\\n)" if i == 1 else b"\\1") if i else b"") +
                       re.sub(rb"(\W)", rb"\\\1", line) for i, line in enumerate(old_lines))
    brk = b"$1" if len(old_lines) > 1 else b"\\n"

    def replacement(text):
        return re.sub(rb"([\\$@/])", rb"\\\1", text)

    return b"s/" + pattern + b"/" + brk.join(replacement(line) for line in new_lines) + b"/g"


def sd_arguments(old, new):
    """sd's pattern and replacement: Rust's regex takes no back-reference, so every line break
    of the block is matched alone and the first one found goes into the replacement."""
    def regex(text):
        return re.sub(rb"([\\.+*?()|\[\]{}^$#&\-~])", rb"\\\1", text)

    old_lines, new_lines = lines(old), lines(new)
    pattern = regex(old_lines[0]) + b"".join(rb"(\r?\n)" + regex(line) for line in old_lines[1:])
    brk = b"${1}" if len(old_lines) > 1 else b"\n"
    return pattern, brk.join(line.replace(b"$", b"$$") for line in new_lines)


def rpl_arguments(old, new):
    """rpl's pattern and replacement for Python's re. rpl wraps the pattern in a group of its
    own, so the line break is a named group rather than group 1."""
    old_lines, new_lines = lines(old), lines(new)
    pattern = b"".join(((rb"(?P<br>\r?\n)" if i == 1 else b"(?P=br)") if i else b"") +
                       re.escape(line) for i, line in enumerate(old_lines))
    brk = rb"\g<br>" if len(old_lines) > 1 else rb"\n"
    return pattern, brk.join(line.replace(b"\\", b"\\\\") for line in new_lines)


def timed(argv, env=None):
    start = time.perf_counter()
    p = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    if p.returncode != 0:
        sys.exit(f"swap_throughput: {argv[:3]}... failed ({p.returncode}): "
                 f"{p.stderr.decode(errors='replace')[:500]}")
    return wall, p.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", help="the tree (default: the standard one, made once)")
    parser.add_argument("--old", help="the block to find (default: marker_old.txt beside it)")
    parser.add_argument("--new", help="its replacement (default: marker_new.txt beside it)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    parser.add_argument("--work", help="folder for the copies (default: beside the tree)")
    args = parser.parse_args()
    webmaster = find_webmaster(args.webmaster, "swap_throughput")
    tree, old_file, new_file = tree_and_blocks(args)
    with open(old_file, "rb") as f:
        old = f.read()
    with open(new_file, "rb") as f:
        new = f.read()
    work = tempfile.mkdtemp(prefix="swap-bench-", dir=args.work or os.path.dirname(tree))
    copy = os.path.join(work, "tree")
    c_locale = dict(os.environ, LC_ALL="C")
    finds = ["find", copy, "-type", "f", "(", "-iname", "*.html", "-o", "-iname", "*.htm", ")",
             "-print0"]
    jobs = {
        "webmaster swap": (["sh", "-c", '"$0" "$@" > /dev/null', webmaster, "swap", copy,
                            "--find-file", old_file, "--replace-file", new_file,
                            "--mask", "*.html", "--mask", "*.htm"], None),
        "find | sed -i": (["sh", "-c", '"$@" | xargs -0 sed -z -i "$SCRIPT"', "sh"] + finds,
                          dict(c_locale, SCRIPT=os.fsdecode(sed_script(old, new)))),
        "find | perl -pi": (["sh", "-c", '"$@" | xargs -0 perl -0777 -pi -e "$SCRIPT"', "sh"]
                            + finds,
                            dict(c_locale, SCRIPT=os.fsdecode(perl_script(old, new)))),
        "find | sd": (["sh", "-c", '"$@" | xargs -0 sd "$PATTERN" "$REPLACEMENT"', "sh"] + finds,
                      dict(c_locale, PATTERN=os.fsdecode(sd_arguments(old, new)[0]),
                           REPLACEMENT=os.fsdecode(sd_arguments(old, new)[1]))),
        "find | rpl": (["sh", "-c", '"$@" | xargs -0 rpl -q --encoding latin-1 "$PATTERN" '
                        '"$REPLACEMENT"', "sh"] + finds,
                       dict(c_locale, PATTERN=os.fsdecode(rpl_arguments(old, new)[0]),
                            REPLACEMENT=os.fsdecode(rpl_arguments(old, new)[1]))),
    }

    print(f"webmaster: {webmaster}\ntree: {tree}")
    original = digest(tree)
    total = sum(os.path.getsize(os.path.join(tree, p)) for p in original)
    print(f"{len(original)} files, {total / 1e6:.0f} MB; copies under {work}\n", flush=True)
    walls = {name: [] for name in jobs}
    changed = {}
    differ = {}  # tool -> files whose bytes are not webmaster swap's
    expected = None
    try:
        for round_ in range(args.runs + 1):  # the first round warms up and is not counted
            order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
            for name in order:
                fresh_copy(tree, copy)
                wall, _ = timed(*jobs[name])
                result = digest(copy)
                if name == "webmaster swap":
                    if expected is not None and result != expected:
                        sys.exit("swap_throughput: webmaster swap left different bytes in two runs")
                    expected = result
                else:
                    differ[name] = (differ.get(name, set()) |
                                    {p for p in set(result) | set(original)
                                     if result.get(p) != (expected or {}).get(p, result.get(p))})
                changed[name] = sum(1 for p in result if result[p] != original.get(p))
                if round_:
                    walls[name].append(wall)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    ours = statistics.median(walls["webmaster swap"])
    print(f"webmaster swap changed {changed['webmaster swap']} files")
    for name in jobs:
        if name == "webmaster swap":
            continue
        if differ.get(name):
            print(f"  {name}: its bytes DIFFER from webmaster swap's in {len(differ[name])} files, "
                  f"e.g. {sorted(differ[name])[:2]}")
        else:
            print(f"  {name}: the same bytes as webmaster swap ({changed[name]} files changed)")
    print()
    for name in jobs:
        seconds = statistics.median(walls[name])
        print(f"  {name:<16} {seconds * 1e3:8.0f} ms  {total / 1e6 / seconds:7.0f} MB/s  "
              f"ratio {seconds / ours:5.2f}", flush=True)
    print("\nwebmaster swap: " + ", ".join(
        f"{statistics.median(walls[name]) / ours:.1f}x as fast as {name}"
        for name in jobs if name != "webmaster swap"))
    print(f"times are medians of {args.runs} runs on fresh copies, commands in turns; MB/s of "
          "the whole tree; ratio = this command's time / webmaster swap's")


if __name__ == "__main__":
    main()
