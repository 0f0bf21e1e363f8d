#!/usr/bin/env python3
"""Counting throughput of `webmaster count --json` against `wc -m -w` on the same files.

Usage: bench/count_throughput.py [BIG_TXT] [--runs N] [--webmaster PATH]

BIG_TXT (or the environment variable WEBMASTER_BIG_TXT) is the standard 50 MB text. Without
it the text is made once with ../shared/bench/gen_corpus.py (or $GEN_CORPUS) under
$TMPDIR/webmaster-count-corpus and reused by later runs. The command is taken from --webmaster,
$WEBMASTER, or build/cli/webmaster. Slices of 1 MB and 10 MB (cut at a line end) are timed too.

The two commands run in turns, one after the other in every round, so that load from other
work on the machine falls on both alike; medians of the wall time give MB/s and the ratio
(wc time / webmaster time). CPU time (user + system) is shown beside it. wc runs with
LC_ALL=C.UTF-8, so that -m counts characters rather than bytes.
"""
import argparse
import json
import os
import resource
import statistics
import subprocess
import tempfile
import time

from standard_corpus import find_webmaster, standard_file



def find_text(given):
    return standard_file("big.txt", given, "WEBMASTER_BIG_TXT", "count_throughput")


def slice_of(text, size, workdir):
    """The first `size` bytes of text, shortened to the last line end."""
    path = os.path.join(workdir, f"slice-{size // 1000000}MB.txt")
    with open(text, "rb") as f:
        data = f.read(size)
    data = data[: data.rfind(b"\n") + 1]
    with open(path, "wb") as f:
        f.write(data)
    return path


def timed(cmd, env):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def measure(path, webmaster, runs):
    env_wc = dict(os.environ, LC_ALL="C.UTF-8")
    commands = {
        "webmaster": ([webmaster, "count", "--json", path], os.environ),
        "wc": (["wc", "-m", "-w", path], env_wc),
    }
    walls = {name: [] for name in commands}
    cpus = {name: [] for name in commands}
    for _ in range(2):  # warm the page cache and the dynamic loader
        for cmd, env in commands.values():
            timed(cmd, env)
    for round_ in range(runs):
        order = list(commands) if round_ % 2 == 0 else list(reversed(list(commands)))
        for name in order:
            wall, cpu = timed(*commands[name])
            walls[name].append(wall)
            cpus[name].append(cpu)
    return ({n: statistics.median(v) for n, v in walls.items()},
            {n: statistics.median(v) for n, v in cpus.items()})


def check(text, webmaster):
    """The counts agree with the generator's own figures, when it wrote them."""
    manifest = os.path.join(os.path.dirname(text), "manifest.json")
    result = json.loads(subprocess.run([webmaster, "count", "--json", text], check=True,
                                       capture_output=True, text=True).stdout)
    if not os.path.isfile(manifest):
        return f"counts {result} (no manifest.json beside the text to check them)"
    with open(manifest) as f:
        expected = json.load(f).get(os.path.basename(text), {})
    problems = []
    if "blanks" in expected and expected["blanks"] != result["spaces"]:
        problems.append(f"blanks {result['spaces']} != {expected['blanks']}")
    if "words_blank_cr_lf" in expected and expected["words_blank_cr_lf"] != result["words"]:
        problems.append(f"words {result['words']} != {expected['words_blank_cr_lf']}")
    return "counts agree with manifest.json" if not problems else "MISMATCH: " + "; ".join(
        problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("text", nargs="?", help="the 50 MB text (default: generated)")
    parser.add_argument("--runs", type=int, default=11, help="timed runs of each command")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    args = parser.parse_args()
    text = find_text(args.text)
    webmaster = find_webmaster(args.webmaster, "count_throughput")
    print(f"webmaster: {webmaster}\ntext: {text}\n{check(text, webmaster)}\n")
    with tempfile.TemporaryDirectory() as workdir:
        files = [slice_of(text, 1_000_000, workdir), slice_of(text, 10_000_000, workdir), text]
        print(f"{'file':>10} {'webmaster median':>17} {'MB/s':>7} {'cpu':>8}   "
              f"{'wc -m -w median':>16} {'MB/s':>6} {'cpu':>8}   {'ratio':>5}")
        for path in files:
            size = os.path.getsize(path)
            wall, cpu = measure(path, webmaster, args.runs)
            mb = size / 1e6
            print(f"{mb:8.1f}MB {wall['webmaster'] * 1e3:14.1f} ms {mb / wall['webmaster']:7.0f} "
                  f"{cpu['webmaster'] * 1e3:5.1f} ms   {wall['wc'] * 1e3:13.1f} ms "
                  f"{mb / wall['wc']:6.0f} {cpu['wc'] * 1e3:5.1f} ms   "
                  f"{wall['wc'] / wall['webmaster']:5.1f}x", flush=True)
    print(f"\nmedians of {args.runs} runs each, run in turns; ratio = wc time / webmaster time "
          "(target on the 50 MB text: at least 5x)")


if __name__ == "__main__":
    main()
