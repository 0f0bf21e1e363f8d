"""Joins the partitions' outputs into what one `webmaster audit --json` or density run prints
for the whole site, with the site-wide rules applied across partitions."""
import json
from collections import Counter
from fractions import Fraction

TOP = 10


def text(value):
    return json.dumps(value, ensure_ascii=False)


def without_fragment(target):
    return target.split("#", 1)[0]


def byte_key(value):
    return value.encode("utf-8", "surrogateescape")


def examined(page):
    return page.get("status") == 200 and not page.get("error")


def top_of_sums(counts, total):
    rows = sorted(counts.items(), key=lambda row: (-row[1], byte_key(row[0])))[:TOP]
    return [(word, count, count * 100.0 / total if total > 0 else 0.0) for word, count in rows]


def counts_json(rows):
    return "[" + ",".join('{"text":%s,"count":%d,"density":%.2f}' % (text(w), c, d)
                          for w, c, d in rows) + "]"


def page_lists_json(groups, key):
    return "[" + ",".join('{"%s":%s,"pages":[%s]}' % (key, text(value), ",".join(map(text, pages)))
                          for value, pages in sorted(groups.items(),
                                                     key=lambda g: byte_key(g[0]))) + "]"


def duplicates(pages, field):
    by_value = {}
    for page in pages:
        if examined(page) and page.get(field):
            by_value.setdefault(page[field], []).append(page["address"])
    return {value: held for value, held in by_value.items() if len(held) > 1}


def with_duplicates(problems, title_duplicate, description_duplicate):
    """The problems with the duplicate entries as the whole site decides them, at the places
    the rules give them: the title's first, the description's after the title's."""
    problems = [p for p in problems if p not in ("title duplicate", "description duplicate")]
    if title_duplicate:
        problems.insert(0, "title duplicate")
    if description_duplicate:
        at = 0
        while at < len(problems) and problems[at].startswith("title "):
            at += 1
        problems.insert(at, "description duplicate")
    return problems


def replace_problems(line, problems):
    at = line.rindex(',"problems":')
    return line[:at] + ',"problems":[' + ",".join(map(text, problems)) + "]}"


class Sums:
    def __init__(self):
        self.words, self.pairs, self.triples = Counter(), Counter(), Counter()
        self.counted = 0
        self.pruned = False

    def add(self, sums):
        for name in ("words", "pairs", "triples"):
            counter = getattr(self, name)
            for phrase, count in sums.get(name, []):
                counter[phrase] += count
        self.counted += sums.get("wordsCounted", 0)
        self.pruned = self.pruned or bool(sums.get("pruned"))


def combine_audit(count, results, seconds):
    """results: (indexes, output lines) per partition, the lines being the partition's page
    lines in its order and its summary line. Returns the page lines in input order and the
    summary line, and whether a link is broken."""
    lines = [None] * count
    sums = Sums()
    first_summary = None
    for indexes, output in results:
        summary = json.loads(output[-1])["summary"]
        first_summary = first_summary or summary
        sums.add(summary.get("sums", {}))
        for index, line in zip(indexes, output[:-1]):
            lines[index] = line
    pages = [json.loads(line) for line in lines]
    addresses = {page["address"] for page in pages}

    titles = duplicates(pages, "title")
    descriptions = duplicates(pages, "description")
    for k, page in enumerate(pages):
        if not examined(page):
            continue
        problems = with_duplicates(page.get("problems", []),
                                   page.get("title") in titles,
                                   page.get("description") in descriptions)
        if problems != page.get("problems", []):
            page["problems"] = problems
            lines[k] = replace_problems(lines[k], problems)

    links = {}  # target: its first check
    broken = {}
    redirects = {}
    linked = set()
    statuses = Counter()
    for page in pages:
        statuses[page["status"]] += 1
        if page.get("redirect"):
            redirects[page["address"]] = page["redirect"]
        own = without_fragment(page["address"])
        for link in page.get("links", []):
            target = link["target"]
            links.setdefault(target, link)
            if without_fragment(target) != own:
                mark_linked(target, addresses, linked)
            if links[target].get("broken"):
                broken.setdefault(target, []).append(page["address"])
    for target, link in links.items():
        if link.get("redirect"):
            redirects.setdefault(target, link["redirect"])
        if "skipped" not in link and without_fragment(target) not in addresses:
            statuses[link.get("status", 0)] += 1

    folder = bool(first_summary and first_summary.get("folder"))
    orphans = [page["address"] for page in pages[1:] if page["address"] not in linked] \
        if folder else []

    def reason(target):
        link = links[target]
        if link.get("error"):
            return link["error"]
        return str(link["status"]) if link.get("status") else "no answer"

    out = ['{"summary":{"start":' + text(first_summary["start"] if first_summary else ""),
           ',"folder":' + ("true" if folder else "false"),
           ',"pages":%d' % len(pages),
           ',"linkTargets":%d' % len(links),
           ',"brokenLinks":[' + ",".join(
               '{"target":%s,"reason":%s,"pages":[%s]}' % (
                   text(t), text(reason(t)), ",".join(map(text, held)))
               for t, held in sorted(broken.items(), key=lambda b: byte_key(b[0]))) + "]",
           ',"redirects":[' + ",".join(
               '{"from":%s,"to":%s}' % (text(f), text(t))
               for f, t in sorted(redirects.items(), key=lambda r: byte_key(r[0]))) + "]",
           ',"duplicateTitles":' + page_lists_json(titles, "title"),
           ',"duplicateDescriptions":' + page_lists_json(descriptions, "description"),
           ',"orphans":[' + ",".join(map(text, orphans)) + "]",
           ',"words":' + counts_json(top_of_sums(sums.words, sums.counted)),
           ',"pairs":' + counts_json(top_of_sums(sums.pairs, sums.counted)),
           ',"triples":' + counts_json(top_of_sums(sums.triples, sums.counted)),
           ',"statusCounts":{' + ",".join('"%d":%d' % (s, n) for s, n in sorted(statuses.items()))
           + "}",
           ',"seconds":%.3f}}' % seconds]
    return lines, "".join(out), bool(broken), sums.pruned


def mark_linked(target, addresses, linked):
    """A page is linked when a link leads to it; a folder's link may be written as the file's
    path, which ends in the page's relative path."""
    target = without_fragment(target)
    if target in addresses:
        linked.add(target)
        return
    slash = target.find("/")
    while slash >= 0:
        if target[slash + 1:] in addresses:
            linked.add(target[slash + 1:])
            return
        slash = target.find("/", slash + 1)


def half_up(count, total):
    """count * 100 / total in per cent with two decimals, halves rounded up."""
    if total <= 0:
        return "0.00"
    hundredths = (Fraction(count * 10000, total) + Fraction(1, 2)).__floor__()
    return "%d.%02d" % divmod(hundredths, 100)


def combine_density(count, results):
    """results: (indexes, lines) per partition. Returns the lines in input order, the site's
    COUNT<TAB>DENSITY<TAB>PHRASE rows, and whether a file failed."""
    lines = [None] * count
    for indexes, output in results:
        for index, line in zip(indexes, output):
            lines[index] = line
    words, counted, failed = Counter(), 0, False
    for line in lines:
        record = json.loads(line)
        if "error" in record:
            failed = True
            continue
        for row in record.get("words", []):  # with --phrase a row holds its density too
            words[row[0]] += row[1]
        counted += record.get("wordsCounted", 0)
    rows = sorted(words.items(), key=lambda row: (-row[1], byte_key(row[0])))
    table = ["%d\t%s\t%s" % (n, half_up(n, counted), phrase) for phrase, n in rows]
    return lines, table, failed
