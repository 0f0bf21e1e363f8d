#!/usr/bin/env python3
"""Throughput and peak memory of `webmaster density` against the word-frequency pipelines a user
would otherwise write, on the same page in the same run.

Usage: bench/density_throughput.py [BIG_HTML] [--runs N] [--sets big,pydoc]
                                   [--webmaster PATH] [--pydoc-stride N]

Inputs ("sets"):
  big    the standard 20 MB page: BIG_HTML, $WEBMASTER_BIG_HTML, or made once with
         ../shared/bench/gen_corpus.py (or $GEN_CORPUS) under $TMPDIR/webmaster-corpus
  pydoc  every N-th page (--pydoc-stride, default 1) of the HTML documentation of the Debian
         package python3.11-doc, /usr/share/doc/python3.11/html, the bodies of the pages joined
         into one body (the text conversion keeps only a page's first body)

`webmaster density` runs end to end on the HTML page, and so do the pipelines it is compared
with: they take the page's text from `webmaster text PAGE`, so that each does the same job, page
to word counts, with the same HTML-to-text conversion (a Python html.parser step would be a
different conversion, keeping scripts, styles and every body, and would time Python's parser
rather than the counting). The references:
  text | tr | sort | uniq   webmaster text PAGE | tr -cs A-Za-z '\n' | tr A-Z a-z | sort |
                           uniq -c | sort -rn  (LC_ALL=C)
  text | Python Counter    webmaster text PAGE | collections.Counter over the text split on
                           whitespace, lower-cased, printed most common first
Extra lines show the same pipelines on text made once beforehand and not timed (what they cost
when the text is ready), and `webmaster text` alone.
Two-word phrases: `webmaster density --phrase 2` against the same pipelines counting each pair
of neighbouring words (awk joins each word to the one before it; the Counter zips the word list
with itself shifted by one).
The commands run in turns within every round, so that load from other work falls on all alike.
Figures are medians of the wall time; MB/s is of the HTML page for every command; ratio = the
fastest pipeline's median (from the HTML) / this command's median. Peak memory is the largest resident set of
a run (GNU time's maximum resident set; for a pipeline its largest process), the highest of all runs,
and for webmaster density also as a multiple of the page's size.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from html_throughput import PYDOC, body_of, files_under
from standard_corpus import find_webmaster, measured, peak_of, standard_file


PIPELINE = "tr -cs A-Za-z '\\n' < \"$1\" | tr A-Z a-z | sort | uniq -c | sort -rn"
FROM_HTML = ("set -o pipefail; \"$0\" text \"$1\" | tr -cs A-Za-z '\\n' | tr A-Z a-z | sort | "
             "uniq -c | sort -rn")
COUNTER_FROM_HTML = "set -o pipefail; \"$0\" text \"$1\" | \"$2\" -c \"$3\" /dev/stdin"
PAIRS_FROM_HTML = ("set -o pipefail; \"$0\" text \"$1\" | tr -cs A-Za-z '\\n' | tr A-Z a-z | "
                   "awk 'NF{if (p != \"\") print p \" \" $0; p = $0}' | sort | uniq -c | sort -rn")
PAIR_COUNTER = (
    "import collections, sys\n"
    "with open(sys.argv[1], encoding='utf-8', errors='replace') as f:\n"
    "    words = f.read().lower().split()\n"
    "counts = collections.Counter(zip(words, words[1:]))\n"
    "sys.stdout.writelines(f'{n}\\t{a} {b}\\n' for (a, b), n in counts.most_common())\n")
COUNTER = (
    "import collections, sys\n"
    "with open(sys.argv[1], encoding='utf-8', errors='replace') as f:\n"
    "    counts = collections.Counter(f.read().lower().split())\n"
    "sys.stdout.writelines(f'{n}\\t{w}\\n' for w, n in counts.most_common())\n")


def pages(args, workdir):
    """Each chosen set as one HTML file."""
    chosen = {}
    for name in args.sets.split(","):
        if name == "big":
            chosen["big"] = standard_file("big.html", args.big, "WEBMASTER_BIG_HTML",
                                          "density_throughput")
        elif name == "pydoc":
            files = files_under(PYDOC, (".html",))[:: args.pydoc_stride]
            if not files:
                print(f"skipping pydoc: no pages under {PYDOC} (install python3.11-doc)")
                continue
            path = os.path.join(workdir, "pydoc.html")
            with open(path, "wb") as out:
                out.write(b"<html><head><title>Python documentation</title></head><body>\n")
                for page in files:
                    with open(page, "rb") as f:
                        out.write(body_of(f.read()) + b"\n")
                out.write(b"</body></html>\n")
            chosen["pydoc"] = path
        else:
            sys.exit(f"density_throughput: unknown set {name}")
    return chosen


def run(argv, env=None):
    """Wall seconds and peak resident set (KB) of one run, output thrown away."""
    timed, peak_file = measured(argv)
    start = time.perf_counter()
    p = subprocess.run(timed, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    peak = peak_of(peak_file)
    if p.returncode != 0:
        sys.exit(f"density_throughput: {argv} failed: {p.stderr.decode(errors='replace')}")
    return wall, peak


def measure(jobs, runs):
    """Median wall time and highest peak memory of every job, run in turns."""
    walls = {name: [] for name in jobs}
    peaks = {name: 0 for name in jobs}
    for argv, env in jobs.values():  # warm the page cache and the loaders
        run(argv, env)
    for round_ in range(runs):
        order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
        for name in order:
            wall, peak = run(*jobs[name])
            walls[name].append(wall)
            peaks[name] = max(peaks[name], peak)
    return {name: (statistics.median(walls[name]), peaks[name]) for name in jobs}


def report(set_name, page, webmaster, python, runs, workdir):
    size = os.path.getsize(page)
    mb = size / 1e6
    text = os.path.join(workdir, set_name + ".txt")
    with open(text, "wb") as out:
        subprocess.run([webmaster, "text", page], stdout=out, check=True)
    rows = subprocess.run([webmaster, "density", page], check=True,
                          capture_output=True).stdout.count(b"\n")
    print(f"== {set_name}: {mb:.1f} MB of HTML, {os.path.getsize(text) / 1e6:.1f} MB of text, "
          f"{rows} words listed")
    c_locale = dict(os.environ, LC_ALL="C")
    jobs = {
        "webmaster density": ([webmaster, "density", page], None),
        "text | tr | sort | uniq": (["bash", "-c", FROM_HTML, webmaster, page], c_locale),
        "text | Python Counter": (["bash", "-c", COUNTER_FROM_HTML, webmaster, page, python,
                                   COUNTER], None),
        "(ready text) tr | sort": (["bash", "-c", PIPELINE, "pipeline", text], c_locale),
        "(ready text) Counter": ([python, "-c", COUNTER, text], None),
        "(webmaster text)": ([webmaster, "text", page], None),
    }
    result = measure(jobs, runs)
    fastest = min(("text | tr | sort | uniq", "text | Python Counter"),
                  key=lambda n: result[n][0])
    ready = min(("(ready text) tr | sort", "(ready text) Counter"), key=lambda n: result[n][0])
    ours = result["webmaster density"][0]
    for name, (seconds, peak) in result.items():
        ratio = result[fastest][0] / seconds
        mark = "  <- fastest pipeline" if name == fastest else ""
        print(f"  {name:<24} {seconds * 1e3:9.1f} ms {mb / seconds:7.1f} MB/s  x{ratio:5.2f}"
              f"  peak {peak * 1024 / 1e6:7.1f} MB{mark}", flush=True)
    peak = result["webmaster density"][1] * 1024
    print(f"  webmaster density: {result[fastest][0] / ours:.1f}x the fastest pipeline's speed "
          f"from the HTML ({fastest}), {result[ready][0] / ours:.1f}x the fastest on ready-made "
          f"text ({ready}); {mb / ours:.0f} MB/s, peak memory {peak / 1e6:.1f} MB, "
          f"{peak / size:.1f}x the page's size\n")

    jobs = {
        "webmaster density -p 2": ([webmaster, "density", "--phrase", "2", page], None),
        "text | awk pairs | sort": (["bash", "-c", PAIRS_FROM_HTML, webmaster, page], c_locale),
        "text | Python pairs": (["bash", "-c", COUNTER_FROM_HTML, webmaster, page, python,
                                 PAIR_COUNTER], None),
    }
    result = measure(jobs, runs)
    fastest = min(("text | awk pairs | sort", "text | Python pairs"), key=lambda n: result[n][0])
    ours = result["webmaster density -p 2"][0]
    for name, (seconds, peak) in result.items():
        ratio = result[fastest][0] / seconds
        mark = "  <- fastest pipeline" if name == fastest else ""
        print(f"  {name:<24} {seconds * 1e3:9.1f} ms {mb / seconds:7.1f} MB/s  x{ratio:5.2f}"
              f"  peak {peak * 1024 / 1e6:7.1f} MB{mark}", flush=True)
    print(f"  webmaster density --phrase 2: {result[fastest][0] / ours:.1f}x the fastest pair "
          f"pipeline's speed ({fastest})\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("big", nargs="?", help="the standard 20 MB page (default: generated)")
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each command")
    parser.add_argument("--sets", default="big,pydoc", help="which inputs, comma-separated")
    parser.add_argument("--pydoc-stride", type=int, default=1, help="take every N-th page")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    args = parser.parse_args()
    webmaster = find_webmaster(args.webmaster, "density_throughput")
    python = sys.executable
    print(f"webmaster: {webmaster}\nPython: {python}\n")
    with tempfile.TemporaryDirectory() as workdir:
        for set_name, page in pages(args, workdir).items():
            report(set_name, page, webmaster, python, args.runs, workdir)
    print(f"times are medians of {args.runs} runs, commands run in turns; MB/s of the HTML page; "
          "xN = fastest pipeline's time from the HTML / this command's time; the (ready text) lines "
          "read text made once by webmaster text, untimed")


if __name__ == "__main__":
    main()
