"""Runs on a local cluster of two worker processes, against one `webmaster` run over the
whole site. Page lines must match apart from depth: a partition audits without crawling,
so every page is at depth 0."""
import json
import os
import signal
import subprocess
import threading
import time
from collections import Counter

import pytest

from webmaster_dask import cli


def single(webmaster, start):
    done = subprocess.run([webmaster, "audit", start, "--json", "--max-pages", "1000000"],
                          capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return done.stdout.splitlines()


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def comparable(lines):
    """Page lines by address without depth, and the summary's site-wide parts."""
    pages = {}
    for line in lines[:-1]:
        record = json.loads(line)
        record.pop("depth")
        pages[record["address"]] = record
    site = json.loads(lines[-1])["summary"]
    broken = {b["target"]: (b["reason"], sorted(b["pages"])) for b in site["brokenLinks"]}
    groups = {name: {d[key]: sorted(d["pages"]) for d in site[name]}
              for name, key in (("duplicateTitles", "title"),
                                ("duplicateDescriptions", "description"))}
    rest = {k: site[k] for k in ("folder", "pages", "linkTargets", "redirects", "words", "pairs",
                                 "triples", "statusCounts")}
    return pages, broken, groups, sorted(site["orphans"]), rest


def run(client_or_cluster, *args):
    local, _ = client_or_cluster
    return cli.main([args[0], "--scheduler", local.scheduler_address] + list(args[1:]))


@pytest.fixture(scope="session")
def single20k(modes, folder20k):
    return single(modes, folder20k[0])


def test_a_folder_matches_one_run(modes, cluster, folder20k, single20k, tmp_path):
    root, record = folder20k
    assert run(cluster, "audit", root, "--out", str(tmp_path), "--webmaster", modes) == 1
    lines = read(tmp_path / "audit.jsonl")
    assert "sums" not in json.loads(lines[-1])["summary"]
    ours, theirs = comparable(lines), comparable(single20k)
    assert ours[0] == theirs[0]
    assert ours[1:] == theirs[1:]
    assert set(ours[1]) == set(record["broken"])
    # the input's order: the folder as listed, index.html first
    assert [json.loads(line)["address"] for line in lines[:3]] == \
        ["index.html", "s00/p00001.html", "s00/p00002.html"]


def test_a_killed_worker_costs_nothing_but_time(modes, cluster, folder20k, single20k, tmp_path):
    local, client = cluster
    pids = client.run(os.getpid)
    victim = sorted(pids)[0]
    killed = []

    def kill_when_busy():
        for _ in range(600):
            if client.processing().get(victim):
                time.sleep(0.5)  # inside its partition's webmaster run
                os.kill(pids[victim], signal.SIGKILL)
                killed.append(victim)
                return
            time.sleep(0.05)

    killer = threading.Thread(target=kill_when_busy)
    killer.start()
    status = run(cluster, "audit", folder20k[0], "--out", str(tmp_path), "--webmaster", modes,
                 "--partitions", "6")
    killer.join()
    assert killed and status == 1
    assert comparable(read(tmp_path / "audit.jsonl")) == comparable(single20k)
    client.wait_for_workers(2, timeout=60)


def test_a_served_site_matches_one_crawl(modes, cluster, served, tmp_path):
    address, root, record = served
    crawl = single(modes, address)
    (tmp_path / "crawl.jsonl").write_text("\n".join(crawl) + "\n")
    out = tmp_path / "out"
    assert run(cluster, "audit", str(tmp_path / "crawl.jsonl"), "--out", str(out),
               "--webmaster", modes, "--per-host", "2") == 1
    ours, theirs = comparable(read(out / "audit.jsonl")), comparable(crawl)
    assert ours == theirs
    assert {t[len(address):] for t in ours[1]} == set(record["broken"])
    assert json.loads(read(out / "audit.jsonl")[-1])["summary"]["start"] == address
    # The tables and the report are the command's own, written from the joined lines: the
    # site's words and broken links as one run writes them.
    alone = tmp_path / "alone"
    subprocess.run([modes, "audit", address, "--max-pages", "1000000", "--csv", str(alone)],
                   stdout=subprocess.DEVNULL, check=False)
    assert (out / "csv" / "words.csv").read_bytes() == (alone / "words.csv").read_bytes()
    rows = lambda path: sorted(path.read_text().splitlines()[1:])
    assert rows(out / "csv" / "broken.csv") == rows(alone / "broken.csv")
    report = (out / "report.html").read_text()
    assert all(target in report for target in ours[1])


def test_density_sums_equal_one_run_over_every_file(modes, cluster, served, tmp_path):
    _, root, _ = served
    import webmaster_dask.inputs as inputs
    files = [os.path.join(root, p) for p in inputs.list_folder(root)]
    listing = tmp_path / "files.txt"
    listing.write_text("\n".join(files[:150] + [str(tmp_path / "missing.html")] + files[150:]))
    one = subprocess.run([modes, "density", "--json-lines"] + files + ["--phrase", "2"],
                         capture_output=True, text=True)
    assert one.returncode == 0, one.stderr
    expected, counted = Counter(), 0
    for line in one.stdout.splitlines():
        record = json.loads(line)
        expected.update({row[0]: row[1] for row in record["words"]})
        counted += record["wordsCounted"]

    out = tmp_path / "out"
    assert run(cluster, "density", str(listing), "--out", str(out), "--webmaster", modes,
               "--phrase", "2", "--partitions", "5") == 1
    lines = read(out / "density.jsonl")
    assert json.loads(lines[150]) == {"file": str(tmp_path / "missing.html"),
                                      "error": json.loads(lines[150])["error"]}
    assert lines[:150] + lines[151:] == one.stdout.splitlines()
    rows = [row.split("\t") for row in read(out / "words.tsv")]
    assert {phrase: int(n) for n, _, phrase in rows} == dict(expected)
    assert [int(n) for n, _, _ in rows] == sorted(expected.values(), reverse=True)
    top = rows[0]
    assert float(top[1]) == pytest.approx(int(top[0]) * 100 / counted, abs=0.005)


@pytest.mark.parametrize("script,says", [
    ('echo "webmaster 9.9.9"', '"webmaster 9.9.9"'),
    ("exit 3", "exit status 3"),
])
def test_a_worker_with_another_webmaster_is_refused(webmaster, cluster, fake_dir, tmp_path,
                                                    monkeypatch, capsys, script, says):
    local, client = cluster
    fake = fake_dir(script)
    worker = sorted(client.scheduler_info()["workers"])[0]

    def prepend(folder):
        os.environ["PATH"] = folder + os.pathsep + os.environ["PATH"]

    def restore(folder):
        os.environ["PATH"] = os.pathsep.join(
            p for p in os.environ["PATH"].split(os.pathsep) if p != folder)

    monkeypatch.setenv("PATH", os.path.dirname(webmaster) + os.pathsep + os.environ["PATH"])
    client.run(prepend, fake, workers=[worker])
    try:
        page = tmp_path / "index.html"
        page.write_text("<title>x</title>")
        status = run(cluster, "audit", str(tmp_path), "--out", str(tmp_path / "out"),
                     "--webmaster", "webmaster")
    finally:
        client.run(restore, fake, workers=[worker])
    err = capsys.readouterr().err
    assert status == 2
    assert worker in err and says in err
    assert not (tmp_path / "out").exists()
