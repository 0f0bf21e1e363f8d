#!/usr/bin/env python3
"""Throughput of lib/html and of `webmaster links --json` / `webmaster text` against the tools
users would otherwise pick, on the same input in the same run.

Usage: bench/html_throughput.py [BIG_HTML] [--runs N] [--sets big,pydoc,pages]
                                [--webmaster PATH] [--driver PATH] [--pydoc-stride N]

Inputs ("sets"):
  big    the standard 20 MB page: BIG_HTML, $WEBMASTER_BIG_HTML, or made once with
         ../shared/bench/gen_corpus.py (or $GEN_CORPUS) under $TMPDIR/webmaster-corpus
  pydoc  every N-th page (--pydoc-stride, default 4) of the HTML documentation of the Debian
         package python3.11-doc, /usr/share/doc/python3.11/html
  pages  every file under ../shared/corpus/pages, read where it lies

For each set the library pieces are timed in memory by the html_throughput driver, page by page
(lines split, Parse, HTML2Text and its two tag cascades). Then each command runs once over the
set made into one document, so that starting a program is not what is measured: for links the
pages one after the other; for text the bodies of the pages in one body (the conversion keeps
only the first body of a document, the other tools every body):
  links  webmaster links --json | hxwls | lxml.html xpath //a/@href | html.parser collecting a href
  text   webmaster text | html2text | lynx -dump -nolist -force_html | lxml.html text_content()
The commands run in turns within every round, so that load from other work falls on all alike;
a command whose first run takes longer than --slow seconds runs 3 times at most. Figures are
medians of the wall time and of the peak resident memory (max RSS); ratio = fastest
reference's median / webmaster's median. Most runs come right after another tool's run, often a
memory-hungry one (lxml, lynx, html2text), so these are the times of a mixed run.
The Python references need lxml: they run under /usr/bin/python3 (python3-lxml) unless
$REFERENCE_PYTHON names another interpreter.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from standard_corpus import measured, peak_of, standard_file

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
PYDOC = "/usr/share/doc/python3.11/html"
PAGES = os.path.join(REPO, "..", "shared", "corpus", "pages")


# ------------------------------------------------------------------ Python reference tools
# Run as `html_throughput.py --reference KIND FILE...` under an interpreter that has lxml.

def reference(kind, files):
    found = 0
    if kind.startswith("lxml"):
        import lxml.html
        for path in files:
            with open(path, "rb") as f:
                data = f.read()
            try:
                doc = lxml.html.fromstring(data)
            except Exception:  # lxml refuses empty documents
                continue
            if kind == "lxml-links":
                found += len(doc.xpath("//a/@href"))
            else:
                found += len(doc.text_content())
    elif kind == "htmlparser-links":
        from html.parser import HTMLParser

        class Anchors(HTMLParser):
            def __init__(self):
                super().__init__(convert_charrefs=True)
                self.links = []

            def handle_starttag(self, tag, attrs):
                if tag == "a":
                    for name, value in attrs:
                        if name == "href":
                            self.links.append(value)

        for path in files:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8", errors="replace")
            parser = Anchors()
            parser.feed(text)
            parser.close()
            found += len(parser.links)
    print(found)


# ------------------------------------------------------------------ inputs

def big_html(given):
    return standard_file("big.html", given, "WEBMASTER_BIG_HTML", "html_throughput")


def files_under(folder, suffixes=None):
    found = []
    for root, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            if suffixes is None or name.endswith(suffixes):
                found.append(os.path.join(root, name))
    return found


def sets(args):
    chosen = {}
    for name in args.sets.split(","):
        if name == "big":
            chosen["big"] = [big_html(args.big)]
        elif name == "pydoc":
            pages = files_under(PYDOC, (".html",))
            if not pages:
                print(f"skipping pydoc: no pages under {PYDOC} (install python3.11-doc)")
                continue
            chosen["pydoc"] = pages[:: args.pydoc_stride]
        elif name == "pages":
            pages = files_under(PAGES)
            if not pages:
                print(f"skipping pages: nothing under {PAGES}")
                continue
            chosen["pages"] = pages
        else:
            sys.exit(f"html_throughput: unknown set {name}")
    return chosen


def find_program(given, env, default, what):
    path = given or os.environ.get(env) or default
    if not os.access(path, os.X_OK):
        sys.exit(f"html_throughput: {path}: not built (give {what})")
    return path


# ------------------------------------------------------------------ timing

def body_of(data):
    """What stands between a page's body start tag and its body end tag, as the conversion cuts."""
    lower = data.lower()
    start = lower.find(b"<body")
    if start < 0:
        return data
    gt = data.find(b">", start)
    start = start if gt < 0 else gt + 1
    end = lower.find(b"</body>", start)
    return data[start:] if end < 0 else data[start:end]


def one_document(files, workdir):
    """The set as one page for links and one for text (a single page is used as it is)."""
    if len(files) == 1:
        return {"links": files[0], "text": files[0]}
    pages = []
    for path in files:
        with open(path, "rb") as f:
            pages.append(f.read())
    links = os.path.join(workdir, "links.html")
    with open(links, "wb") as f:
        f.write(b"\n".join(pages))
    text = os.path.join(workdir, "text.html")
    with open(text, "wb") as f:
        f.write(b"<html><body>\n" + b"\n".join(body_of(p) for p in pages) + b"\n</body></html>\n")
    return {"links": links, "text": text}


def commands(webmaster, python, docs):
    me = os.path.abspath(__file__)

    def job(*argv):
        def run():
            timed, peak_file = measured(argv)
            subprocess.run(timed, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return peak_of(peak_file)  # peak resident memory, KB
        return run

    links, text = docs["links"], docs["text"]
    return {
        "links": {
            "webmaster links --json": job(webmaster, "links", "--json", links),
            "hxwls": job("hxwls", links),
            "lxml xpath //a/@href": job(python, me, "--reference", "lxml-links", links),
            "html.parser a href": job(python, me, "--reference", "htmlparser-links", links),
        },
        "text": {
            "webmaster text": job(webmaster, "text", text),
            "html2text": job("html2text", text),
            "lynx -dump -nolist": job("lynx", "-dump", "-nolist", "-force_html", text),
            "lxml text_content()": job(python, me, "--reference", "lxml-text", text),
        },
    }


def measure(jobs, runs, slow):
    """Median wall time and peak resident memory of every job, run in turns."""
    times = {name: [] for name in jobs}
    peaks = {name: [] for name in jobs}
    wanted = {name: runs for name in jobs}
    for name, job in jobs.items():  # warm the page cache and the loaders; spot slow jobs
        start = time.perf_counter()
        job()
        if time.perf_counter() - start > slow:
            wanted[name] = min(runs, 3)
    for round_ in range(runs):
        order = list(jobs) if round_ % 2 == 0 else list(reversed(list(jobs)))
        for name in order:
            if len(times[name]) >= wanted[name]:
                continue
            start = time.perf_counter()
            peaks[name].append(jobs[name]())
            times[name].append(time.perf_counter() - start)
    return {name: (statistics.median(t), len(t), statistics.median(peaks[name]) / 1024)
            for name, t in times.items()}


def library(driver, files, runs):
    out = subprocess.run([driver, "--runs", str(runs), *files], check=True, capture_output=True,
                         text=True).stdout
    return json.loads(out)


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--reference":
        reference(sys.argv[2], sys.argv[3:])
        return
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("big", nargs="?", help="the standard 20 MB page (default: generated)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each command")
    parser.add_argument("--slow", type=float, default=3.0,
                        help="seconds after which a command runs 3 times at most")
    parser.add_argument("--sets", default="big,pydoc,pages", help="which inputs, comma-separated")
    parser.add_argument("--pydoc-stride", type=int, default=4, help="take every N-th page")
    parser.add_argument("--webmaster", help="path of the built webmaster command")
    parser.add_argument("--driver", help="path of the built html_throughput driver")
    args = parser.parse_args()
    webmaster = find_program(args.webmaster, "WEBMASTER",
                             os.path.join(REPO, "build", "cli", "webmaster"), "--webmaster PATH")
    driver = find_program(args.driver, "HTML_THROUGHPUT_DRIVER",
                          os.path.join(REPO, "build", "bench", "html_throughput_driver"),
                          "--driver PATH")
    python = os.environ.get("REFERENCE_PYTHON") or (
        "/usr/bin/python3" if os.access("/usr/bin/python3", os.X_OK) else sys.executable)
    print(f"webmaster: {webmaster}\nreference Python: {python}\n")

    for set_name, files in sets(args).items():
        with tempfile.TemporaryDirectory() as workdir:
            report(set_name, files, workdir, webmaster, driver, python, args)
    print("times and peaks are medians of the wall time and max RSS, commands run in turns; "
          "xN = fastest reference time / this command's time")


def report(set_name, files, workdir, webmaster, driver, python, args):
    mb = sum(os.path.getsize(f) for f in files) / 1e6
    print(f"== {set_name}: {len(files)} page(s), {mb:.1f} MB")
    lib = library(driver, files, args.runs)
    pieces = [("lines split (SetText)", lib["split"]), ("Parse", lib["parse"]),
              ("HTML2Text", lib["text"]), ("paragraph cascade alone", lib["paragraph_cascade"]),
              ("tag cascade alone", lib["tag_cascade"])]
    print(f"  library, in memory (median of {lib['runs']}):")
    for label, seconds in pieces:
        print(f"    {label:<26} {seconds * 1e3:9.1f} ms {mb / max(seconds, 1e-9):8.0f} MB/s")
    docs = one_document(files, workdir)
    jobs = commands(webmaster, python, docs)
    for task, task_jobs in jobs.items():
        mb = os.path.getsize(docs[task]) / 1e6
        result = measure(task_jobs, args.runs, args.slow)
        ours = next(name for name in task_jobs if name.startswith("webmaster"))
        fastest = min((name for name in task_jobs if name != ours), key=lambda n: result[n][0])
        print(f"  {task} ({mb:.1f} MB as one document):")
        for name, (seconds, count, peak) in result.items():
            ratio = result[fastest][0] / seconds
            mark = "  <- fastest reference" if name == fastest else ""
            print(f"    {name:<26} {seconds * 1e3:9.1f} ms {mb / seconds:8.1f} MB/s"
                  f"  x{ratio:6.2f}  peak {peak:7.1f} MB  ({count} runs){mark}", flush=True)
        print(f"    webmaster vs fastest reference ({fastest}): "
              f"{result[fastest][0] / result[ours][0]:.1f}x faster, peak memory "
              f"{result[ours][2]:.1f} MB against {result[fastest][2]:.1f} MB")
    print()


if __name__ == "__main__":
    main()
