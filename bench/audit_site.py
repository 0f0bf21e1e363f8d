#!/usr/bin/env python3
"""A generated web site for the audit benchmark, the same bytes for the same seed.

Usage: bench/audit_site.py [--out DIR] [--pages N] [--seed N]

PAGES small HTML pages (5 to 20 KB each: title, meta description, one h1, paragraphs of words,
three to six images, some without alt) in folders of 100 (index.html, then s00/p00001.html ...).
Every page links to 10 to 30 others with relative addresses: its children in a tree of twenty
branches (so that every page is reachable from index.html within a few clicks), its parent, the
home page and pages drawn at random, some with a fragment that names a heading of the target.
About one link in a hundred goes to a page that does not exist, and about one image in three
hundred to a missing picture; those targets are the planted broken links. No link leaves the
site, and there is no robots.txt.

Beside the folder, NAME.json records the seed, the counts and the planted broken targets as
paths relative to the site's root; the site is made once and reused while that record matches.
"""
import argparse
import json
import os
import posixpath
import random
import shutil
import struct
import sys
import tempfile
import zlib

FORMAT = 1  # bumped whenever the pages change, so that an old copy is made again
BRANCHES = 20
IMAGES = 40
MISSING_PAGES = 400
MISSING_IMAGES = 20

WORDS = ("time people year way day thing life world school state family group country "
         "problem hand part place case week company system program question work number "
         "night point home water room area money story fact month right study book word "
         "business issue side kind head house service friend power hour game line end member "
         "city community name team minute idea body information back level office door health "
         "person art history party result change morning reason research moment air force "
         "education page site link server browser domain hosting search engine keyword meta "
         "title image file folder text style script header footer menu table row column value "
         "ranking traffic visitor click banner garden river mountain coffee bicycle harbour "
         "lantern violin meadow orchard pebble canyon glacier falcon willow ember quartz").split()
STOP = "the of and to a in is that for it as with on by from at this are or an".split()


def page_path(n):
    return "index.html" if n == 0 else f"s{(n - 1) // 100:02d}/p{n:05d}.html"


def href(source, target):
    """target relative to source's folder, as a page would write it."""
    return posixpath.relpath(target, posixpath.dirname(source) or ".")


def png(rgb):
    """A one-pixel PNG of colour rgb."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00" + bytes(rgb))) + chunk(b"IEND", b""))


def sentence(rng):
    words = [rng.choice(WORDS) if rng.random() < 0.7 else rng.choice(STOP)
             for _ in range(rng.randint(6, 16))]
    return " ".join(words).capitalize() + rng.choice(".....!?")


def paragraph(rng, links):
    """A paragraph of sentences, with the given links placed between them."""
    parts = [sentence(rng) for _ in range(rng.randint(3, 7))]
    for link in links:
        parts.insert(rng.randint(0, len(parts)), link)
    return "<p>" + " ".join(parts) + "</p>\n"


def make_page(rng, n, pages, missing, used_broken):
    path = page_path(n)
    depth_links = [c for c in range(BRANCHES * n + 1, BRANCHES * n + BRANCHES + 1) if c < pages]
    targets = [(c, "") for c in depth_links]
    if n:
        targets.append(((n - 1) // BRANCHES, ""))
        targets.append((0, ""))
    wanted = rng.randint(10, 30)
    while len(targets) < wanted:
        other = rng.randrange(pages)
        targets.append((other, f"#s{rng.randint(1, 3)}" if rng.random() < 0.1 else ""))
    anchors = []
    for target, fragment in targets:
        anchors.append(f'<a href="{href(path, page_path(target))}{fragment}">'
                       f'{rng.choice(WORDS)} {rng.choice(WORDS)}</a>')
        if rng.random() < 0.01:
            gone = rng.choice(missing)
            used_broken.add(gone)
            anchors.append(f'<a href="{href(path, gone)}">{rng.choice(WORDS)}</a>')
    rng.shuffle(anchors)

    images = []
    for _ in range(rng.randint(3, 6)):
        if rng.random() < 1 / 300:
            source = f"img/missing-{rng.randrange(MISSING_IMAGES):02d}.png"
            used_broken.add(source)
        else:
            source = f"img/i{rng.randrange(IMAGES):02d}.png"
        alt = f' alt="{rng.choice(WORDS)} {rng.choice(WORDS)}"' if rng.random() < 0.7 else ""
        images.append(f'<img src="{href(path, source)}"{alt} width="1" height="1">')

    title = f"{rng.choice(WORDS).capitalize()} {rng.choice(WORDS)} {n}"
    head = (f"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{title}</title>\n"
            f"<meta name=\"description\" content=\"{sentence(rng)} {sentence(rng)}\">\n"
            f"</head>\n<body>\n<h1>{title}</h1>\n")
    size = rng.randint(5000, 20000)
    body = []
    length = len(head)
    section = 0
    # Links and images are spread over the first paragraphs; words fill the page to its size.
    pending = anchors + images
    rng.shuffle(pending)
    while length < size - 200 or pending:
        if len(body) % 4 == 0 and section < 3:
            section += 1
            heading = f'<h2 id="s{section}">{rng.choice(WORDS).capitalize()}</h2>\n'
            body.append(heading)
            length += len(heading)
        placed = pending[:rng.randint(2, 6)]
        pending = pending[len(placed):]
        text = paragraph(rng, placed)
        body.append(text)
        length += len(text)
    while section < 3:  # every page has the three headings that fragments name
        section += 1
        body.append(f'<h2 id="s{section}">{rng.choice(WORDS).capitalize()}</h2>\n')
    return head + "".join(body) + "</body>\n</html>\n"


def make_site(root, pages, seed):
    """Writes the site to root (which must not exist) and returns its record."""
    rng = random.Random(seed)
    missing = [f"s{rng.randrange(max(1, (pages - 1 + 99) // 100)):02d}/gone-{i:04d}.html"
               for i in range(MISSING_PAGES)]
    used_broken = set()
    os.makedirs(os.path.join(root, "img"))
    for i in range(IMAGES):
        with open(os.path.join(root, "img", f"i{i:02d}.png"), "wb") as f:
            f.write(png((i * 37 % 256, i * 91 % 256, i * 13 % 256)))
    links = 0
    for n in range(pages):
        text = make_page(rng, n, pages, missing, used_broken)
        links += text.count("<a href=")
        path = os.path.join(root, page_path(n))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return {"format": FORMAT, "seed": seed, "pages": pages, "links": links,
            "broken": sorted(used_broken)}


def site(out, pages, seed):
    """The site's folder and record under out, made once (NAME.json records it)."""
    root = os.path.join(out, f"audit-site-{pages}")
    record_path = root + ".json"
    try:
        with open(record_path) as f:
            record = json.load(f)
        if (record.get("format"), record.get("seed"), record.get("pages")) == (FORMAT, seed, pages) \
                and os.path.isdir(root):
            return root, record
    except (OSError, ValueError):
        pass
    print(f"making {root} ({pages} pages) ...", flush=True)
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="audit-site-", dir=out)
    os.chmod(work, 0o755)  # a web server's workers may run as another user
    record = make_site(os.path.join(work, "site"), pages, seed)
    if os.path.exists(root):
        shutil.rmtree(root)
    os.replace(os.path.join(work, "site"), root)
    os.rmdir(work)
    with open(record_path + ".new", "w") as f:
        json.dump(record, f, indent=1)
    os.replace(record_path + ".new", record_path)
    return root, record


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "webmaster-corpus"))
    parser.add_argument("--pages", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=21)
    args = parser.parse_args()
    if args.pages < 1:
        sys.exit("audit_site: --pages must be at least 1")
    root, record = site(args.out, args.pages, args.seed)
    print(f"{root}: {record['pages']} pages, {record['links']} links, "
          f"{len(record['broken'])} planted broken targets")


if __name__ == "__main__":
    main()
