"""Renders the example gallery into the output folder given on the command line (default: out).

Every other script of this folder is one example: it names the functions and Scene methods it needs in
NEEDS and builds its scenes in figures() (and animations() for frame sequences). An example whose needs
this build lacks is skipped with a note; each scene is exported in every format the build offers.
Each example can also be run alone: `python examples/markers.py out`.
"""
from __future__ import annotations

import importlib
import sys
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from _common import run_example  # noqa: E402


def example_names() -> list[str]:
    return sorted(p.stem for p in HERE.glob("*.py") if not p.stem.startswith("_") and p.stem != "render_all")


def main(out_dir: str) -> int:
    out = Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    built, skipped, failed, files = [], [], [], []
    for name in example_names():
        try:
            status, written = run_example(importlib.import_module(name), out)
        except (KeyboardInterrupt, SystemExit):
            raise
        except BaseException:  # the module's internal error derives from BaseException
            traceback.print_exc()
            print(f"FAILED {name}")
            failed.append(name)
            continue
        (built if status == "built" else skipped).append(name)
        files += written
    print(f"gallery: {len(built)} examples built, {len(skipped)} skipped, {len(failed)} failed; "
          f"{len(files)} files written to {out}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "out"))
