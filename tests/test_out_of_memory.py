"""Running out of memory: a call whose allocation the host refuses raises an ordinary MemoryError that says
what could not be allocated, and the process carries on; only our own copy of an argument, exhausting
memory while it is made, aborts the call with the internal error. Each case runs in its own interpreter
under an address-space limit."""
import os
import subprocess
import sys
import textwrap
import time

import numpy as np
import pytest
from PIL import Image

import _quenlark_core as q

pytestmark = pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")),
                                reason="the sanitizer reserves address space")

RUN = """
import resource, sys
import _quenlark_core as q

def limit(extra=None):
    # 2 GB in all, or `extra` bytes more than the process maps already (after a large set-up).
    total = 2_000_000_000
    if extra is not None:
        with open("/proc/self/statm") as f:
            total = int(f.read().split()[0]) * resource.getpagesize() + extra
    resource.setrlimit(resource.RLIMIT_AS, (total, resource.RLIM_INFINITY))

{case}
try:
    call()
    print("no error")
except BaseException as e:
    print(type(e).__name__)
    print(e)
# The failure left nothing behind: the next call works.
print(q.hist2d([0.5], [0.5], 1, 1, 0.0, 1.0, 0.0, 1.0))
"""

CASES = {
    # numeric helpers: outputs that pass the 4e9-byte guard but not the host's memory
    "hist2d counts": ("limit(); call = lambda: q.hist2d([1.0], [1.0], 20000, 20000, 0, 1, 0, 1)",
                      "MemoryError", "hist2d could not allocate 20000 x 20000 bins (3.2 GB): out of memory"),
    "histogram bins": ("limit(); call = lambda: q.histogram([1.0], 240_000_000)",
                       "MemoryError", "histogram could not allocate 240000000 bins (3.8 GB): out of memory"),
    "hexbin cells": ("limit(); call = lambda: q.hexbin([1.0], [1.0], 10000, 0, 1, 0, 1)",
                     "MemoryError", "hexbin could not allocate 10000 x 5773 cells (3.7 GB): out of memory"),
    "contourf image": ("limit(); call = lambda: q.contourf_image([0.0, 1.0, 2.0, 3.0], 2, 2, [0.0, 1.0, 3.0], "
                       "bytes(8), 30000)",
                       "MemoryError", "contourf_image could not allocate 30001 x 30001 px (3.6 GB): out of memory"),
    # the counts fit, the Python list of 120 million floats does not
    "result list": ("limit(); call = lambda: q.hist2d([1.0], [1.0], 10000, 12000, 0, 1, 0, 1)",
                    "MemoryError", "hist2d() ran out of memory"),
    # conversions: our own copy of a sequence read item by item (the internal error); CPython's own UTF-8
    # copy of a string (its MemoryError, said of the call)
    "sequence argument": ("limit(200_000_000); call = lambda: q.data_range(range(10**9))",
                          "InternalError", "argument 'values': out of memory while converting the value"),
    "string argument": ("s = q.Scene(10, 10); text = '\\u00e9' * 300_000_000\n"
                        "limit(400_000_000); call = lambda: s.measure_text(text, 12)",
                        "MemoryError", "Scene.measure_text() ran out of memory"),
    # the work of a Scene method
    "method body": ("s = q.Scene(10, 10); text = 'a' * 100_000_000\n"
                    "limit(1_000_000_000); call = lambda: s.measure_text(text, 12)",
                    "MemoryError", "Scene.measure_text() ran out of memory"),
}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_exhausted_memory_raises_an_error_saying_what(case):
    setup, kind, message = CASES[case]
    proc = subprocess.run([sys.executable, "-c", RUN.replace("{case}", textwrap.dedent(setup))],
                          capture_output=True, text=True, timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.splitlines() == [kind, message, "[1.0]"]
    assert ("internal error" in proc.stderr) == (kind == "InternalError")


# A 200-path figure drawn in bands on eight threads, the pool first used under an address-space limit a little
# above what the process maps, then a small export under the same limit, then the figure again with the limit
# lifted. Prints one line per export: its outcome, and for the first the threads the pool started.
POOL_RUN = """
import os, random, resource, sys
import _quenlark_core as q

random.seed(1)
figure = q.Scene(600, 600)
for _ in range(200):
    figure.add_path([(random.uniform(0, 600), random.uniform(0, 600)) for _ in range(50)], (0, 0, 0, 255), 1.0)
small = q.Scene(100, 100)
small.add_path([(10, 10), (90, 60)], (200, 0, 0, 255), 3.0)

def export(name, scene, dpi):
    try:
        png = scene.to_png(dpi)
    except (MemoryError, ValueError) as e:
        return f"{type(e).__name__}: {e}"
    with open(os.path.join(sys.argv[1], name + ".png"), "wb") as f:
        f.write(png)
    return "png"

with open("/proc/self/statm") as f:
    mapped = int(f.read().split()[0]) * resource.getpagesize()
before = len(os.listdir("/proc/self/task"))
soft, hard = resource.getrlimit(resource.RLIMIT_AS)
resource.setrlimit(resource.RLIMIT_AS, (mapped + int(sys.argv[2]) * 1_000_000, hard))
print(export("limited", figure, 300), len(os.listdir("/proc/self/task")) - before)
print(export("small", small, 72))
resource.setrlimit(resource.RLIMIT_AS, (soft, hard))
print(export("lifted", figure, 300))
"""


@pytest.mark.parametrize("extra_mb", [20, 40, 60, 80, 100, 120, 140, 160, 200, 300])
def test_the_worker_pool_under_an_address_space_limit(tmp_path, extra_mb):
    """Threads the system refuses are done without and memory that runs out is a MemoryError: the process
    never dies, every export gives a valid PNG or an error, and the process stays usable."""
    proc = subprocess.run([sys.executable, "-c", POOL_RUN, str(tmp_path), str(extra_mb)], capture_output=True,
                          text=True, timeout=300, env=dict(os.environ, QUENLARK_NUM_THREADS="8"))
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    limited, small, lifted = proc.stdout.splitlines()
    outcome, started = limited.rsplit(" ", 1)
    assert 0 <= int(started) <= 7
    # The raster itself not fitting is the export's own error; anything later that runs out is a MemoryError.
    assert outcome in ("png", "ValueError: cannot allocate a 2500 x 2500 px raster") or outcome.startswith(
        "MemoryError: "), outcome
    assert (small, lifted) == ("png", "png")
    full = Image.open(tmp_path / "lifted.png")
    assert full.size == (2500, 2500)
    assert Image.open(tmp_path / "small.png").convert("RGB").getpixel((50, 35)) != (255, 255, 255)
    if outcome == "png":
        assert np.array_equal(np.asarray(Image.open(tmp_path / "limited.png")), np.asarray(full))


# A 780,000-character label of Latin and Arabic words exported to PDF, SVG and PNG on eight threads in a
# process limited to 900 MB of address space, with NumPy loaded (its BLAS threads hold address space too).
# The label leaves room for the pool's thread stacks but not for a malloc arena (a 64 MB reservation) for
# each of them. Prints each export's outcome.
ARENA_RUN = """
import os, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (900_000_000, resource.RLIM_INFINITY))
import numpy
import _quenlark_core as q

words = "Quenlark plots \\u0645\\u0631\\u062d\\u0628\\u0627 \\u0628\\u0627\\u0644\\u0639\\u0627\\u0644\\u0645 text 123 "
label = (words * (780_000 // len(words) + 1))[:780_000]
for kind, head, tail in (("pdf", b"%PDF-", b"%%EOF"), ("svg", "<?xml", "</svg>"), ("png", b"\\x89PNG", b"IEND\\xaeB`\\x82")):
    scene = q.Scene(400, 300)
    scene.add_text(10, 150, label, 12)
    try:
        out = getattr(scene, "to_" + kind)()
    except MemoryError:
        print(kind, "MemoryError")
        continue
    if kind == "png":
        with open(sys.argv[1], "wb") as f:
            f.write(out)
    print(kind, "whole" if out.lstrip()[:len(head)] == head and out.rstrip().endswith(tail) else "cut")
"""


def test_exports_under_an_address_space_limit_do_not_stall(tmp_path):
    """A pool thread that glibc can give no malloc arena of its own is served by mmap and munmap for every
    allocation, and the export waits on its pieces for minutes: such a thread is done without. Several such
    processes at once (as many as the processors, up to 8) each end with their exports or a MemoryError well
    within a minute (they take some 15 s here; a stalled one took 200 s and more)."""
    count = max(2, min(8, len(os.sched_getaffinity(0))))
    env = dict(os.environ, QUENLARK_NUM_THREADS="8")
    procs = [subprocess.Popen([sys.executable, "-c", ARENA_RUN, str(tmp_path / f"{i}.png")], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, env=env) for i in range(count)]
    deadline = time.monotonic() + 60
    try:
        results = [p.communicate(timeout=max(0.0, deadline - time.monotonic())) for p in procs]
    finally:
        for p in procs:
            p.kill()
            p.wait()
    for i, (p, (out, err)) in enumerate(zip(procs, results)):
        assert p.returncode == 0, err
        outcomes = dict(line.split() for line in out.splitlines())
        assert list(outcomes) == ["pdf", "svg", "png"]
        assert set(outcomes.values()) <= {"whole", "MemoryError"}, outcomes
        if outcomes["png"] == "whole":
            pixels = np.asarray(Image.open(tmp_path / f"{i}.png").convert("L"))
            assert pixels.shape == (833, 1111)
            assert pixels[400:430].min() < 100 and pixels[:380].min() == 255 and pixels[460:].min() == 255
