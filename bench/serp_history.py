#!/usr/bin/env python3
"""Speed of `webmaster serp-history` against the sqlite3 command-line tool running the same
query over the rank history's results view, on a year of daily runs of 1,000 phrases.

Usage: bench/serp_history.py [--db FILE] [--runs N] [--webmaster PATH] [--fill PATH]

Input: a rank history made by serp_history_fill (built beside the command, build/bench/; or
--fill, $SERP_HISTORY_FILL): 1,000 phrases x 365 daily runs x 20 results, each phrase's results
drawn from a pool of 40 addresses on 400 hosts, two of them "my sites" (mine-a.example and
mine-b.example). It is made once in the temporary folder and kept (--db FILE to give one; a
file that is not there is filled). Its size must stay under 100 MB.

Jobs, each the sites' places with their change since the run before, as text lines:
  one phrase    webmaster serp-history PHRASE --site A --site B --db DB
                sqlite3 -separator TAB DB QUERY        (QUERY over the results view, same lines)
  all phrases   webmaster serp-history --site A --site B --db DB
                sqlite3 -separator TAB DB QUERY
The outputs must be the same bytes. The commands run in turns, the first round a warm-up;
figures are medians of the wall time with peak memory (GNU time's maximum resident set);
ratio = reference / webmaster.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

from standard_corpus import find_webmaster, measured, peak_of

PHRASES, DAYS, RESULTS = 1000, 365, 20
SITES = ("mine-a.example", "mine-b.example")
PHRASE = "keyword 1 web design"  # its pool holds both sites

# The rows serp-history prints, worked out in SQL from the results view: each listed run times
# each site, the site's best rank among the run's addresses on the site or a subdomain of it,
# and the rank of the phrase's run before (LAG over the phrase's runs in time order).
QUERY = """
WITH site(n, host) AS (VALUES {sites}),
chosen AS (SELECT id, phrase, time FROM runs {where}),
held AS MATERIALIZED (
  SELECT addresses.address, site.n FROM addresses, site
  WHERE addresses.host = site.host OR substr(addresses.host, -length(site.host) - 1) = '.' || site.host),
best AS (
  SELECT chosen.id AS run, held.n AS n, min(results.rank) AS rank
  FROM chosen JOIN results ON results.run = chosen.id JOIN held ON held.address = results.address
  GROUP BY chosen.id, held.n),
placed AS (
  SELECT chosen.id AS run, chosen.phrase AS phrase, chosen.time AS time, site.n AS n,
         site.host AS host, best.rank AS rank,
         lag(best.rank) OVER (PARTITION BY chosen.phrase, site.n ORDER BY chosen.time, chosen.id)
           AS previous
  FROM chosen CROSS JOIN site LEFT JOIN best ON best.run = chosen.id AND best.n = site.n)
SELECT strftime('%Y-%m-%dT%H:%M:%SZ', placed.time, 'unixepoch'), phrases.phrase, placed.host,
       coalesce(placed.rank, '-'),
       CASE WHEN placed.rank IS NULL AND placed.previous IS NULL THEN ''
            WHEN placed.previous IS NULL THEN 'new'
            WHEN placed.rank IS NULL THEN 'lost'
            WHEN placed.rank = placed.previous THEN 'same'
            WHEN placed.rank < placed.previous THEN 'up ' || (placed.previous - placed.rank)
            ELSE 'down ' || (placed.rank - placed.previous) END
FROM placed JOIN phrases ON phrases.id = placed.phrase
ORDER BY placed.phrase, placed.time, placed.run, placed.n;
"""


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def query(phrase):
    sites = ", ".join(f"({n}, {sql_text(s)})" for n, s in enumerate(SITES, 1))
    where = f"WHERE phrase = (SELECT id FROM phrases WHERE phrase = {sql_text(phrase)})" \
        if phrase else ""
    return QUERY.format(sites=sites, where=where)


def find_fill(given, webmaster):
    """serp_history_fill: GIVEN, $SERP_HISTORY_FILL, or beside the command's build."""
    path = given or os.environ.get("SERP_HISTORY_FILL") or os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(webmaster))), "bench", "serp_history_fill")
    if not os.access(path, os.X_OK):
        sys.exit(f"serp_history: {path}: not built (cmake --build BUILD --target "
                 "serp_history_fill, or give --fill PATH)")
    return path


def run(argv):
    """Wall time, output and peak resident set (KB) of one run."""
    timed, peak_file = measured(argv)
    start = time.perf_counter()
    p = subprocess.run(timed, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    peak = peak_of(peak_file)
    if p.returncode != 0:
        sys.exit(f"serp_history: {argv[:3]}... failed ({p.returncode}): "
                 f"{p.stderr.decode(errors='replace')[:500]}")
    return wall, p.stdout, peak


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--db", help="the rank history (default: made once in the temporary "
                                     "folder)")
    parser.add_argument("--runs", type=int, default=7, help="timed runs of each command")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    parser.add_argument("--fill", help="path of the built serp_history_fill")
    args = parser.parse_args()
    webmaster = find_webmaster(args.webmaster, "serp_history")
    db = args.db or os.path.join(tempfile.gettempdir(), "webmaster-corpus",
                                 f"serp-history-{PHRASES}x{DAYS}x{RESULTS}.sqlite")
    if not os.path.isfile(db):
        fill = find_fill(args.fill, webmaster)
        os.makedirs(os.path.dirname(os.path.abspath(db)), exist_ok=True)
        print(f"making {db} with {fill} ...", flush=True)
        start = time.perf_counter()
        subprocess.run([fill, db + ".new", str(PHRASES), str(DAYS), str(RESULTS)], check=True)
        os.replace(db + ".new", db)
        print(f"filled in {time.perf_counter() - start:.1f} s")
    size = os.path.getsize(db)
    print(f"webmaster: {webmaster}\nhistory: {db}: {size / 1e6:.1f} MB "
          f"({PHRASES} phrases x {DAYS} days x {RESULTS} results)\n", flush=True)
    if size >= 100e6:
        sys.exit(f"serp_history: {db} is {size / 1e6:.1f} MB, over 100 MB")

    sites = [a for s in SITES for a in ("--site", s)]
    jobs = {
        "one phrase": {
            "webmaster serp-history": [webmaster, "serp-history", PHRASE] + sites + ["--db", db],
            "sqlite3": ["sqlite3", "-separator", "\t", db, query(PHRASE)],
        },
        "all phrases": {
            "webmaster serp-history": [webmaster, "serp-history"] + sites + ["--db", db],
            "sqlite3": ["sqlite3", "-separator", "\t", db, query(None)],
        },
    }
    for title, commands in jobs.items():
        walls = {name: [] for name in commands}
        peaks = {name: [] for name in commands}
        outputs = {}
        for round_ in range(args.runs + 1):  # the first round warms up and is not counted
            order = list(commands) if round_ % 2 == 0 else list(reversed(list(commands)))
            for name in order:
                wall, out, peak = run(commands[name])
                outputs[name] = out
                if round_:
                    walls[name].append(wall)
                    peaks[name].append(peak)
        ours, theirs = outputs["webmaster serp-history"], outputs["sqlite3"]
        if ours != theirs:
            a, b = ours.splitlines(), theirs.splitlines()
            first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
            sys.exit(f"serp_history: {title}: the outputs differ ({len(a)} and {len(b)} lines), "
                     f"first at line {first + 1}: {a[first:first + 1]} / {b[first:first + 1]}")
        lines = ours.count(b"\n")
        changed = sum(1 for line in ours.splitlines() if not line.endswith((b"\t", b"\tsame")))
        print(f"{title}: {lines:,} lines ({changed:,} with a change), the same bytes from both")
        base = statistics.median(walls["webmaster serp-history"])
        for name in commands:
            seconds = statistics.median(walls[name])
            print(f"  {name:<24} {seconds * 1e3:9.1f} ms  peak {statistics.median(peaks[name]) / 1024:6.1f} MB"
                  f"  ratio {seconds / base:5.2f}")
        print(f"  webmaster: {statistics.median(walls['sqlite3']) / base:.1f}x as fast as sqlite3\n",
              flush=True)
    print(f"times are medians of {args.runs} runs, commands in turns; ratio = this command's "
          "time / webmaster's")


if __name__ == "__main__":
    main()
