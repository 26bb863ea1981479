"""The Scene class: argument conversion of the basic drawing calls and the borrow discipline."""
import numpy as np
import pytest

import _quenlark_core as q

STR_REFUSAL = "a str cannot be taken as a list"


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        (dict(points="ab"), TypeError, f"argument 'points': {STR_REFUSAL}"),
        (dict(points=5), TypeError, "argument 'points': 'int' object is not an instance of 'Sequence'"),
        (dict(points=[[1, 2]]), TypeError, "argument 'points': 'list' object is not an instance of 'tuple'"),
        (dict(points=[None]), TypeError, "argument 'points': 'None' is not an instance of 'tuple'"),
        (dict(points=[(1, 2, 3)]), ValueError, "expected tuple of length 2, but got tuple of length 3"),
        (dict(points=[("a", 2)]), TypeError, "argument 'points': must be real number, not str"),
        (dict(points=[], stroke_color=[0, 0, 0, 0]), TypeError,
         "argument 'stroke_color': 'list' object is not an instance of 'tuple'"),
        (dict(points=[], stroke_color=(256, 0, 0, 0)), OverflowError,
         "out of range integral type conversion attempted"),
        (dict(points=[], fill_color=(-1, 0, 0, 0)), OverflowError, "out of range integral type conversion attempted"),
        (dict(points=[], fill_color=(0, 0, 0)), ValueError, "expected tuple of length 4, but got tuple of length 3"),
        (dict(points=[], fill_color=(0.5, 0, 0, 0)), TypeError,
         "argument 'fill_color': 'float' object cannot be interpreted as an integer"),
        (dict(points=[], close=1), TypeError, "argument 'close': 'int' object is not an instance of 'bool'"),
        (dict(points=[], cap=None), TypeError, "argument 'cap': 'None' is not an instance of 'str'"),
        (dict(points=[], cap=b"round"), TypeError, "argument 'cap': 'bytes' object is not an instance of 'str'"),
        (dict(points=[], dash="12"), TypeError, f"argument 'dash': {STR_REFUSAL}"),
        (dict(points=[], stroke_width="1"), TypeError, "argument 'stroke_width': must be real number, not str"),
    ],
)
def test_add_path_conversion_errors(kwargs, exc, message):
    s = q.Scene(10, 10)
    with pytest.raises(exc) as info:
        s.add_path(**kwargs)
    assert type(info.value) is exc
    assert str(info.value) == message


def test_conversion_accepts_numbers_and_numpy_scalars():
    class Index:
        def __index__(self):
            return 7

    class Floaty:
        def __float__(self):
            return 2.5

    s = q.Scene(10, 10)
    s.add_path([(Floaty(), 1)], stroke_color=(Index(), np.uint8(3), 0, 255), stroke_width=Index(),
               close=np.bool_(True), dash=(1, np.float64(2.0)))
    s.add_path(((0, 0), (1, 1)))  # a tuple of tuples is a sequence


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        (dict(width=-1), OverflowError, "out of range integral type conversion attempted"),
        (dict(width=2**32), OverflowError, "out of range integral type conversion attempted"),
        (dict(width=2**64), OverflowError, "Python int too large to convert to C long"),
        (dict(width=1.0), TypeError, "argument 'width': 'float' object cannot be interpreted as an integer"),
        (dict(rgba="abcd"), TypeError, f"argument 'rgba': {STR_REFUSAL}"),
        (dict(rgba=[0, 300]), OverflowError, "out of range integral type conversion attempted"),
        (dict(flip_x=0), TypeError, "argument 'flip_x': 'int' object is not an instance of 'bool'"),
    ],
)
def test_add_image_conversion_errors(kwargs, exc, message):
    args = dict(rgba=b"\0" * 4, width=1, height=1, x=0, y=0, w=1, h=1)
    args.update(kwargs)
    with pytest.raises(exc) as info:
        q.Scene(10, 10).add_image(**args)
    assert str(info.value) == message


@pytest.mark.parametrize("rgba", [b"\1\2\3\4" * 4, bytearray(b"\1\2\3\4" * 4), [1, 2, 3, 4] * 4, b"\0" * 15])
def test_add_image_accepts_byte_lists(rgba):
    q.Scene(10, 10).add_image(rgba, 2, 2, 0, 0, -2, 2, flip_x=True, flip_y=True)


@pytest.mark.parametrize(
    "kwargs, exc, message",
    [
        (dict(clip=(0, 0, 1)), ValueError, "expected tuple of length 4, but got tuple of length 3"),
        (dict(clip=[0, 0, 1, 1]), TypeError, "argument 'clip': 'list' object is not an instance of 'tuple'"),
        (dict(clip_circle=(0, 0)), ValueError, "expected tuple of length 3, but got tuple of length 2"),
        (dict(opacity="x"), TypeError, "argument 'opacity': must be real number, not str"),
    ],
)
def test_begin_group_conversion_errors(kwargs, exc, message):
    s = q.Scene(10, 10)
    with pytest.raises(exc) as info:
        s.begin_group(1, 0, 0, 1, 0, 0, **kwargs)
    assert str(info.value) == message


def test_errors_leave_the_scene_usable():
    s = q.Scene(10, 10)
    with pytest.raises(TypeError):
        s.add_path("x")
    s.add_path([(0, 0)])  # the borrow was released


def test_drawing_inside_argument_conversion_meets_the_borrow():
    s = q.Scene(10, 10)

    class Sneaky:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i == 0:
                s.add_path([(0, 0)])
                return (0.0, 0.0)
            raise IndexError

    with pytest.raises(RuntimeError) as info:
        s.add_path(Sneaky())
    assert str(info.value) == "Already borrowed"
    s.add_path([(0, 0)])


def test_measurement_during_drawing_meets_the_exclusive_borrow():
    s = q.Scene(10, 10)
    shared = [name for name in ("to_png", "measure_text", "missing_glyphs") if hasattr(q.Scene, name)]
    if not shared:
        pytest.skip("no shared-borrow method built")

    class Sneaky:
        def __float__(self):
            getattr(s, shared[0])() if shared[0] == "to_png" else getattr(s, shared[0])("x")
            return 1.0

    with pytest.raises(RuntimeError) as info:
        s.add_path([(Sneaky(), 0.0)])
    assert str(info.value) == "Already mutably borrowed"


def test_scene_dimensions_are_not_validated():
    for w, h in [(0, 0), (-5, 3), (float("nan"), float("inf"))]:
        q.Scene(w, h)
    with pytest.raises(TypeError) as info:
        q.Scene("1", 2)
    assert str(info.value) == "argument 'width': must be real number, not str"


def test_huge_lying_sequence_length_does_not_exhaust_memory():
    class Liar:
        def __len__(self):
            return 2**62

        def __getitem__(self, i):
            if i < 2:
                return (float(i), 0.0)
            raise IndexError

    q.Scene(1, 1).add_path(Liar())


def test_group_nesting_is_bounded_and_the_deepest_nest_still_renders():
    # Every walk of the tree recurses once per level: nesting without a bound would overflow the stack.
    s = q.Scene(20, 20)
    depth = 0
    with pytest.raises(ValueError) as info:
        while depth < 100_000:
            s.begin_group(1, 0, 0, 1, 0, 0)
            depth += 1
    assert str(info.value) == f"too many nested groups: at most {depth} may be open at once"
    assert depth == 1024
    s.add_path([(0, 0), (20, 0), (20, 20)], fill_color=(255, 0, 0, 255))
    for _ in range(depth):
        s.end_group()
    if hasattr(q.Scene, "to_png"):
        from io import BytesIO

        from PIL import Image

        png = Image.open(BytesIO(s.to_png())).convert("RGBA")
        assert png.getpixel((png.width - 2, 1)) == (255, 0, 0, 255)
    if hasattr(q.Scene, "to_svg"):
        import xml.etree.ElementTree as ET

        svg = s.to_svg()
        ET.fromstring(svg if isinstance(svg, (bytes, str)) else bytes(svg))
    if hasattr(q.Scene, "to_pdf"):
        assert bytes(s.to_pdf()).startswith(b"%PDF")
