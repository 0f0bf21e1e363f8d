"""The joining rules on small hand-made partition outputs, where each rule's fault shows."""
import json
import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from webmaster_dask import combine, inputs  # noqa: E402


def page(address, title="", description="", status=200, links=(), problems=(), error=""):
    return json.dumps({"address": address, "depth": 0, "status": status, "error": error,
                       "redirect": "", "bytes": 10, "title": title, "description": description,
                       "keywords": "", "h1": 1, "words": 3, "imagesWithoutAlt": 0,
                       "topWords": [], "topPairs": [], "topTriples": [],
                       "links": [dict(link) for link in links], "problems": list(problems)},
                      separators=(",", ":"))


def summary(words=(), pairs=(), triples=(), counted=0, folder=True):
    return json.dumps({"summary": {"start": "/site", "folder": folder, "sums": {
        "words": [list(w) for w in words], "pairs": [list(p) for p in pairs],
        "triples": [list(t) for t in triples], "wordsCounted": counted, "pruned": False}}})


def link(target, status=200, broken=False, **more):
    return dict(target=target, status=status, internal=True, broken=broken, **more)


def joined(*partitions):
    """partitions: (indexes, page lines, summary line)."""
    count = sum(len(indexes) for indexes, _, _ in partitions)
    results = [(indexes, lines + [last]) for indexes, lines, last in partitions]
    lines, last, broken, _ = combine.combine_audit(count, results, 1.0)
    return [json.loads(line) for line in lines], json.loads(last)["summary"], broken


def test_duplicates_across_partitions_and_problem_places():
    a = page("a.html", "Same", "Desc", problems=["title longer than 70 characters"])
    b = page("b.html", "Same", "Desc", problems=["no h1"])
    gone = page("c.html", "Same", "Desc", status=404, problems=["status 404"])
    pages, site, _ = joined(([0, 2], [a, gone], summary()), ([1], [b], summary()))
    assert site["duplicateTitles"] == [{"title": "Same", "pages": ["a.html", "b.html"]}]
    assert site["duplicateDescriptions"] == [{"description": "Desc", "pages": ["a.html", "b.html"]}]
    assert pages[0]["problems"] == ["title duplicate", "title longer than 70 characters",
                                    "description duplicate"]
    assert pages[1]["problems"] == ["title duplicate", "description duplicate", "no h1"]
    assert pages[2]["problems"] == ["status 404"]


def test_a_duplicate_found_by_the_partition_is_kept_once():
    # Both copies in one partition: the partition already marks them; the join keeps the marks
    # once, not twice.
    a = page("a.html", "T", problems=["title duplicate", "description missing"])
    b = page("b.html", "T", problems=["title duplicate", "description missing"])
    pages, site, _ = joined(([0, 1], [a, b], summary()))
    assert pages[0]["problems"] == ["title duplicate", "description missing"]
    assert [d["pages"] for d in site["duplicateTitles"]] == [["a.html", "b.html"]]


def test_broken_links_status_counts_and_orphans():
    first = page("index.html", links=[link("s/a.html"), link("gone.html", 404, True),
                                      link("https://x.example/", 200, False)])
    a = page("s/a.html", links=[link("index.html#top"), link("s/a.html#self"),
                                link("gone.html", 404, True), link("/site/s/b.html")])
    b = page("s/b.html", links=[link("s/b.html"),
                                link("mailto:me@x", 0, False, skipped="not checked"),
                                link("https://x.example/")])
    c = page("s/c.html", links=[link("s/b.html")])
    pages, site, broken = joined(([0, 1], [first, a], summary()), ([2, 3], [b, c], summary()))
    assert broken
    assert site["brokenLinks"] == [{"target": "gone.html", "reason": "404",
                                    "pages": ["index.html", "s/a.html"]}]
    # a linked from index; b through a path ending in its own; c from nowhere; index is first
    assert site["orphans"] == ["s/c.html"]
    # four pages; gone.html, the outside address and the written path once each; a page with
    # a fragment is a page, and the skipped one is not counted
    assert site["statusCounts"] == {"200": 6, "404": 1}
    assert site["linkTargets"] == 8


def test_site_words_from_the_sums_with_ties_in_byte_order():
    one = summary(words=[("b", 3), ("a", 2), ("Z", 2)], pairs=[("a b", 1)], counted=10)
    two = summary(words=[("a", 1), ("c", 5)] + [(f"w{k:02d}", 1) for k in range(12)],
                  counted=30)
    _, site, broken = joined(([0], [page("x.html")], one), ([1], [page("y.html")], two))
    assert not broken
    assert [(w["text"], w["count"]) for w in site["words"]] == \
        [("c", 5), ("a", 3), ("b", 3), ("Z", 2)] + [(f"w{k:02d}", 1) for k in range(6)]
    assert site["words"][0]["density"] == 12.5
    assert site["pairs"] == [{"text": "a b", "count": 1, "density": 2.5}]


@pytest.mark.parametrize("count,total,shown", [
    (1, 8, "12.50"), (1, 3, "33.33"), (2, 3, "66.67"), (1, 16, "6.25"), (1, 800, "0.13"),
    (1, 1600, "0.06"), (0, 5, "0.00"), (3, 0, "0.00")])
def test_density_is_rounded_half_up(count, total, shown):
    assert combine.half_up(count, total) == shown


def test_density_sums_over_files_and_a_failed_file():
    lines = [json.dumps({"file": "a", "title": "", "words": [["x", 2], ["y", 1]],
                         "wordsCounted": 4}),
             json.dumps({"file": "b", "error": "cannot be read"}),
             json.dumps({"file": "c", "title": "", "words": [["y", 1, 25.0], ["w", 1, 25.0]], "phrase": 1,
                         "wordsCounted": 4})]
    out, table, failed = combine.combine_density(3, [([0, 2], [lines[0], lines[2]]),
                                                     ([1], [lines[1]])])
    assert out == lines and failed
    assert table == ["2\t25.00\tx", "2\t25.00\ty", "1\t12.50\tw"]


@pytest.mark.parametrize("items,count,per_host,parts", [
    (list("abcde"), 2, None, [[0, 1, 2], [3, 4]]),
    (list("ab"), 8, None, [[0], [1]]),
    (["http://a/1", "http://b/1", "http://a/2", "http://a/3", "http://b/2"], 8, 2,
     [[0, 2], [3], [1], [4]]),
    (["http://a/%d" % k for k in range(6)], 8, 1, [[0, 1, 2, 3, 4, 5]]),
])
def test_partitions(items, count, per_host, parts):
    assert inputs.partitions(items, count, per_host) == parts


def test_folder_listing_and_list_files(tmp_path):
    for name in ["index.html", "b.HTM", "a.htm", "x.txt", ".hidden.html", "z/q.html",
                 "a/p.html", "a/deep/r.html", ".git/h.html"]:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text("<p>x</p>")
    assert inputs.list_folder(str(tmp_path)) == ["a.htm", "b.HTM", "index.html", "a/p.html",
                                                 "z/q.html", "a/deep/r.html"]
    crawl = tmp_path / "crawl.jsonl"
    crawl.write_text(page("https://s.example/") + "\n" + page("https://s.example/a") + "\n"
                     + summary(folder=False) + "\n")
    assert inputs.pages_of(str(crawl)) == (["https://s.example/", "https://s.example/a"],
                                           "https://s.example/", False)
    listing = tmp_path / "list.txt"
    listing.write_text("http://127.0.0.1:8000/a.html\n\n  http://127.0.0.1:8000/b.html\n")
    assert inputs.pages_of(str(listing)) == (["http://127.0.0.1:8000/a.html",
                                              "http://127.0.0.1:8000/b.html"],
                                             "http://127.0.0.1:8000/", False)
