"""The benchmark runner works: every workload runs once at the small size, and the report is written.

No timing is asserted; these tests only keep bench/ from rotting as the module grows.
"""
import importlib.util
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent
RUN = ROOT / "bench" / "run.py"


@pytest.fixture(scope="module")
def runner():
    spec = importlib.util.spec_from_file_location("bench_runner", RUN)
    module = importlib.util.module_from_spec(spec)
    sys.modules[spec.name] = module  # dataclasses look their module up there
    spec.loader.exec_module(module)
    yield module
    sys.modules.pop(spec.name, None)


@pytest.fixture(scope="module")
def smoke(tmp_path_factory):
    out = tmp_path_factory.mktemp("bench") / "bench.json"
    proc = subprocess.run([sys.executable, str(RUN), "--smoke", "--json", str(out)], capture_output=True,
                          text=True, cwd=ROOT)
    return proc, (json.loads(out.read_text()) if out.exists() else None)


def test_smoke_run_exits_cleanly_and_writes_rows(smoke):
    proc, report = smoke
    assert proc.returncode == 0, proc.stdout + proc.stderr
    assert report is not None and report["mode"] == "smoke"
    assert report["rows"], "no workload ran"
    for row in report["rows"]:
        assert row["error"] is None, row
        # A peer library missing from this environment is not rot; a peer that breaks is.
        assert row["peer_error"] is None or row["peer_error"].startswith("ModuleNotFoundError"), row
        assert len(row["ours_runs"]) == 1 and row["ours_s"] > 0
        assert row["threads"] >= 1


def test_every_bench_module_is_either_run_or_reported_skipped(smoke):
    _, report = smoke
    modules = {p.stem for p in (ROOT / "bench").glob("bench_*.py")}
    ran = {row["module"] for row in report["rows"]}
    skipped = {s["module"] for s in report["skipped"]}
    assert ran | skipped == modules
    assert "bench_core" in ran


def test_table_names_the_processor_count(smoke):
    proc, report = smoke
    assert report["machine"]["processors"] == os.cpu_count()
    assert f"machine: {os.cpu_count()} processors" in proc.stdout
    assert "ours/peer" in proc.stdout and "threads" in proc.stdout


def test_child_process_measures_with_the_requested_thread_count(runner):
    workload = runner.load_module("bench_core", "small")[0]
    args = runner.parse_args(["--smoke"])
    for threads in (1, 2):
        row = runner.measure_in_child(workload, threads, args)
        assert row.error is None
        assert row.threads == threads
        assert row.workload == workload.name and row.ours_s > 0


FIXTURE_MODULES = {
    "bench_unbuilt.py": "import _quenlark_core\n_quenlark_core.feature_that_does_not_exist\n",
    "bench_mixed.py": textwrap.dedent("""
        def fail():
            raise ValueError("boom")

        def workloads(size="full"):
            assert size == "small"
            return [("alpha", lambda: None, None), ("beta", fail, None, {"threads": False})]
    """),
    "bench_nosize.py": "def workloads():\n    return [('gamma', lambda: None, lambda: None, 'threads')]\n",
    "bench_empty.py": "def workloads(size='full'):\n    return []\n",
    "bench_crash.py": textwrap.dedent("""
        import os
        import signal

        def workloads():
            return [("crash_after", lambda: None, None),
                    ("crash_now", lambda: os.kill(os.getpid(), signal.SIGKILL), None)]
    """),
}


@pytest.fixture
def fixture_bench(runner, tmp_path, monkeypatch):
    for name, text in FIXTURE_MODULES.items():
        (tmp_path / name).write_text(text)
    monkeypatch.setattr(runner, "BENCH_DIR", runner.BENCH_DIR)  # main() rebinds it; restored afterwards
    monkeypatch.syspath_prepend(str(tmp_path))
    for name in FIXTURE_MODULES:
        sys.modules.pop(name.removesuffix(".py"), None)
    return tmp_path


def run_fixture(runner, bench_dir, *extra, scaling=False):
    out = bench_dir / "report.json"
    flags = [] if scaling else ["--no-scaling"]
    code = runner.main(["--smoke", *flags, "--bench-dir", str(bench_dir), "--json", str(out), *extra])
    return code, json.loads(out.read_text())


def test_unbuilt_module_is_skipped_and_failing_workload_fails_the_run(runner, fixture_bench, capsys):
    code, report = run_fixture(runner, fixture_bench, "--filter", "mixed", "--filter", "nosize")
    assert code == 1
    skipped = {s["module"]: s["reason"] for s in report["skipped"]}
    assert set(skipped) == {"bench_unbuilt", "bench_empty"}
    assert skipped["bench_unbuilt"].startswith("AttributeError")
    rows = {r["workload"]: r for r in report["rows"]}
    assert set(rows) == {"alpha", "beta", "gamma"}
    assert rows["alpha"]["error"] is None and rows["alpha"]["peer_s"] is None
    assert rows["beta"]["error"] == "ValueError: boom"
    assert rows["gamma"]["peer_s"] is not None and rows["gamma"]["ratio"] is not None
    assert "skipped bench_unbuilt" in capsys.readouterr().out


@pytest.mark.parametrize("filters, expected", [
    (["ALPHA"], {"alpha"}),
    (["nosize:"], {"gamma"}),
    (["alpha", "gamma"], {"alpha", "gamma"}),
    (["no such workload"], set()),
])
def test_filter_selects_workloads_by_module_and_name(runner, fixture_bench, filters, expected):
    args = [a for f in filters for a in ("--filter", f)]
    code, report = run_fixture(runner, fixture_bench, *args)
    assert code == 0
    assert {r["workload"] for r in report["rows"]} == expected


def test_threaded_workload_is_measured_at_one_two_and_all_threads(runner, fixture_bench):
    code, report = run_fixture(runner, fixture_bench, "--filter", "gamma", scaling=True)
    assert code == 0
    available = runner.processor_counts()[1]
    rows = report["rows"]
    assert [r["threads"] for r in rows] == sorted({1, min(2, available), available})
    assert all(r["workload"] == "gamma" and r["error"] is None and r["peer_s"] is not None for r in rows)
    for r in rows:
        assert r["scaling"] == pytest.approx(rows[0]["ours_s"] / r["ours_s"])


def test_crashing_module_keeps_earlier_rows_and_fails_the_run(runner, fixture_bench, capsys):
    code, report = run_fixture(runner, fixture_bench, "--filter", "crash", "--filter", "alpha")
    assert code == 1
    assert report["failed_modules"] == [{"module": "bench_crash", "reason": "killed by SIGKILL"}]
    assert {r["workload"] for r in report["rows"]} == {"crash_after", "alpha"}
    assert "FAILED bench_crash" in capsys.readouterr().out
