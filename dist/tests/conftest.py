import functools
import http.server
import os
import subprocess
import sys
import threading

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
DIST = os.path.dirname(HERE)
REPO = os.path.dirname(DIST)
sys.path.insert(0, DIST)
sys.path.insert(0, os.path.join(REPO, "bench"))


def built_webmaster():
    for path in (os.environ.get("WEBMASTER"),
                 os.path.join(REPO, "build-dask", "cli", "webmaster"),
                 os.path.join(REPO, "build-test", "cli", "webmaster")):
        if path and os.access(path, os.X_OK):
            return path
    return None


@pytest.fixture(scope="session")
def webmaster():
    path = built_webmaster()
    if path is None:
        pytest.skip("no webmaster built; set WEBMASTER")
    return path


@pytest.fixture(scope="session")
def modes(webmaster):
    """The command's page-list modes, which a partition runs."""
    audit = subprocess.run([webmaster, "audit", "--help"], capture_output=True, text=True).stdout
    density = subprocess.run([webmaster, "density", "--help"], capture_output=True,
                             text=True).stdout
    if "--pages" not in audit or "--json-lines" not in density:
        pytest.skip("this webmaster has no audit --pages or density --json-lines")
    return webmaster


@pytest.fixture(scope="session")
def cluster():
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as local, Client(local) as client:
        yield local, client


@pytest.fixture(scope="session")
def folder20k(tmp_path_factory):
    import audit_site
    root, record = audit_site.site(str(tmp_path_factory.mktemp("corpus")), 20000, 21)
    return root, record


@pytest.fixture(scope="session")
def served(tmp_path_factory):
    """A generated site of 300 pages, with its planted broken links, on 127.0.0.1."""
    import audit_site
    root, record = audit_site.site(str(tmp_path_factory.mktemp("served")), 300, 5)
    handler = functools.partial(Quiet, directory=root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{server.server_address[1]}/", root, record
    server.shutdown()
    server.server_close()


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture
def fake_dir(tmp_path):
    def make(script):
        folder = tmp_path / "fake"
        folder.mkdir(exist_ok=True)
        path = folder / "webmaster"
        path.write_text("#!/bin/sh\n" + script + "\n")
        path.chmod(0o755)
        return str(folder)
    return make


