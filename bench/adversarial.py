#!/usr/bin/env python3
"""Times the link parser and the HTML-to-text conversion on adversarial shapes of input at
sizes n, 2n, 4n and 8n and prints the time per MB at each size, so growth faster than linear
shows as a rising column. Measures only; asserts nothing.

  bench/adversarial.py [--driver PATH] [--scale F] [--shapes a,b] [--timeout S] [--instructions]

The driver is fuzz/html_time (built by any build of the tree; default the clang build in
build-fuzz). --scale multiplies every shape's base size; --instructions counts instructions
with valgrind's callgrind instead of timing (slow: use it with a small --scale).
"""
import argparse
import os
import random
import re
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MB = 1 << 20


def repeat(unit, n):
    return (unit * (n // len(unit) + 1))[:n]


def numbered(fmt, n):
    parts, size, i = [], 0, 0
    while size < n:
        p = (fmt % {"i": i}).encode()
        parts.append(p)
        size += len(p)
        i += 1
    return b"".join(parts)[:n]


def noise(n):
    rnd = random.Random(7)
    alphabet = b"\x00\xff\xfe\xc3\x28\xe2\x82<>p &;\"'ab \r\n"
    return bytes(rnd.choice(alphabet) for _ in range(min(n, 1 << 16))) * (n // (1 << 16) + 1)


PAGE = (b'<div class="nav"><a href="/index.html">Home</a> <a href="http://example.org/x.php?id=3">'
        b'X</a></div><p class=t>Some &amp; text &eacute;t&eacute; with <b>bold</b> words '
        b'<img src="p.gif"><br>and <a href="mailto:me@example.org">mail</a>.</p>')


def suffix_chain(n):
    # "<a>" first, then blocks whose tags end in "<a>": removing each joins its head to the next.
    return b"<a>" + repeat(b"<b<a>", n - 3)


def front_rehash(n):
    # Distinct tags, a long run of unclosed starts, the same tags again: every pass re-files the run.
    k = max(1, n // 14)
    tags = "".join("<a%d>" % i for i in range(k)).encode()
    return tags + b"<x" * k + tags


def shared_tail(n):
    # Blocks that all end in the same tail once "<a>" goes, and many distinct tags that end in
    # that tail too: each pass must find its one candidate, not check every such block.
    k = max(1, n // 14)
    return b"<a>" + "".join("<%dy>" % i for i in range(k)).encode() + b"<q<a>y>" * k


def tail_then_head(n):
    # A block with many starts in front of its tail; passes alternate between a tag that moves
    # its tail on and a longer tag that ends in the new tail, asking for it.
    k = max(2, n // 24)
    front = "<a0>" + "".join("<z<a%d><a%d>" % (i, i) for i in range(1, k))
    return (front + "<x" * k + "".join("<a%d>" % i for i in range(k))).encode()


# name: (base size in bytes, generator, what it is)
SHAPES = {
    "lt": (MB, lambda n: b"<" * n, 'a run of "<"'),
    "p-open": (MB, lambda n: repeat(b"<p", n), 'a run of "<p" without ">"'),
    "amp": (MB, lambda n: b"&" * n, 'a run of "&"'),
    "amp-entity": (MB, lambda n: repeat(b"&amp;", n), 'a run of "&amp;"'),
    "dquote": (MB, lambda n: repeat(b'<a title="x href=y.html>z', n), "unbalanced double quotes in tags"),
    "squote": (MB, lambda n: repeat(b"<a href='x y.html>z", n), "unbalanced single quotes in tags"),
    "quote-tag": (MB, lambda n: b'<a href="' + repeat(b'x "y ', n - 10) + b">", "one huge tag full of quotes"),
    "case-pairs": (MB, lambda n: numbered("<a i=%(i)d><A i=%(i)d>", n), '"<a>"/"<A>" pairs, distinct attributes'),
    "nested": (MB, lambda n: repeat(b"<<<<a>", n), 'nested "<<<<a>"'),
    "p-distinct": (MB, lambda n: numbered("<p id=%(i)d>x", n), '"<p" tags, all distinct'),
    "p-case": (MB, lambda n: numbered("<P id=%(i)d>x<p id=%(i)d>", n), '"<P"/"<p" pairs, distinct'),
    "nul-utf8": (MB, noise, "NUL bytes, invalid UTF-8, brackets"),
    "one-line": (25 * MB // 2, lambda n: repeat(PAGE, n), "a page on one line (to 100 MB)"),
    "suffix-chain": (16 << 10, suffix_chain, '"<a>" then "<b<a>" repeated'),
    "front-rehash": (16 << 10, front_rehash, "distinct tags, a run of \"<x\", the tags again"),
    "shared-tail": (64 << 10, shared_tail, "blocks sharing one tail, tags ending in it"),
    "tail-then-head": (64 << 10, tail_then_head, "tail moved on, then asked for, in turn"),
}


def measure(driver, mode, path, timeout, instructions):
    if instructions:
        cmd = ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", driver, mode, path]
        try:
            r = subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        m = re.search(r"Collected : (\d+)", r.stderr)
        return int(m.group(1)) if m else None
    try:
        r = subprocess.run([driver, mode, path, "3"], capture_output=True, text=True,
                           timeout=timeout, check=True)
    except subprocess.TimeoutExpired:
        return None
    return float(r.stdout.split()[0])


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--driver", default=os.path.join(TOP, "build-fuzz", "fuzz", "html_time"))
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--shapes", default=",".join(SHAPES))
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--instructions", action="store_true")
    args = ap.parse_args()
    if not os.access(args.driver, os.X_OK):
        sys.exit(f"adversarial.py: no driver at {args.driver}; build the target html_time first")
    unit = "Minstr/MB" if args.instructions else "ms/MB"
    print(f"{'shape':<13} {'MB':>8} {'parse ' + unit:>16} {'text ' + unit:>16}")
    growth = []
    with tempfile.TemporaryDirectory(prefix="adversarial-") as tmp:
        for name in args.shapes.split(","):
            base, make, _ = SHAPES[name]
            first, last = {}, {}
            for factor in (1, 2, 4, 8):
                n = int(base * args.scale * factor)
                path = os.path.join(tmp, name)
                with open(path, "wb") as f:
                    f.write(make(n))
                row = [f"{name:<13}", f"{n / MB:>8.3f}"]
                for mode in ("parse", "text"):
                    v = measure(args.driver, mode, path, args.timeout, args.instructions)
                    if v is None:
                        row.append(f"{'>' + str(int(args.timeout)) + ' s':>16}")
                        continue
                    per = (v / 1e6 if args.instructions else v * 1e3) / (n / MB)
                    row.append(f"{per:>16.2f}")
                    first.setdefault(mode, per)
                    last[mode] = per
                print(" ".join(row), flush=True)
                os.unlink(path)
            growth.append((name, {m: last[m] / first[m] for m in last if first.get(m)}))
    print("\nper-MB cost at 8n over n (1.0 = linear, 8.0 = quadratic):")
    for name, g in growth:
        print(f"  {name:<13} parse {g.get('parse', float('nan')):5.2f}   text {g.get('text', float('nan')):5.2f}")


if __name__ == "__main__":
    main()
