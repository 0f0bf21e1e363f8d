"""The page list of a run: a folder's HTML files, a list file, or a crawl's JSON lines."""
import json
import os
from urllib.parse import urlsplit


def is_page_name(name):
    lower = name.lower()
    return lower.endswith(".html") or lower.endswith(".htm")


def list_folder(root):
    """The folder's pages as a folder audit lists them: breadth-first, names in byte order,
    hidden entries left out; paths relative to root with '/'."""
    pages, folders = [], [""]
    while folders:
        folder = folders.pop(0)
        files, subfolders = [], []
        try:
            entries = list(os.scandir(os.path.join(root, folder)))
        except OSError:
            entries = []
        for entry in entries:
            name = entry.name
            if not name or name.startswith("."):
                continue
            try:
                if entry.is_dir():
                    subfolders.append(folder + name + "/")
                elif is_page_name(name) and entry.is_file():
                    files.append(folder + name)
            except OSError:
                continue
        pages += sorted(files, key=os.fsencode)
        folders += sorted(subfolders, key=os.fsencode)
    return pages


def read_list(path):
    """A list file's entries, or a crawl's page addresses when it holds JSON lines."""
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    lines = [line for line in lines if line]
    if lines and lines[0].startswith("{"):
        pages = []
        for line in lines:
            record = json.loads(line)
            if "address" in record and "summary" not in record:
                pages.append(record["address"])
        return pages
    return lines


def is_address(text):
    return text.startswith(("http://", "https://"))


def site_root(address):
    parts = urlsplit(address)
    return f"{parts.scheme}://{parts.netloc}/"


def host_of(item):
    return urlsplit(item).netloc.lower() if is_address(item) else ""


def pages_of(source):
    """(pages, default start, folder) for INPUT."""
    if os.path.isdir(source):
        root = os.path.abspath(source)
        return list_folder(root), root, True
    pages = read_list(source)
    if pages and is_address(pages[0]):
        return pages, site_root(pages[0]), False
    return pages, None, False


def partitions(items, count, per_host=None):
    """Index lists: contiguous parts of about equal size, at least one item each. With per_host,
    a web host's pages go to at most that many parts of their own, so that the workers fetching
    one host at once stay few however large the cluster is."""
    if not items:
        return []
    if per_host is None:
        return _split(list(range(len(items))), count)
    by_host = {}
    for k, item in enumerate(items):
        by_host.setdefault(host_of(item), []).append(k)
    parts = []
    for indexes in by_host.values():
        parts += _split(indexes, min(per_host, count))
    return parts


def _split(indexes, count):
    count = max(1, min(count, len(indexes)))
    size, extra = divmod(len(indexes), count)
    parts, at = [], 0
    for k in range(count):
        n = size + (1 if k < extra else 0)
        parts.append(indexes[at:at + n])
        at += n
    return parts
