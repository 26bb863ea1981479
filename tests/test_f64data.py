"""Numeric-array arguments: the one-copy buffer path and the sequence fallback, through data_range."""
import array
import ctypes
import os
import subprocess
import sys

import numpy as np
import pytest

import _quenlark_core as q

pytestmark = pytest.mark.skipif(not hasattr(q, "data_range"), reason="data_range not built")

OTHER_ORDER = ">" if sys.byteorder == "little" else "<"
HOST_ORDER = "<" if sys.byteorder == "little" else ">"


class BufferOnly:
    """Offers a buffer and nothing else: only the buffer path can read it."""

    def __init__(self, view):
        self.view = view

    def __buffer__(self, flags):
        return memoryview(self.view)


@pytest.mark.parametrize(
    "values",
    [
        [3.0, -1.0, 2.0],
        (3.0, -1.0, 2.0),
        array.array("d", [3.0, -1.0, 2.0]),
        np.array([3.0, -1.0, 2.0]),
        np.array([3.0, -1.0, 2.0], dtype=OTHER_ORDER + "f8"),
        np.array([3.0, 9.0, -1.0, 9.0, 2.0])[::2],
        np.array([3.0, -1.0, 2.0], dtype=np.float32),
        np.array([3, -1, 2], dtype=np.int64),
        memoryview(np.array([3.0, -1.0, 2.0])),
        range(-1, 4),
    ],
    ids=["list", "tuple", "array.array", "float64", "other-order", "strided", "float32", "int64", "memoryview",
         "range"],
)
def test_every_reading_gives_the_same_values(values):
    assert q.data_range(values) == (-1.0, 3.0)


def test_host_order_formats_take_the_buffer_path():
    plain = np.array([1.5, -2.5, 4.0])  # exported as "d"
    assert memoryview(plain).format == "d"
    assert q.data_range(BufferOnly(plain)) == (-2.5, 4.0)
    prefixed = (ctypes.c_double * 3)(1.5, -2.5, 4.0)  # exported with the host's order character
    assert memoryview(prefixed).format == HOST_ORDER + "d"
    assert q.data_range(BufferOnly(prefixed)) == (-2.5, 4.0)


@pytest.mark.parametrize(
    "view",
    [
        np.array([1.0, 2.0], dtype=OTHER_ORDER + "f8"),  # other byte order
        np.array([1.0, 2.0], dtype=np.float32),  # item size 4
        np.zeros((2, 2)),  # two dimensions
        np.array([1.0, 2.0, 3.0])[::2],  # not contiguous
        np.frombuffer(b"\0" + np.array([1.0, 2.0]).tobytes(), dtype=np.float64, offset=1),  # misaligned
        np.array([1, 2], dtype=np.int64),  # format "l"
    ],
    ids=["other-order", "float32", "2d", "strided", "misaligned", "int64"],
)
def test_unusable_buffers_fall_back_to_the_sequence_reading(view):
    with pytest.raises(TypeError) as info:
        q.data_range(BufferOnly(view))
    assert str(info.value) == "argument 'values': 'BufferOnly' object is not an instance of 'Sequence'"


def test_misaligned_buffer_still_reads_right_through_the_fallback():
    a = np.frombuffer(b"\0" + np.array([7.0, -3.0]).tobytes(), dtype=np.float64, offset=1)
    assert q.data_range(a) == (-3.0, 7.0)


@pytest.mark.parametrize("empty", [[], np.array([], dtype=np.float64), array.array("d")])
def test_empty_arrays(empty):
    assert q.data_range(empty) is None


@pytest.mark.parametrize(
    "value, message",
    [
        ("1.0", "argument 'values': a str cannot be taken as a list"),
        (1.0, "argument 'values': 'float' object is not an instance of 'Sequence'"),
        (None, "argument 'values': 'None' is not an instance of 'Sequence'"),
        ([1.0, "x"], "argument 'values': must be real number, not str"),
    ],
)
def test_refusals(value, message):
    with pytest.raises(TypeError) as info:
        q.data_range(value)
    assert str(info.value) == message


def test_two_dimensional_array_fails_on_its_first_row():
    with pytest.raises(TypeError) as info:
        q.data_range(np.zeros((2, 3)))
    assert str(info.value).startswith("argument 'values': ")


def test_a_million_values():
    a = np.arange(1_000_000, dtype=np.float64)
    assert q.data_range(a) == (0.0, 999_999.0)


EXHAUST = """
import resource, sys
import numpy as np
import _quenlark_core as q
a = np.ones(40_000_000)  # 320 MB
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + 100_000_000, resource.RLIM_INFINITY))
try:
    q.histogram(a, 10)  # copies its array (the range scans read it in place)
except Exception as e:
    print("Exception", type(e).__name__, e)
except BaseException as e:
    print("BaseException", type(e).__name__, e)
"""


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
def test_exhausting_memory_while_copying_raises_the_internal_error_naming_the_argument():
    r = subprocess.run([sys.executable, "-c", EXHAUST], capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert r.stdout.strip() == (
        "BaseException InternalError argument 'values': cannot allocate 40000000 float64 values (0.3 GB)")
    assert "internal error" in r.stderr
