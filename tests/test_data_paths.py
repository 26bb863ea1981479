"""Line and band fast paths: argument conversion, the one-copy array path and non-finite data."""
import hashlib
import os
import subprocess
import sys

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


# --- work on the worker pool: the scene does not depend on the thread count ---------------------------------

def edge_field(spread, n):
    """Values that probe the colour rule (NaNs, infinities, signed zeros, subnormals, extremes, values beside the
    domain edges of the norms) among a spread over and beyond a norm's range."""
    special = [np.nan, -np.nan, np.inf, -np.inf, 0.0, -0.0, 5e-324, -5e-324, 1.7976931348623157e308, -1e-300, 1.0,
               100.0, 0.01, 1e-12]
    return np.resize(np.concatenate([special, spread]), n)


def large_series(n):
    """A series over many windows of points, with non-finite values and values outside the log domain."""
    i = np.arange(n)
    xs = 1e-3 + i * (10.0 / n)
    ys = 0.5 + 0.45 * np.sin(i * 0.0137) + 0.01 * np.sin(i)
    xs[i % 9973 == 5] = np.nan
    xs[i % 6007 == 1] = 0.0
    ys[i % 7919 == 3] = -np.inf
    ys[i % 5003 == 2] = -0.25
    return xs, ys


def scene_of_images():
    s = q.Scene(400, 300)
    lut = bytes(b for i in range(256) for b in (i, 255 - i, (7 * i) % 256, 128 + i // 2))
    mappings = [("linear", -2.0, 3.0, np.linspace(-3.0, 4.0, 997)), ("log", 0.01, 100.0, np.logspace(-3, 3, 997)),
                ("symlog", -50.0, 50.0, np.linspace(-80.0, 80.0, 997)),
                ("logit", 0.001, 0.999, np.linspace(-0.1, 1.1, 997))]
    for k, (norm, vmin, vmax, spread) in enumerate(mappings):
        s.add_colormapped_image(edge_field(spread, 300 * 250), 300, 250, vmin, vmax, lut, k % 2 == 0, (k % 2) * 200,
                                (k // 2) * 150, 200, 150, norm=norm, flip_x=k in (1, 2))
    return s


def scene_of_data():
    s = q.Scene(400, 300)
    xs, ys = large_series(150_001)
    s.add_line_xform(xs, ys, 80.0, 250.0, -80.0, 150.0, (31, 119, 180, 255), x_scale="log", y_scale="logit")
    s.add_line_xform(xs, ys, 35.0, 20.0, -1000.0, 300.0, (200, 30, 30, 255), simplify=False, y_scale="symlog:0.1")
    s.add_markers_xform(ys[:120_000], xs[:120_000], 200.0, 300.0, -20.0, 250.0, "s", 2.0, (255, 127, 14, 180),
                        x_scale="log")
    colors = [(i % 256, 0, 255 - i % 256, 255) for i in range(100_000)]
    s.add_markers_xform_colored(xs, ys, 35.0, 20.0, 100.0, 150.0, "o", 1.5, colors, y_scale="log")
    return s


SCENES_ON_THE_POOL = {"images": scene_of_images, "data": scene_of_data}

THREADED_SCENE = """
import hashlib, sys
sys.path.insert(0, sys.argv[1])
from test_data_paths import SCENES_ON_THE_POOL
s = SCENES_ON_THE_POOL[sys.argv[2]]()
print(hashlib.sha256(s.to_png(150.0) + s.to_svg().encode()).hexdigest())
"""


@pytest.mark.parametrize("scene", list(SCENES_ON_THE_POOL))
def test_scenes_built_on_the_pool_do_not_depend_on_the_thread_count(scene):
    here = os.path.dirname(os.path.abspath(__file__))
    digests = set()
    for threads in ("1", "2", "8"):
        env = dict(os.environ, QUENLARK_NUM_THREADS=threads)
        proc = subprocess.run([sys.executable, "-c", THREADED_SCENE, here, scene], capture_output=True, text=True,
                              env=env, timeout=180)
        assert proc.returncode == 0, proc.stderr
        digests.add(proc.stdout.strip())
    s = SCENES_ON_THE_POOL[scene]()
    digests.add(hashlib.sha256(s.to_png(150.0) + s.to_svg().encode()).hexdigest())
    assert len(digests) == 1
