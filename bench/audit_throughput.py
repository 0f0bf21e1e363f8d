#!/usr/bin/env python3
"""Speed of `webmaster audit` on a generated 10,000-page site served by nginx from 127.0.0.1,
against linkchecker and linkinator checking the same links; and on the same site as a folder.

Usage: bench/audit_throughput.py [--pages N] [--runs N] [--folder-runs N] [--jobs N]
                                 [--slow S] [--only-references] [--webmaster PATH]

Input: the site made once by audit_site.py under the temporary folder (webmaster-corpus/
audit-site-N, with the planted broken targets in audit-site-N.json): every page reachable from
index.html, every link relative and on the site, about 1 % of them to pages that do not exist
and a few images that are missing; no robots.txt and no link that leaves the site.

The benchmark starts nginx (from Debian) with a configuration of its own in a temporary folder:
127.0.0.1 on a free port, the site as root, two workers, keep-alive, no access log; it is
stopped at the end, whatever happens. The server sends a "LinkChecker" header, which is how
linkchecker is told that the server is the user's own: only then does it lift its limit of
about three requests a second to one host, to the rate its configuration file allows (set here
to no limit). The commands, each crawling from the home page and checking every link once:
  webmaster audit      webmaster audit URL --json --max-pages 2N           (--jobs, default 8)
  linkchecker          linkchecker -f RC --no-status --no-warnings -o csv URL   (10 threads)
  linkinator           linkinator URL --recurse --format json    (6.x, 100 connections)
URL is http://127.0.0.1:PORT/index.html: the pages link to index.html, never to "/", which
would be one page more. linkinator is given "/", because it follows only addresses that begin
with its start. webmaster counts each missing page it fetched against --max-pages, so it is given
twice the site's pages (the others have no such limit).
linkinator comes from npm: scripts/bench-deps installs it outside the repository, into
~/.cache/webmaster-bench ($LINKINATOR to give another; why 6.x is said there). Each tool's
broken targets, as paths from the site's root, must be the planted set; a tool that finds
another set is named with what it missed and added.

The commands run in turns, reversed every round, the first round a warm-up; figures are medians
of the wall time and of the peak resident set (GNU time's maximum). A command whose run takes
longer than --slow seconds (default 600) is not run again: its one run is its figure, and the
output says so. Ratio = the reference's time / webmaster's.

Then `webmaster audit FOLDER --json` on the same files: pages per second, median of
--folder-runs runs after a warm-up, against the goal of 10,000 pages/s.

--only-references times linkchecker and linkinator alone (before the command exists).
"""
import argparse
import csv
import io
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

from audit_site import site
from standard_corpus import find_webmaster, measured, peak_of

TOOL = "audit_throughput"
LINKINATOR = os.environ.get("LINKINATOR") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"),
    "webmaster-bench", "node_modules", ".bin", "linkinator")

NGINX_CONF = """\
worker_processes 2;
pid {work}/nginx.pid;
error_log {work}/error.log warn;
{user}
events {{ worker_connections 4096; }}
http {{
  types {{ text/html html; image/png png; }}
  default_type application/octet-stream;
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 65;
  keepalive_requests 1000000;
  client_body_temp_path {work}/body;
  proxy_temp_path {work}/proxy;
  fastcgi_temp_path {work}/fastcgi;
  uwsgi_temp_path {work}/uwsgi;
  scgi_temp_path {work}/scgi;
  server {{
    listen 127.0.0.1:{port};
    root {root};
    index index.html;
    # linkchecker throttles a host to about three requests a second unless it sees this
    add_header LinkChecker 1 always;
  }}
}}
"""

LINKCHECKER_RC = """\
[checking]
maxrequestspersecond=1000000
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Nginx:
    """nginx serving root on 127.0.0.1, in the foreground, stopped on leaving the block."""

    def __init__(self, root, work):
        self.root, self.work = root, work
        self.port = free_port()
        self.process = None

    def __enter__(self):
        user = ""
        if os.geteuid() == 0:  # workers would run as nobody, who may not read the site
            user = "user root root;"
        conf = os.path.join(self.work, "nginx.conf")
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(work=self.work, user=user, port=self.port, root=self.root))
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        if not os.access(nginx, os.X_OK):
            sys.exit(f"{TOOL}: nginx is not installed (scripts/deps)")
        self.process = subprocess.Popen(
            [nginx, "-p", self.work, "-c", conf, "-e", os.path.join(self.work, "error.log"),
             "-g", "daemon off;"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while True:
            if self.process.poll() is not None:
                sys.exit(f"{TOOL}: nginx did not start: "
                         f"{self.process.stderr.read().decode(errors='replace')[:500]}")
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                if time.monotonic() > deadline:
                    self.stop()
                    sys.exit(f"{TOOL}: nginx does not answer on 127.0.0.1:{self.port}")
                time.sleep(0.05)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)  # fast shutdown of master and workers
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()

    def __exit__(self, *exc):
        self.stop()


def run(argv, out_path, timeout):
    """Wall time (s), peak resident set (KB) and exit code of one run; stdout to out_path."""
    timed, peak_file = measured(argv)
    with open(out_path, "wb") as out:
        start = time.perf_counter()
        p = subprocess.Popen(timed, stdout=out, stderr=subprocess.PIPE, start_new_session=True)
        try:
            _, err = p.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            peak_of(peak_file)
            sys.exit(f"{TOOL}: {' '.join(argv[:2])} took more than {timeout} s")
        wall = time.perf_counter() - start
    peak = peak_of(peak_file)
    return wall, peak, p.returncode, err.decode(errors="replace")


# ---- Each tool's broken targets, as paths from the site's root ---------------------------

def site_path(address, base):
    """address (absolute, on base's host) as a path from the site's root, without fragment or
    query; None for an address elsewhere."""
    parts = urllib.parse.urlsplit(address)
    if parts.scheme in ("http", "https"):
        if parts.netloc != urllib.parse.urlsplit(base).netloc:
            return None
        return urllib.parse.unquote(parts.path).lstrip("/")
    if parts.scheme == "file":
        return urllib.parse.unquote(parts.path)
    return urllib.parse.unquote(parts.path)


def folder_path(target, root):
    path = site_path(target, "file:///")
    if os.path.isabs(path):
        path = os.path.relpath(path, root)
    return os.path.normpath(path).replace(os.sep, "/")


def webmaster_report(out_path):
    """The page objects and the summary object of webmaster audit --json."""
    pages, summary = [], None
    with open(out_path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                if summary is not None:
                    pages.append(summary)
                summary = json.loads(line)
    if summary is None:
        sys.exit(f"{TOOL}: webmaster audit printed nothing")
    return pages, summary.get("summary", summary)


def broken_targets(summary):
    """The broken targets the summary lists, however the list is shaped."""
    for key, value in summary.items():
        if "broken" not in key.lower():
            continue
        if isinstance(value, dict):
            return list(value)
        if isinstance(value, list):
            out = []
            for item in value:
                if isinstance(item, str):
                    out.append(item)
                elif isinstance(item, dict):
                    out.append(next(item[k] for k in ("target", "url", "address", "link")
                                    if k in item))
            return out
    sys.exit(f"{TOOL}: webmaster audit's summary names no broken links: {sorted(summary)}")


def webmaster_broken(out_path, base=None, root=None):
    pages, summary = webmaster_report(out_path)
    targets = broken_targets(summary)
    if root:
        found = {folder_path(t, root) for t in targets}
    else:
        found = {p for p in (site_path(t, base) for t in targets) if p is not None}
    return found, {"pages": len(pages), "link targets": summary.get("linkTargets")}


def linkchecker_broken(out_path, base):
    """linkchecker's CSV: comment lines, then a header and one row per invalid URL."""
    with open(out_path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    rows = [line for line in lines if line and not line.startswith("#")]
    found = set()
    for row in csv.DictReader(io.StringIO("\n".join(rows)), delimiter=";"):
        if row.get("valid", "").strip().lower() in ("false", "0", "no"):
            path = site_path(row.get("url") or row.get("urlname"), base)
            if path is not None:
                found.add(path)
    return found, {}


def linkinator_broken(out_path, base):
    with open(out_path, encoding="utf-8") as f:
        report = json.load(f)
    found, checked = set(), set()
    for link in report.get("links", []):
        path = site_path(link["url"], base)
        if path is None:
            continue
        checked.add(path)
        if link.get("state") == "BROKEN":
            found.add(path)
    return found, {"distinct addresses": len(checked)}


def compare(name, found, planted):
    if found == planted:
        print(f"  {name}: the {len(found)} planted broken targets, no more")
        return True
    missed, added = sorted(planted - found), sorted(found - planted)
    print(f"  {name}: NOT the planted set: {len(found)} found, {len(missed)} of the "
          f"{len(planted)} planted missed {missed[:5]}, {len(added)} more {added[:5]}")
    return False


def load():
    return "load average %.2f, %.2f, %.2f" % os.getloadavg()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=10000, help="pages of the generated site")
    parser.add_argument("--runs", type=int, default=3, help="timed runs of each crawl")
    parser.add_argument("--folder-runs", type=int, default=7, help="timed runs of the folder")
    parser.add_argument("--jobs", type=int, help="webmaster audit --jobs (default: its own, 8)")
    parser.add_argument("--slow", type=float, default=600,
                        help="seconds after which a command is timed once")
    parser.add_argument("--timeout", type=float, default=3600, help="seconds a run may take")
    parser.add_argument("--only-references", action="store_true",
                        help="time linkchecker and linkinator alone")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    args = parser.parse_args()

    # stopped from outside, the server and the temporary folder still go
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(f"{TOOL}: stopped"))
    webmaster = None if args.only_references else find_webmaster(args.webmaster, TOOL)
    for tool, path in (("linkchecker", shutil.which("linkchecker")), ("linkinator", LINKINATOR)):
        if not path or not os.access(path, os.X_OK):
            sys.exit(f"{TOOL}: {tool} is not installed (scripts/deps, scripts/bench-deps)")
    root, record = site(os.path.join(tempfile.gettempdir(), "webmaster-corpus"), args.pages, 21)
    planted = set(record["broken"])
    print(f"site: {root}: {record['pages']:,} pages, {record['links']:,} links, "
          f"{len(planted)} planted broken targets\n{load()} at the start\n", flush=True)

    work = tempfile.mkdtemp(prefix="webmaster-audit-bench-")
    os.chmod(work, 0o755)  # linkchecker, started as root, reads its file as nobody
    try:
        rc = os.path.join(work, "linkcheckerrc")
        with open(rc, "w") as f:
            f.write(LINKCHECKER_RC)
        os.chmod(rc, 0o644)
        with Nginx(root, work) as server:
            base = f"http://127.0.0.1:{server.port}/"
            # webmaster and linkchecker from index.html, which the pages link to, so that "/" is
            # not one page more; linkinator only follows addresses under its start
            start = base + "index.html"
            commands = {}
            if webmaster:
                jobs = ["--jobs", str(args.jobs)] if args.jobs else []
                # a link to a missing page uses up one of --max-pages, and 10,000 pages with
                # the missing ones are more than the default
                commands["webmaster audit"] = ([webmaster, "audit", start, "--json",
                                                "--max-pages", str(2 * args.pages)] + jobs,
                                               lambda out: webmaster_broken(out, base=base))
            commands["linkchecker"] = (["linkchecker", "-f", rc, "--no-status", "--no-warnings",
                                        "-o", "csv", start],
                                       lambda out: linkchecker_broken(out, base))
            commands["linkinator"] = ([LINKINATOR, base, "--recurse", "--format", "json"],
                                      lambda out: linkinator_broken(out, base))
            crawl(commands, args, work, planted, record["pages"])
        if webmaster:
            folder(webmaster, root, args, work, planted, record["pages"])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"\n{load()} at the end")


def crawl(commands, args, work, planted, pages):
    walls = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    once = set()
    same = {}
    for round_ in range(args.runs + 1):  # the first round warms up and is not counted
        order = list(commands) if round_ % 2 == 0 else list(reversed(list(commands)))
        for name in order:
            if name in once:
                continue
            argv, read = commands[name]
            out = os.path.join(work, "out")
            wall, peak, code, err = run(argv, out, args.timeout)
            found, facts = read(out)
            if round_ == 0:
                if code not in (0, 1):
                    sys.exit(f"{TOOL}: {name} failed ({code}): {err[-800:]}")
                same[name] = compare(name, found, planted)
                said = ", ".join(f"{k} {v}" for k, v in facts.items())
                print(f"    first run {wall:.1f} s, peak {peak / 1024:.1f} MB"
                      + (f"; {said}" if said else ""), flush=True)
            if round_ == 0 and wall > args.slow:
                once.add(name)
            if round_ or name in once:
                walls[name].append(wall)
                peaks[name].append(peak)
    print(f"\nthe crawl from the home page ({pages:,} pages); {load()}")
    medians = {name: statistics.median(w) for name, w in walls.items()}
    ours = medians.get("webmaster audit")
    for name, seconds in medians.items():
        note = " (timed once: slower than --slow)" if name in once else ""
        ratio = f"  ratio {seconds / ours:6.2f}" if ours else ""
        print(f"  {name:<16} {seconds:9.2f} s  {pages / seconds:8,.0f} pages/s  peak "
              f"{statistics.median(peaks[name]) / 1024:7.1f} MB{ratio}{note}")
    if ours:
        refs = {n: s for n, s in medians.items() if n != "webmaster audit"}
        fastest = min(refs, key=refs.get)
        factor = refs[fastest] / ours
        print(f"  webmaster: {factor:.{1 if factor >= 1 else 2}f}x as fast as the faster reference ({fastest}); "
              f"{'at least' if factor >= 5 else 'short of'} 5x")
    if not all(same.values()):
        print(f"  the broken targets differ: {', '.join(n for n, s in same.items() if not s)}")
    print(f"  times are medians of {args.runs} runs in turns after a warm-up round; ratio = this "
          "command's time / webmaster's", flush=True)


def folder(webmaster, root, args, work, planted, pages):
    argv = [webmaster, "audit", root, "--json"]
    out = os.path.join(work, "out")
    walls, peaks = [], []
    for round_ in range(args.folder_runs + 1):
        wall, peak, code, err = run(argv, out, args.timeout)
        if round_ == 0:
            if code not in (0, 1):
                sys.exit(f"{TOOL}: webmaster audit FOLDER failed ({code}): {err[-800:]}")
            found, facts = webmaster_broken(out, root=root)
            print(f"\nthe folder ({pages:,} files)")
            compare("webmaster audit FOLDER", found, planted)
            if facts["pages"] != pages:
                print(f"  webmaster audit FOLDER reported {facts['pages']:,} pages, not {pages:,}")
        else:
            walls.append(wall)
            peaks.append(peak)
    seconds = statistics.median(walls)
    rate = pages / seconds
    print(f"  webmaster audit FOLDER {seconds * 1e3:9.1f} ms  {rate:8,.0f} pages/s  peak "
          f"{statistics.median(peaks) / 1024:7.1f} MB; {'at least' if rate >= 10000 else 'short of'}"
          f" 10,000 pages/s (median of {args.folder_runs} runs after a warm-up; {load()})")


if __name__ == "__main__":
    main()
