"""Renders the example gallery into the output folder given on the command line (default: out).

Every other script of this folder is one example: it names the functions and Scene methods it needs in
NEEDS and builds its scenes in figures() (and animations() for frame sequences). An example whose needs
this build lacks is skipped with a note; each scene is exported in every format the build offers.
Each example runs in its own interpreter, so that one that fails, even by crashing the process, is
reported and the others still render. Each can also be run alone: `python examples/markers.py out`.
"""
from __future__ import annotations

import signal
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from _common import SKIPPED_EXIT  # noqa: E402


def example_names() -> list[str]:
    return sorted(p.stem for p in HERE.glob("*.py") if not p.stem.startswith("_") and p.stem != "render_all")


def describe_failure(code: int) -> str:
    # A negative status from subprocess is the number of the signal that ended the child.
    return f"killed by {signal.Signals(-code).name}" if code < 0 else f"exit status {code}"


def main(out_dir: str) -> int:
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    built, skipped, failed = [], [], []
    for name in example_names():
        proc = subprocess.run([sys.executable, str(HERE / f"{name}.py"), str(out.resolve())])
        if proc.returncode == 0:
            built.append(name)
        elif proc.returncode == SKIPPED_EXIT:
            skipped.append(name)
        else:
            print(f"FAILED {name}: {describe_failure(proc.returncode)}", flush=True)
            failed.append(name)
    files = sorted(p.name for p in out.iterdir() if p.is_file())
    print(f"gallery: {len(built)} examples built, {len(skipped)} skipped, {len(failed)} failed"
          + (f" ({', '.join(failed)})" if failed else "") + f"; {len(files)} files in {out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "out"))
