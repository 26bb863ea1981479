"""Runs the benchmark workloads of bench/bench_*.py and prints one table against the peer libraries.

Each bench module exposes `workloads()` (optionally `workloads(size=...)`) returning a list of tuples
`(name, ours, peer)` or `(name, ours, peer, options)`; see bench/README.md for the contract. A module that
cannot be imported, or whose `workloads()` raises, is reported as skipped and does not fail the run.

Each module is measured in a child process, so that a crash costs only that module's rows. Threaded
workloads are measured in further child processes with QUENLARK_NUM_THREADS set to 1, 2 and the number of
available processors, because the module's worker pool fixes its size when it is first used.
"""
from __future__ import annotations

import argparse
import gc
import importlib
import inspect
import json
import math
import os
import platform
import re
import signal
import statistics
import subprocess
import sys
import time
import traceback
from dataclasses import asdict, dataclass, field
from pathlib import Path

BENCH_DIR = Path(__file__).resolve().parent
ROOT = BENCH_DIR.parent
THREADS_ENV = "QUENLARK_NUM_THREADS"


@dataclass
class Workload:
    module: str
    name: str
    ours: object
    peer: object | None
    threaded: bool = False
    items: int | None = None

    @property
    def key(self) -> str:
        return f"{self.module}:{self.name}"


@dataclass
class Row:
    module: str
    workload: str
    threads: int
    ours_s: float | None = None
    peer_s: float | None = None
    ratio: float | None = None
    items: int | None = None
    ours_runs: list[float] = field(default_factory=list)
    peer_runs: list[float] = field(default_factory=list)
    error: str | None = None
    peer_error: str | None = None
    scaling: float | None = None  # threaded rows: the 1-thread median divided by this row's


# ---------------------------------------------------------------------------------------------------------
# Discovery


def cgroup_cpu_limit() -> int | None:
    """Processors allowed by a cgroup CPU quota (v2 cpu.max, else v1), or None without a quota."""
    try:
        quota, period = Path("/sys/fs/cgroup/cpu.max").read_text().split()[:2]
    except (OSError, ValueError):
        try:
            quota = Path("/sys/fs/cgroup/cpu/cpu.cfs_quota_us").read_text().strip()
            period = Path("/sys/fs/cgroup/cpu/cpu.cfs_period_us").read_text().strip()
        except OSError:
            return None
    try:
        q, p = float(quota), float(period)
    except ValueError:  # "max": no quota
        return None
    return max(1, min(4096, math.ceil(q / p))) if q > 0 and p > 0 else None


def processor_counts() -> tuple[int, int]:
    """(processors of the machine, processors the worker pool may use: the CPU affinity of this process
    lowered by a cgroup quota, as the module counts them)."""
    machine = os.cpu_count() or 1
    available = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else machine
    limit = cgroup_cpu_limit()
    return machine, max(1, min(available, limit) if limit else available)


def default_threads() -> int:
    """The thread count of the worker pool of this process: the variable when it is a positive integer,
    else the processors available."""
    value = os.environ.get(THREADS_ENV, "")
    if re.fullmatch(r"[0-9]+", value) and int(value) > 0:
        return min(int(value), 4096)
    return processor_counts()[1]


def bench_modules() -> list[str]:
    return sorted(p.stem for p in BENCH_DIR.glob("bench_*.py"))


def short_error(exc: BaseException) -> str:
    text = str(exc).strip().splitlines()
    return f"{type(exc).__name__}: {text[0]}" if text else type(exc).__name__


def call_workloads(fn, size: str | None):
    """Calls `workloads`, passing the size only to functions that take one."""
    if size is None:
        return fn()
    params = inspect.signature(fn).parameters.values()
    if any(p.name == "size" or p.kind is inspect.Parameter.VAR_KEYWORD for p in params):
        return fn(size=size)
    return fn()


def normalise(module: str, entry) -> Workload:
    if not isinstance(entry, (tuple, list)) or len(entry) not in (3, 4):
        raise TypeError(f"workload entry must be (name, ours, peer[, options]), got {entry!r}")
    name, ours, peer = entry[0], entry[1], entry[2]
    options = entry[3] if len(entry) == 4 else {}
    if isinstance(options, bool):
        options = {"threads": options}
    elif isinstance(options, str):
        options = {"threads": "thread" in options.lower()}
    if not isinstance(options, dict):
        raise TypeError(f"workload options of {name!r} must be a bool, a str or a dict, got {options!r}")
    if not callable(ours) or (peer is not None and not callable(peer)):
        raise TypeError(f"workload {name!r}: ours and peer must be callables (peer may be None)")
    items = options.get("items")
    return Workload(module, str(name), ours, peer, bool(options.get("threads", False)),
                    int(items) if items else None)


def load_module(module: str, size: str | None) -> list[Workload]:
    """Imports one bench module and returns its workloads; raises when the module cannot serve."""
    if str(BENCH_DIR) not in sys.path:
        sys.path.insert(0, str(BENCH_DIR))
    mod = importlib.import_module(module)
    entries = call_workloads(mod.workloads, size)
    workloads = [normalise(module, e) for e in entries or []]
    names = [w.name for w in workloads]
    duplicates = sorted({n for n in names if names.count(n) > 1})
    if duplicates:
        raise ValueError(f"duplicate workload names: {', '.join(duplicates)}")
    return workloads


def matches(workload: Workload, filters: list[str]) -> bool:
    return not filters or any(f.lower() in workload.key.lower() for f in filters)


# ---------------------------------------------------------------------------------------------------------
# Timing


def time_call(fn) -> float:
    gc.collect()
    was_enabled = gc.isenabled()
    gc.disable()
    try:
        start = time.perf_counter()
        fn()
        return time.perf_counter() - start
    finally:
        if was_enabled:
            gc.enable()


def measure(workload: Workload, repeat: int, warmup: bool, threads: int) -> Row:
    """Runs ours and the peer alternately, so that drift of the machine affects both alike."""
    row = Row(workload.module, workload.name, threads, items=workload.items)
    peer = workload.peer
    try:
        if warmup:
            workload.ours()
    except BaseException as exc:  # the module's internal error derives from BaseException
        if isinstance(exc, (KeyboardInterrupt, SystemExit)):
            raise
        row.error = short_error(exc)
        return row
    if peer is not None and warmup:
        try:
            peer()
        except Exception as exc:
            row.peer_error, peer = short_error(exc), None
    for _ in range(repeat):
        try:
            row.ours_runs.append(time_call(workload.ours))
        except BaseException as exc:
            if isinstance(exc, (KeyboardInterrupt, SystemExit)):
                raise
            row.error = short_error(exc)
            return row
        if peer is not None:
            try:
                row.peer_runs.append(time_call(peer))
            except Exception as exc:
                row.peer_error, peer = short_error(exc), None
                row.peer_runs.clear()
    row.ours_s = statistics.median(row.ours_runs)
    if row.peer_runs:
        row.peer_s = statistics.median(row.peer_runs)
        if row.peer_s > 0:
            row.ratio = row.ours_s / row.peer_s
    return row


def scaling_counts(available: int) -> list[int]:
    return sorted({1, min(2, available), available})


# ---------------------------------------------------------------------------------------------------------
# Child processes
#
# Each bench module is measured in a child process, so that a module that crashes the interpreter costs
# only its own rows; threaded workloads are measured again in grandchildren, one per pool size. A child
# reports on standard output, one line per result, each line MARK followed by JSON; other output of the
# benchmarked code is passed through.

MARK = "@bench "


def report_line(kind: str, value) -> None:
    print(MARK + json.dumps({kind: value}), flush=True)


def describe_exit(code: int) -> str:
    # A negative status from subprocess is the number of the signal that ended the child.
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"exit status {code}"


def child_command(args, *mode) -> list[str]:
    cmd = [sys.executable, str(Path(__file__).resolve()), *mode, "--repeat", str(args.repeat),
           "--bench-dir", str(BENCH_DIR)]
    if args.smoke:
        cmd.append("--smoke")
    if args.size:
        cmd += ["--size", args.size]
    if args.no_scaling:
        cmd.append("--no-scaling")
    for f in args.filter:
        cmd += ["--filter", f]
    return cmd


def run_child_process(cmd: list[str], env=None) -> tuple[list[dict], str | None]:
    """Runs a child and returns its result lines and, when it did not end cleanly, why."""
    proc = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, text=True)
    results = []
    for line in proc.stdout.splitlines():
        if line.startswith(MARK):
            results.append(json.loads(line.removeprefix(MARK)))
        elif line.strip():
            print(line)
    return results, (None if proc.returncode == 0 else describe_exit(proc.returncode))


def measure_in_child(workload: Workload, threads: int, args) -> Row:
    """Measures one workload in a fresh interpreter whose worker pool has `threads` threads."""
    env = dict(os.environ, **{THREADS_ENV: str(threads)})
    results, failure = run_child_process(child_command(args, "--child", workload.key), env)
    rows = [Row(**r["row"]) for r in results if "row" in r]
    if rows:
        return rows[0]
    return Row(workload.module, workload.name, threads, items=workload.items,
               error=f"child process: {failure or 'no result'}")


def run_child(key: str, args) -> int:
    """Entry of a workload child: measures one workload at the pool size of its environment."""
    module, _, name = key.partition(":")
    found = [w for w in load_module(module, args.size) if w.name == name]
    if not found:
        print(f"no workload {key}", file=sys.stderr)
        return 2
    report_line("row", asdict(measure(found[0], args.repeat, not args.smoke, default_threads())))
    return 0


def run_module(module: str, args) -> int:
    """Entry of a module child: measures every selected workload of one bench module."""
    try:
        workloads = load_module(module, args.size)
    except Exception as exc:
        report_line("skipped", short_error(exc))
        return 0
    if not workloads:
        report_line("skipped", "no workload can run in this build")
        return 0
    available = processor_counts()[1]
    for w in workloads:
        if not matches(w, args.filter):
            continue
        print(f"running {w.key} ...", file=sys.stderr, flush=True)
        if w.threaded and not args.no_scaling:
            for n in scaling_counts(available):
                report_line("row", asdict(measure_in_child(w, n, args)))
        else:
            report_line("row", asdict(measure(w, args.repeat, not args.smoke, default_threads())))
    return 0


# ---------------------------------------------------------------------------------------------------------
# Report


def fmt_time(seconds: float | None) -> str:
    if seconds is None:
        return "-"
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def fmt_per_item(row: Row) -> str:
    if row.ours_s is None or not row.items:
        return ""
    return f"{fmt_time(row.ours_s / row.items)}/item"


def add_scaling(rows: list[Row]) -> None:
    """Gives each row measured at several pool sizes its speed-up over the same workload on one thread."""
    single = {(r.module, r.workload): r.ours_s for r in rows if r.threads == 1 and r.ours_s}
    keys = [(r.module, r.workload) for r in rows]
    for r in rows:
        base = single.get((r.module, r.workload))
        if base and r.ours_s and keys.count((r.module, r.workload)) > 1:
            r.scaling = base / r.ours_s


def render_table(rows: list[Row], machine: int, available: int) -> str:
    header = ["workload", "ours (median)", "peer (median)", "ours/peer", "threads", "vs 1 thread", "per item",
              "note"]
    lines = []
    for r in rows:
        note = r.error or (f"peer failed: {r.peer_error}" if r.peer_error else "")
        ratio = f"{r.ratio:.3g}" if r.ratio is not None else "-"
        scaling = f"x{r.scaling:.2f}" if r.scaling is not None else ""
        lines.append([f"{r.module.removeprefix('bench_')}: {r.workload}", fmt_time(r.ours_s), fmt_time(r.peer_s),
                      ratio, str(r.threads), scaling, fmt_per_item(r), note])
    widths = [max(len(h), *(len(l[i]) for l in lines)) if lines else len(h) for i, h in enumerate(header)]
    out = [f"machine: {machine} processors ({available} available to this process); "
           f"ours/peer below 1 means this module is faster"]

    def join(cells):
        return "  ".join(c.ljust(w) if i in (0, 7) else c.rjust(w) for i, (c, w) in enumerate(zip(cells, widths)))

    out.append(join(header).rstrip())
    out.append("  ".join("-" * w for w in widths))
    out.extend(join(l).rstrip() for l in lines)
    return "\n".join(out)


def parse_args(argv):
    p = argparse.ArgumentParser(description="Benchmarks of _quenlark_core against peer libraries.")
    p.add_argument("--smoke", action="store_true",
                   help="run every workload once, without warm-up, at the small size (checks the scripts)")
    p.add_argument("--filter", action="append", default=[], metavar="TEXT",
                   help="run only workloads whose 'module:name' contains TEXT (repeatable, case-insensitive)")
    p.add_argument("--repeat", type=int, default=5, help="timed runs per workload after the warm-up (default 5)")
    p.add_argument("--size", choices=["small", "full"], default=None,
                   help="size passed to workloads(size=...); --smoke implies small")
    p.add_argument("--json", default=str(ROOT / "out" / "bench.json"), help="where to write the results")
    p.add_argument("--no-scaling", action="store_true",
                   help="measure threaded workloads only in this process, not at 1, 2 and all threads")
    p.add_argument("--bench-dir", default=None, help="folder of the bench_*.py modules (default: this script's)")
    p.add_argument("--child", metavar="MODULE:NAME", help=argparse.SUPPRESS)
    p.add_argument("--module", metavar="MODULE", help=argparse.SUPPRESS)
    args = p.parse_args(argv)
    if args.smoke:
        args.repeat = 1
        args.size = args.size or "small"
    args.repeat = max(args.repeat, 1)
    return args


def main(argv=None) -> int:
    global BENCH_DIR
    args = parse_args(argv)
    if args.bench_dir:
        BENCH_DIR = Path(args.bench_dir).resolve()
    if args.child:
        return run_child(args.child, args)
    if args.module:
        return run_module(args.module, args)

    machine, available = processor_counts()
    rows: list[Row] = []
    skipped: list[dict] = []
    crashed: list[dict] = []
    for module in bench_modules():
        results, failure = run_child_process(child_command(args, "--module", module))
        rows += [Row(**r["row"]) for r in results if "row" in r]
        skipped += [{"module": module, "reason": r["skipped"]} for r in results if "skipped" in r]
        if failure:
            crashed.append({"module": module, "reason": failure})

    add_scaling(rows)
    print(render_table(rows, machine, available))
    for s in skipped:
        print(f"skipped {s['module']}: {s['reason']}")
    for c in crashed:
        print(f"FAILED {c['module']}: {c['reason']} (rows measured before are kept)")

    report = {
        "machine": {"processors": machine, "available": available, "python": platform.python_version(),
                    "platform": platform.platform()},
        "mode": "smoke" if args.smoke else "full",
        "size": args.size or "default",
        "repeat": args.repeat,
        "rows": [asdict(r) for r in rows],
        "skipped": skipped,
        "failed_modules": crashed,
    }
    out = Path(args.json)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(json.dumps(report, indent=2) + "\n")
    print(f"results written to {out}")
    failed = [r for r in rows if r.error]
    for r in failed:
        print(f"error in {r.module}:{r.workload}: {r.error}", file=sys.stderr)
    return 1 if failed or crashed else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception:
        traceback.print_exc()
        sys.exit(2)
