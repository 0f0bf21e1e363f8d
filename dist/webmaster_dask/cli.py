"""webmaster-dask audit|density (--scheduler ADDRESS | --local N) INPUT --out DIR ..."""
import argparse
import os
import subprocess
import sys
import time

from . import combine, inputs, tasks

PER_WORKER = 4


def parse(argv):
    parser = argparse.ArgumentParser(
        prog="webmaster-dask",
        description="Runs `webmaster audit` or `webmaster density` over a page list split "
                    "into partitions on a Dask cluster, and joins the results as one run "
                    "of the command over the whole list would print them.")
    parser.add_argument("command", choices=("audit", "density"))
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--scheduler", metavar="ADDRESS", help="a running scheduler's address")
    where.add_argument("--local", metavar="N", type=int,
                       help="start a local cluster of N one-thread worker processes")
    parser.add_argument("input", metavar="INPUT",
                        help="a folder, a file of addresses or files one a line, or a "
                             "`webmaster audit --json` output")
    parser.add_argument("--out", metavar="DIR", required=True)
    parser.add_argument("--partitions", metavar="N", type=int,
                        help=f"parts of the list (default: {PER_WORKER} per worker)")
    parser.add_argument("--per-host", metavar="N", type=int, default=2,
                        help="parts one web host's pages are split into at most (default: 2)")
    parser.add_argument("--webmaster", metavar="PATH", default="webmaster",
                        help="the command on the workers (default: webmaster on PATH)")
    parser.add_argument("--start", metavar="START", help="the site, as `webmaster audit` takes it")
    parser.add_argument("--phrase", metavar="N", type=int, choices=(1, 2, 3))
    parser.add_argument("--jobs", metavar="N", type=int, help="passed on to webmaster audit")
    parser.add_argument("--delay", metavar="MS", type=int, help="passed on to webmaster audit")
    parser.add_argument("--timeout", metavar="S", help="passed on to webmaster audit")
    parser.add_argument("--no-external", action="store_true", help="passed on to webmaster audit")
    args = parser.parse_args(argv)
    if args.local is not None and args.local < 1:
        parser.error("--local needs at least 1 worker")
    if args.partitions is not None and args.partitions < 1:
        parser.error("--partitions must be at least 1")
    if args.per_host < 1:
        parser.error("--per-host must be at least 1")
    return args


class Refused(Exception):
    pass


def check_versions(client, webmaster):
    """The version every worker and this machine run, the same everywhere, or Refused naming
    the worker that differs."""
    host, path, mine = tasks.version(webmaster)
    if mine is None:
        raise Refused(f"webmaster-dask: this machine ({host}) cannot run webmaster: {path}")
    for worker, (whost, wpath, theirs) in sorted(client.run(tasks.version, webmaster).items()):
        if theirs is None:
            raise Refused(f"webmaster-dask: worker {worker} ({whost}) cannot run webmaster: "
                          f"{wpath}")
        if theirs != mine:
            raise Refused(f"webmaster-dask: worker {worker} ({whost}) runs {wpath}, "
                          f"\"{theirs}\", not \"{mine}\" as this machine does")
    return mine


def audit_options(args):
    options = []
    for name in ("jobs", "delay", "timeout"):
        value = getattr(args, name)
        if value is not None:
            options += [f"--{name}", str(value)]
    if args.no_external:
        options.append("--no-external")
    return options


def run(args, client):
    pages, start, folder = inputs.pages_of(args.input)
    if not pages:
        raise Refused(f"webmaster-dask: {args.input} lists no page")
    start = args.start or start
    if args.command == "audit" and start is None:
        raise Refused("webmaster-dask: give --start: the list holds files, not addresses")
    webmaster = os.path.abspath(args.webmaster) if os.sep in args.webmaster else args.webmaster
    check_versions(client, webmaster)

    workers = max(1, len(client.scheduler_info()["workers"]))
    count = args.partitions or PER_WORKER * workers
    web = args.command == "audit" and inputs.is_address(start)
    parts = inputs.partitions(pages, count, args.per_host if web else None)

    import cloudpickle
    cloudpickle.register_pickle_by_value(tasks)
    began = time.monotonic()
    if args.command == "audit":
        options = audit_options(args)
        futures = [client.submit(tasks.run_audit, webmaster, start, [pages[k] for k in part],
                                 options, pure=False) for part in parts]
    else:
        # Absolute, as a worker's working folder is not this one's.
        files = [os.path.join(start, p) if folder else os.path.abspath(p) for p in pages]
        options = ["--phrase", str(args.phrase)] if args.phrase else []
        futures = [client.submit(tasks.run_density, webmaster, [files[k] for k in part], options,
                                 pure=False) for part in parts]
    if sys.stderr.isatty():
        from distributed import progress
        progress(futures)
        print(file=sys.stderr)
    outputs = client.gather(futures)
    results = list(zip(parts, outputs))

    os.makedirs(args.out, exist_ok=True)
    if args.command == "audit":
        lines, summary, broken, pruned = combine.combine_audit(
            len(pages), results, time.monotonic() - began)
        if pruned:
            print("webmaster-dask: a partition's word sums were pruned; the site's words are "
                  "a lower bound", file=sys.stderr)
        jsonl = os.path.join(args.out, "audit.jsonl")
        write_lines(jsonl, lines + [summary])
        # The tables and the report come from the joined lines, by the command that writes them
        # for a single run, so that both are the same files.
        report = subprocess.run(
            [webmaster, "audit", "--from", jsonl, "--csv", os.path.join(args.out, "csv"),
             "--report", os.path.join(args.out, "report.html")],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, errors="replace")
        if report.returncode not in (0, 1):
            raise OSError(f"{jsonl}: the report was not written: {report.stderr.strip()}")
        return 1 if broken else 0
    lines, table, failed = combine.combine_density(len(pages), results)
    write_lines(os.path.join(args.out, "density.jsonl"), lines)
    write_lines(os.path.join(args.out, "words.tsv"), table)
    return 1 if failed else 0


def write_lines(path, lines):
    with open(path + ".new", "w", encoding="utf-8", errors="surrogateescape") as f:
        for line in lines:
            f.write(line + "\n")
    os.replace(path + ".new", path)


def main(argv=None):
    args = parse(sys.argv[1:] if argv is None else argv)
    from distributed import Client, LocalCluster
    try:
        if args.local is not None:
            with LocalCluster(n_workers=args.local, threads_per_worker=1,
                              dashboard_address=None) as cluster, Client(cluster) as client:
                return run(args, client)
        with Client(args.scheduler) as client:
            return run(args, client)
    except Refused as e:
        print(e, file=sys.stderr)
        return 2
    except tasks.PartitionFailed as e:
        print(f"webmaster-dask: a partition failed: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"webmaster-dask: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
