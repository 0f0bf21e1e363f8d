"""The standard benchmark inputs (a given file or folder, or one made once by the shared
generator) and the built command."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def standard_file(filename, given, env_var, tool):
    """FILENAME ("big.txt", "big.html") from GIVEN or $ENV_VAR, else generated once under the
    temporary folder with gen_corpus.py ($GEN_CORPUS or ../shared/bench/gen_corpus.py)."""
    path = given or os.environ.get(env_var)
    if path:
        if not os.path.isfile(path):
            sys.exit(f"{tool}: {path}: no such file")
        return path
    out = os.path.join(tempfile.gettempdir(), "webmaster-corpus")
    path = os.path.join(out, filename)
    if not os.path.isfile(path):
        gen = os.environ.get("GEN_CORPUS") or os.path.join(REPO, "..", "shared", "bench",
                                                           "gen_corpus.py")
        if not os.path.isfile(gen):
            sys.exit(f"{tool}: give the file, or GEN_CORPUS pointing at gen_corpus.py")
        print(f"making {path} with {gen} ...", flush=True)
        subprocess.run([sys.executable, gen, "--out", out, "--skip-tree"], check=True,
                       stdout=subprocess.DEVNULL)
    return path


def standard_tree(given, env_var, tool):
    """The 20,000-file tree from GIVEN or $ENV_VAR, else generated once under the temporary
    folder (beside big.txt and big.html, with marker_old.txt and marker_new.txt)."""
    path = given or (os.environ.get(env_var) if env_var else None)
    if path:
        if not os.path.isdir(path):
            sys.exit(f"{tool}: {path}: no such folder")
        return path
    out = os.path.join(tempfile.gettempdir(), "webmaster-corpus")
    path = os.path.join(out, "tree")
    if not os.path.isdir(path):
        gen = os.environ.get("GEN_CORPUS") or os.path.join(REPO, "..", "shared", "bench",
                                                           "gen_corpus.py")
        if not os.path.isfile(gen):
            sys.exit(f"{tool}: give the tree, or GEN_CORPUS pointing at gen_corpus.py")
        print(f"making {path} with {gen} ...", flush=True)
        subprocess.run([sys.executable, gen, "--out", out], check=True,
                       stdout=subprocess.DEVNULL)
    return path


def find_webmaster(given, tool):
    """The built command: GIVEN, $WEBMASTER, or build/cli/webmaster."""
    path = given or os.environ.get("WEBMASTER") or os.path.join(REPO, "build", "cli",
                                                                "webmaster")
    if not os.access(path, os.X_OK):
        sys.exit(f"{tool}: {path}: not built (give --webmaster PATH)")
    return path


def measured(argv):
    """argv run under GNU time, and the file where it writes the peak resident set (KB). A child
    forked from this Python process would count Python's own pages as its peak; the small
    program that time is leaves almost nothing behind when it starts the command."""
    handle, peak_file = tempfile.mkstemp(prefix="webmaster-peak-")
    os.close(handle)
    return ["/usr/bin/time", "-f", "%M", "-o", peak_file, "--"] + list(argv), peak_file


def peak_of(peak_file):
    """The peak resident set (KB) that measured()'s run wrote, the file removed."""
    try:
        with open(peak_file) as f:
            lines = [line for line in f.read().splitlines() if line.strip()]
        return int(lines[-1])
    finally:
        os.unlink(peak_file)


def digest(root):
    """sha256 of every file under root, by relative path."""
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).digest()
    return out


def fresh_copy(tree, where):
    """A copy of tree at where, made anew and on the disk before anything is timed."""
    if os.path.exists(where):
        shutil.rmtree(where)
    subprocess.run(["cp", "-a", tree, where], check=True)
    subprocess.run(["sync"], check=True)
