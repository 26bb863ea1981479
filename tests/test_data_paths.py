"""Line and band fast paths: argument conversion, the one-copy array path and non-finite data."""
import numpy as np
import pytest

import _quenlark_core as q
from buffer_only import BufferOnly
from raises_exactly import raises_exactly

STR_REFUSAL = "a str cannot be taken as a list"
BLACK = (0, 0, 0, 255)


def line(s, xs, ys, **kw):
    s.add_line_xform(xs, ys, 2.0, 1.0, -3.0, 100.0, BLACK, **kw)


def band(s, seq, lo, hi, **kw):
    s.add_band_xform(seq, lo, hi, 2.0, 1.0, -3.0, 100.0, BLACK, **kw)


def test_million_point_arrays_go_through_the_buffer_path():
    n = 1_000_000
    xs = np.linspace(0.0, 1.0, n)
    ys = np.sin(xs * 40.0)
    s = q.Scene(640, 480)
    line(s, BufferOnly(xs), BufferOnly(ys))
    line(s, BufferOnly(xs), BufferOnly(ys), simplify=False)
    band(s, BufferOnly(xs), BufferOnly(ys), BufferOnly(ys + 1.0))


@pytest.mark.parametrize(
    "values",
    [
        [0.0, float("nan"), 2.0, 3.0],
        [float("inf"), float("-inf"), float("nan")],
        np.array([0.0, -1.0, 1e308, -1e308]),
        [],
        [1.0],
    ],
    ids=["nan", "all-non-finite", "overflowing", "empty", "single"],
)
@pytest.mark.parametrize("scale", ["linear", "log", "logit", "symlog", "symlog:0.5", "symlog: 2", "Log"])
def test_non_finite_data_never_raises(values, scale):
    s = q.Scene(10, 10)
    line(s, values, values, x_scale=scale, y_scale=scale)
    band(s, values, values, values, x_scale=scale, y_scale=scale, swap_axes=True)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda s: line(s, "abc", [1.0]), TypeError, f"argument 'xs': {STR_REFUSAL}"),
        (lambda s: line(s, [1.0], 3.0), TypeError, "argument 'ys': 'float' object is not an instance of 'Sequence'"),
        (lambda s: line(s, [[1.0, 2.0]], [1.0]), TypeError, "argument 'xs': must be real number, not list"),
        (lambda s: s.add_line_xform([1.0], [1.0], 1, 0, 1, 0, None), TypeError,
         "argument 'stroke_color': 'None' is not an instance of 'tuple'"),
        (lambda s: line(s, [1.0], [1.0], dash="12"), TypeError, f"argument 'dash': {STR_REFUSAL}"),
        (lambda s: line(s, [1.0], [1.0], simplify=1), TypeError,
         "argument 'simplify': 'int' object is not an instance of 'bool'"),
        (lambda s: line(s, [1.0], [1.0], x_scale=None), TypeError,
         "argument 'x_scale': 'None' is not an instance of 'str'"),
        (lambda s: s.add_band_xform([1.0], [1.0], [1.0], 1, 0, 1, 0, None), TypeError,
         "argument 'fill_color': 'None' is not an instance of 'tuple'"),
        (lambda s: s.add_band_xform([1.0], [1.0], [1.0], 1, 0, 1, 0, (0, 0, 0, 256)), OverflowError,
         "out of range integral type conversion attempted"),
        (lambda s: band(s, [1.0], [1.0], "x"), TypeError, f"argument 'hi': {STR_REFUSAL}"),
        (lambda s: band(s, [1.0], [1.0], [1.0], swap_axes=0), TypeError,
         "argument 'swap_axes': 'int' object is not an instance of 'bool'"),
    ],
)
def test_conversion_errors(call, exc, message):
    s = q.Scene(10, 10)
    raises_exactly(exc, message, call, s)
    line(s, [0.0, 1.0], [0.0, 1.0])  # the borrow was released


def test_drawing_while_data_is_converted_meets_the_borrow():
    s = q.Scene(10, 10)

    class Sneaky:
        def __len__(self):
            return 2

        def __getitem__(self, i):
            if i < 2:
                s.add_path([(0, 0)])
                return 1.0
            raise IndexError

    for call in (lambda: line(s, Sneaky(), [1.0, 2.0]), lambda: band(s, [1.0, 2.0], [0.0, 0.0], Sneaky())):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == "Already borrowed"
    line(s, [0.0, 1.0], [0.0, 1.0])


def test_keywords_and_defaults_are_accepted():
    s = q.Scene(10, 10)
    s.add_line_xform(xs=[0.0, 1.0, 2.0], ys=[0.0, 1.0, 0.0], ax=1, bx=0, ay=1, by=0, stroke_color=BLACK,
                     stroke_width=0.5, dash=[2, 1], cap="square", join="miter", simplify=True,
                     simplify_threshold=0.0, x_scale="symlog:1e-3", y_scale="logit")
    s.add_band_xform(seq=[0.0, 1.0], lo=[0.0, 0.0], hi=[1.0, 1.0], ax=1, bx=0, ay=1, by=0, fill_color=BLACK,
                     swap_axes=True, x_scale="log", y_scale="linear")
