"""What runs on a worker. Pickled by value, so a worker needs Dask and `webmaster`, not this
package."""
import os
import shutil
import subprocess
import tempfile


class PartitionFailed(RuntimeError):
    pass


def resolve(webmaster):
    if os.sep in webmaster:
        return webmaster if os.access(webmaster, os.X_OK) else None
    return shutil.which(webmaster)


def version(webmaster):
    """(host, resolved path, version line) of `webmaster --version` here; the version is None
    and the path says why when it cannot be run."""
    import socket
    host = socket.gethostname()
    path = resolve(webmaster)
    if path is None:
        return host, f"{webmaster} not found", None
    try:
        done = subprocess.run([path, "--version"], capture_output=True, text=True, timeout=60)
    except OSError as e:
        return host, f"{path}: {e}", None
    if done.returncode != 0:
        return host, f"{path}: exit status {done.returncode}", None
    return host, path, done.stdout.strip()


def run_audit(webmaster, start, pages, options):
    """The page lines and summary line of `webmaster audit START --pages LIST` for pages."""
    with tempfile.NamedTemporaryFile("w", encoding="utf-8", suffix=".txt", delete=False) as f:
        f.write("".join(page + "\n" for page in pages))
        listing = f.name
    try:
        command = [resolve(webmaster) or webmaster, "audit", start, "--pages", listing] + options
        done = subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                              errors="surrogateescape")
    finally:
        os.unlink(listing)
    if done.returncode not in (0, 1) or len(done.stdout.splitlines()) != len(pages) + 1:
        raise PartitionFailed(f"{' '.join(command[:4])} ... exited {done.returncode}: "
                              f"{done.stderr.strip()[-2000:]}")
    return done.stdout.splitlines()


def run_density(webmaster, files, options):
    """One JSON line per file of `webmaster density --json-lines FILES...`."""
    command = [resolve(webmaster) or webmaster, "density", "--json-lines"] + list(files) + options
    done = subprocess.run(command, capture_output=True, text=True, encoding="utf-8",
                          errors="surrogateescape")
    lines = done.stdout.splitlines()
    if done.returncode not in (0, 1) or len(lines) != len(files):
        raise PartitionFailed(f"webmaster density exited {done.returncode}: "
                              f"{done.stderr.strip()[-2000:]}")
    return lines
