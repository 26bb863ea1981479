"""Numeric buffers of every common format read without iterating them must give exactly what reading the
same object item by item gives: the same values (NaN payloads and signed zeros included), the same errors.

The reference is the module itself reading a wrapper that offers only __len__ and __getitem__ (so only the
sequence reading can take it), over the same object; the integer cases are also checked against Python's
own float() of the integers.
"""
import array
import math
import struct
import subprocess
import sys
import types
import warnings

import numpy as np
import pytest

import _quenlark_core as q

OTHER = ">" if sys.byteorder == "little" else "<"


class SequenceOnly:
    """The items of an object, one by one, and nothing else (no buffer)."""

    def __init__(self, obj):
        self.obj = obj

    def __len__(self):
        return len(self.obj)

    def __getitem__(self, i):
        return self.obj[i]


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def exact(result):
    """A result with every float replaced by its bit pattern, so that -0.0, NaN payloads and ulps count."""
    if isinstance(result, float):
        return ("f", bits(result))
    if isinstance(result, (tuple, list)):
        return type(result).__name__, [exact(r) for r in result]
    return result


def outcome(fn, *args):
    """The exact result of fn(*args), or the type and message of what it raised."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return "ok", exact(fn(*args))
    except Exception as e:  # noqa: BLE001 - the exception itself is what is compared
        return "raised", type(e).__name__, str(e)


def project(xs):
    """project3d carries each x (a NaN with its payload) into its results."""
    zeros = [0.0] * len(xs)
    return q.project3d(xs, zeros, zeros, 30.0, -60.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)


def per_element(obj):
    """Each element's own value: data_range of a one-element slice is (v, v) exactly, None for a NaN."""
    return [q.data_range(obj[i : i + 1]) for i in range(len(obj))]


def readings(obj):
    return {
        "data_range": outcome(q.data_range, obj),
        "positive_range": outcome(q.positive_range, obj),
        "paired_range": outcome(q.paired_range, obj, obj),
        "offset_range": outcome(q.offset_range, obj, obj),
        "project3d": outcome(project, obj),
        "histogram": outcome(q.histogram, obj, 4),
    }


def assert_reads_as_items(obj):
    assert readings(obj) == readings(SequenceOnly(obj))
    assert outcome(per_element, obj) == outcome(lambda o: [q.data_range(SequenceOnly(o[i : i + 1]))
                                                           for i in range(len(o))], obj)


FLOAT_BITS = {
    "e": [0x0000, 0x8000, 0x0001, 0x83FF, 0x3C00, 0xFBFF, 0x7C00, 0xFC00, 0x3555],
    "f": [0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x3F800000, 0xFF7FFFFF, 0x7F800000, 0xFF800000,
          0x7FC00000, 0x7F800001, 0xFFA12345, 0x7FC00ABC],
    "d": [0, 1 << 63, 1, (1 << 63) | 0xFFFFFFFFFFFFF, 0x3FF0000000000000, 0xFFEFFFFFFFFFFFFF,
          0x7FF0000000000000, 0xFFF0000000000000, 0x7FF8000000000000, 0x7FF0000000000001,
          0xFFF4000000012345, 0x7FF80000DEADBEEF],
}
FLOAT_DTYPES = {"e": np.float16, "f": np.float32, "d": np.float64}
UINT_FOR = {"e": np.uint16, "f": np.uint32, "d": np.uint64}


def floats(code, order="="):
    """Floats of every class: both zeros, subnormals, extremes, infinities, quiet and signalling NaNs."""
    raw = np.array(FLOAT_BITS[code], dtype=UINT_FOR[code])
    return raw.view(FLOAT_DTYPES[code]).astype(np.dtype(FLOAT_DTYPES[code]).newbyteorder(order))


def integers(dtype, order="="):
    dt = np.dtype(dtype)
    info = np.iinfo(dt)
    values = [0, 1, info.max, info.min, info.max // 3, info.min // 3 + 1, 7]
    if dt.itemsize == 8:  # beyond 2**53: the nearest double, ties to even
        big = [2**53 + 1, 2**53 + 3, 2**62 + 2**9 + 1, 2**63 - 1, 2**63 - 2**9]
        values += [v for v in big if v <= info.max] + [-v for v in big if -v >= info.min]
        if info.min == 0:
            values += [2**64 - 1, 2**63 + 2**10, 2**63 + 3 * 2**10, 2**63 + 2**11 - 1]
    return np.array(values, dtype=dt.newbyteorder(order))


NUMPY_CASES = {}
for code in "edf":
    for order in "=" + OTHER:
        base = floats(code, order)
        name = f"{FLOAT_DTYPES[code].__name__}{'-swapped' if order != '=' else ''}"
        NUMPY_CASES[name] = base
        NUMPY_CASES[name + "-reversed"] = base[::-1]
        NUMPY_CASES[name + "-step3"] = np.repeat(base, 3)[1::3]
for dtype in [np.int8, np.uint8, np.int16, np.uint16, np.int32, np.uint32, np.int64, np.uint64]:
    for order in "=" + OTHER:
        base = integers(dtype, order)
        name = f"{np.dtype(dtype).name}{'-swapped' if order != '=' else ''}"
        NUMPY_CASES[name] = base
        NUMPY_CASES[name + "-step2"] = np.repeat(base, 2)[::2]
NUMPY_CASES["bool"] = np.array([0, 1, 2, 255, 0], dtype=np.uint8).view(np.bool_)
NUMPY_CASES["bool-strided"] = np.array([0, 1, 2, 255, 0, 9], dtype=np.uint8).view(np.bool_)[::-2]
NUMPY_CASES["broadcast"] = np.broadcast_to(np.float32(-0.0), (5,))
NUMPY_CASES["misaligned-f64"] = np.frombuffer(b"\0" + floats("d").tobytes(), dtype=np.float64, offset=1)
NUMPY_CASES["misaligned-i64"] = np.frombuffer(b"\0" + integers(np.int64).tobytes(), dtype=np.int64, offset=1)
NUMPY_CASES["half-without-nan"] = floats("e")[:7]
NUMPY_CASES["empty-f32"] = np.array([], dtype=np.float32)


@pytest.mark.parametrize("obj", NUMPY_CASES.values(), ids=NUMPY_CASES.keys())
def test_numpy_arrays_read_as_their_items(obj):
    assert_reads_as_items(obj)


def memoryviews():
    raw = floats("d").tobytes() + integers(np.int64).tobytes()
    cases = {f"cast-{c}": memoryview(raw).cast(c) for c in "bBhHiIlLqQnNefd?"}
    cases["strided-d"] = memoryview(floats("d"))[::3]
    cases["strided-f"] = memoryview(floats("f"))[::-2]
    cases["of-swapped-array"] = memoryview(floats("d", OTHER))
    cases["cast-c"] = memoryview(b"abc").cast("c")
    cases["two-dimensional"] = memoryview(raw).cast("d", (len(raw) // 8, 1))
    return cases


def arrays():
    raw = floats("d").tobytes() + integers(np.int64).tobytes()
    cases = {}
    for code in "bBhHiIlLqQfd":
        item = array.array(code).itemsize
        cases[code] = array.array(code, raw[: len(raw) // item * item])
    return cases


OTHER_CASES = {
    **{f"memoryview-{k}": v for k, v in memoryviews().items()},
    **{f"array-{k}": v for k, v in arrays().items()},
    "bytes": bytes(range(0, 256, 7)),
    "bytearray": bytearray(range(255, 0, -9)),
}


@pytest.mark.parametrize("obj", OTHER_CASES.values(), ids=OTHER_CASES.keys())
def test_other_buffers_read_as_their_items(obj):
    assert_reads_as_items(obj)


@pytest.mark.parametrize(
    "obj",
    [
        np.zeros((2, 3)),
        np.zeros((3, 1), dtype=np.float32),
        np.array([1 + 2j, 3 - 1j]),
        np.array([1.5, -2.5], dtype=np.longdouble),
        floats("e"),  # half-precision NaNs: NumPy keeps their payload, memoryview does not
        np.array(["1", "2"]),
        np.array([1.0, None], dtype=object),
    ],
    ids=["2d", "column", "complex", "longdouble", "half-with-nan", "strings", "objects"],
)
def test_buffers_left_to_the_sequence_reading_give_its_results_and_errors(obj):
    assert_reads_as_items(obj)


@pytest.mark.parametrize("dtype", [np.int64, np.uint64])
def test_large_integers_round_as_python_float_does(dtype):
    values = integers(dtype)
    got = [q.data_range(values[i : i + 1]) for i in range(len(values))]
    assert got == [(float(int(v)), float(int(v))) for v in values]


def test_numpy_subclasses_take_the_sequence_reading():
    # A masked element reads as NaN item by item (with a warning); its buffer holds the value underneath.
    masked = np.ma.array([5.0, 1.0, 2.0], mask=[True, False, False], dtype=np.float32)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        assert q.data_range(masked) == (1.0, 2.0)

    class Doubled(np.ndarray):
        def __iter__(self):
            return (2 * float(v) for v in np.asarray(self))

        def __getitem__(self, i):
            return 2 * np.asarray(self)[i]

    assert q.data_range(np.array([1, 3], dtype=np.int32).view(Doubled)) == (2.0, 6.0)


def test_a_scan_sees_the_values_as_they_were_when_converted():
    """Scans read NumPy arrays in place; an argument converted later that runs Python code must not change
    what an earlier argument gave."""
    xs = np.array([1.0, 2.0])

    class Meddling:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i >= 2:
                raise IndexError(i)
            xs[0] = 100.0
            return 5.0

    assert q.paired_range(xs, Meddling()) == ((1.0, 2.0), (5.0, 5.0))
    xs[0] = 1.0
    assert q.offset_range(xs, Meddling(), two_sided=False) == (6.0, 7.0)

    values, offsets = np.array([1.0, 2.0]), np.array([0.0, 0.0])

    def meddle(_self):
        values[0] = -50.0
        return True

    posing_as_numpy_bool = type("numpy.bool", (), {"__bool__": meddle})()
    assert q.offset_range(values, offsets, posing_as_numpy_bool) == (1.0, 2.0)



@pytest.mark.parametrize(
    "earlier, module, name",
    [(lambda: array.array("d", [1.0, 2.0]), "numpy", "ndarray"), (lambda: np.array([1.0, 2.0]), "array", "array")],
    ids=["posing-as-numpy", "posing-as-array"],
)
def test_a_class_posing_as_an_array_type_is_read_like_any_other_object(monkeypatch, earlier, module, name):
    """Arrays read in place are recognised by their type object, not by name: a class written in Python that
    takes the name of an array type and is registered under it in sys.modules is read like any other object,
    after the arguments before it have been copied, so the Python code of its buffer changes nothing that
    they gave (a scan of the earlier array in place would see the new value, or memory freed by the resize)."""
    xs = earlier()

    class Posing:
        def __buffer__(self, flags):
            xs[0] = 100.0
            if isinstance(xs, np.ndarray):
                xs.resize(1 << 16, refcheck=False)
            return memoryview(array.array("d", [5.0, 6.0]))

    Posing.__name__ = f"{module}.{name}"
    posing_module = types.ModuleType(module)
    setattr(posing_module, name, Posing)
    monkeypatch.setitem(sys.modules, module, posing_module)
    assert q.paired_range(xs, Posing()) == ((1.0, 2.0), (5.0, 6.0))


def test_arrays_are_recognised_without_importing_numpy():
    code = """
import array, sys
import _quenlark_core as q
assert q.paired_range(array.array("d", [1.0, 2.0]), memoryview(b"\\x03\\x04")) == ((1.0, 2.0), (3.0, 4.0))
assert q.data_range([1.0, 5.0]) == (1.0, 5.0)
print("numpy" in sys.modules)
"""
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.split() == ["False"]

@pytest.mark.parametrize(
    "pixels",
    [
        np.arange(64, dtype=np.uint8),
        np.arange(128, dtype=np.uint8)[::2],
        np.arange(64, dtype=np.uint8)[::-1].copy()[::-1],
        memoryview(bytes(range(64))),
        memoryview(bytes(range(128)))[::2],
        array.array("B", range(64)),
    ],
    ids=["numpy", "numpy-strided", "numpy-reversed", "memoryview", "memoryview-strided", "array"],
)
def test_image_bytes_from_buffers(pixels):
    expected = bytes(int(v) for v in pixels)

    def png(rgba):
        s = q.Scene(8, 8)
        s.add_image(rgba, 4, 4, 0, 0, 8, 8, flip_y=True)
        return s.to_png(72.0)

    assert png(pixels) == png(expected)
    assert png(pixels) == png(SequenceOnly(pixels))


@pytest.mark.parametrize(
    "pixels",
    [
        np.array([1, -2, 3], dtype=np.int8),
        np.array([1, 256, 3], dtype=np.uint16),
        np.array([1, 2, 3], dtype=np.uint16),
        np.array([1, 2, 3], dtype=np.float32),
        np.array([True, False]),
        np.zeros((2, 4), dtype=np.uint8),
        memoryview(b"abcd").cast("c"),
        memoryview(np.array([1, 2], dtype=OTHER + "u2")),
    ],
    ids=["int8", "uint16-out-of-range", "uint16", "float32", "bool", "2d", "chars", "swapped-u2"],
)
def test_image_bytes_of_other_buffers_read_as_their_items(pixels):
    def outcome_of(rgba):
        s = q.Scene(8, 8)
        return outcome(lambda: (s.add_image(rgba, 1, 1, 0, 0, 8, 8), s.to_png(72.0))[1])

    assert outcome_of(pixels) == outcome_of(SequenceOnly(pixels))
