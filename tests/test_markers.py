"""Marker fast paths: argument conversion, the one-copy array path and non-finite data."""
import numpy as np
import pytest

import _quenlark_core as q
from buffer_only import BufferOnly
from raises_exactly import raises_exactly

STR_REFUSAL = "a str cannot be taken as a list"
RED = (255, 0, 0, 255)


def markers(s, xs, ys, marker="o", **kw):
    s.add_markers_xform(xs, ys, 1.0, 0.0, 1.0, 0.0, marker, 6.0, RED, **kw)


def colored(s, xs, ys, colors, marker="o", **kw):
    s.add_markers_xform_colored(xs, ys, 1.0, 0.0, 1.0, 0.0, marker, 6.0, colors, **kw)


def test_million_point_arrays_go_through_the_buffer_path():
    rng = np.random.default_rng(1)
    xs, ys = rng.random(1_000_000), rng.random(1_000_000)
    s = q.Scene(640, 480)
    markers(s, BufferOnly(xs), BufferOnly(ys), x_scale="log", y_scale="symlog:0.1")
    colored(s, BufferOnly(xs[:1000]), BufferOnly(ys[:1000]), [RED] * 1000)


@pytest.mark.parametrize("marker", ["o", "+", "x", "s", "D", "^", "v", "", "plus", "+ "])
@pytest.mark.parametrize("diameter", [0.0, 6.0, 2100.0, float("inf"), float("nan"), -3.0, 1e300])
def test_every_marker_and_diameter_is_accepted(marker, diameter):
    s = q.Scene(10, 10)
    s.add_markers_xform([1.0, float("nan")], [1.0, 2.0], 1, 0, 1, 0, marker, diameter, RED, edge_color=RED,
                        edge_width=float("nan"))
    s.add_markers_xform_colored([1.0], [1.0], 1, 0, 1, 0, marker, diameter, [RED])


@pytest.mark.parametrize(
    "xs, ys, colors",
    [
        ([float("nan"), 1.0, 2.0], [0.0, 1.0, 2.0], [RED, (0, 0, 255, 255)]),
        ([float("inf")] * 3, [1.0] * 3, [RED] * 3),
        ([], [], []),
        ([1.0, 2.0], [1.0, 2.0], []),
    ],
)
def test_non_finite_points_and_unequal_lengths_never_raise(xs, ys, colors):
    s = q.Scene(10, 10)
    markers(s, xs, ys)
    colored(s, xs, ys, colors)
    colored(s, np.array(xs, dtype=float), np.array(ys, dtype=float), colors, marker="+", edge_color=RED)


@pytest.mark.parametrize(
    "call, exc, message",
    [
        (lambda s: s.add_markers_xform([1.0], [1.0], 1, 0, 1, 0, "o", 6.0, None), TypeError,
         "argument 'fill_color': 'None' is not an instance of 'tuple'"),
        (lambda s: s.add_markers_xform([1.0], [1.0], 1, 0, 1, 0, None, 6.0, RED), TypeError,
         "argument 'marker': 'None' is not an instance of 'str'"),
        (lambda s: markers(s, "ab", [1.0]), TypeError, f"argument 'xs': {STR_REFUSAL}"),
        (lambda s: markers(s, [1.0], [1.0], edge_color=[0, 0, 0, 0]), TypeError,
         "argument 'edge_color': 'list' object is not an instance of 'tuple'"),
        (lambda s: markers(s, [1.0], [1.0], edge_width="1"), TypeError,
         "argument 'edge_width': must be real number, not str"),
        (lambda s: colored(s, [1.0], [1.0], RED), TypeError,
         "argument 'colors': 'int' object is not an instance of 'tuple'"),
        (lambda s: colored(s, [1.0], [1.0], "red"), TypeError, f"argument 'colors': {STR_REFUSAL}"),
        (lambda s: colored(s, [1.0], [1.0], [(0, 0, 0)]), ValueError,
         "expected tuple of length 4, but got tuple of length 3"),
        (lambda s: colored(s, [1.0], [1.0], [(0, 0, 0, 300)]), OverflowError,
         "out of range integral type conversion attempted"),
    ],
)
def test_conversion_errors(call, exc, message):
    s = q.Scene(10, 10)
    raises_exactly(exc, message, call, s)
    markers(s, [1.0], [1.0])  # the borrow was released


def test_drawing_while_colours_are_converted_meets_the_borrow():
    s = q.Scene(10, 10)

    class Sneaky:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i == 0:
                markers(s, [1.0], [1.0])
                return RED
            raise IndexError

    with pytest.raises(RuntimeError) as info:
        colored(s, [1.0], [1.0], Sneaky())
    assert str(info.value) == "Already borrowed"
    colored(s, [1.0], [1.0], [RED])
