"""String arguments that cannot be encoded as UTF-8 (a lone surrogate) are refused with a ValueError that
names the argument, in every function and method that takes a string."""
import pytest

import _quenlark_core as q

BAD = "a\ud800b"
MESSAGE = "'utf-8' codec can't encode character '\\ud800' in position 1: surrogates not allowed"

XFORM = dict(ax=1.0, bx=0.0, ay=1.0, by=0.0)
BAND = dict(seq=[0.0, 1.0], lo=[0.0, 0.0], hi=[1.0, 1.0], fill_color=(0, 0, 0, 255), **XFORM)
LINE = dict(xs=[0.0, 1.0], ys=[0.0, 1.0], stroke_color=(0, 0, 0, 255), **XFORM)
MARKERS = dict(xs=[0.0], ys=[0.0], marker="o", diameter=3.0, fill_color=(0, 0, 0, 255), **XFORM)
COLORED = dict(xs=[0.0], ys=[0.0], marker="o", diameter=3.0, colors=[(0, 0, 0, 255)], **XFORM)
IMAGE = dict(values=[0.5], width=1, height=1, vmin=0.0, vmax=1.0, lut=bytes(1024), origin_upper=True,
             x=0.0, y=0.0, w=1.0, h=1.0)

# callable name: (valid keyword arguments, the string parameters)
CALLS = {
    "simulate_cvd": (dict(rgb=(10, 20, 30), kind="protanopia"), ["kind"]),
    "cvd_safety_ratio": (dict(table=[(0, 0, 0), (255, 255, 255)], kind="protanopia"), ["kind"]),
    "colormap_table": (dict(name="viridis"), ["name"]),
    "list_colormaps": (dict(category="sequential"), ["category"]),
    "categorical_palette": (dict(name="tab10"), ["name"]),
    "colormap_table_from_stops": (dict(stops=[(0.0, (0, 0, 0)), (1.0, (255, 255, 255))], space="oklab"),
                                  ["space"]),
    "map_colors": (dict(values=[0.5], lut=bytes(1024), vmin=0.0, vmax=1.0, norm="linear"), ["norm"]),
    "set_mathtext_fontset": (dict(name="sans"), ["name"]),
    "Scene.add_path": (dict(points=[(0.0, 0.0), (1.0, 1.0)]), ["cap", "join", "fill_rule"]),
    "Scene.add_band_xform": (BAND, ["x_scale", "y_scale"]),
    "Scene.add_line_xform": (LINE, ["cap", "join", "x_scale", "y_scale"]),
    "Scene.add_markers_xform": (MARKERS, ["marker", "x_scale", "y_scale"]),
    "Scene.add_markers_xform_colored": (COLORED, ["marker", "x_scale", "y_scale"]),
    "Scene.add_colormapped_image": (IMAGE, ["norm"]),
    "Scene.add_text": (dict(x=1.0, y=1.0, text="x", size=12.0), ["text", "font"]),
    "Scene.add_math": (dict(x=1.0, y=1.0, text="$x$", size=12.0), ["text", "font"]),
    "Scene.measure_math": (dict(text="$x$", size=12.0), ["text", "font"]),
    "Scene.missing_glyphs": (dict(text="x"), ["text", "font"]),
    "Scene.math_unknown_commands": (dict(text="$x$", size=12.0), ["text", "font"]),
    "Scene.measure_text": (dict(text="x", size=12.0), ["text", "font"]),
    "Scene.font_vmetrics": (dict(size=12.0), ["font"]),
    "Scene.text_decorations": (dict(size=12.0), ["font"]),
    "Scene.to_pdf": (dict(title="t", alt="a"), ["title", "alt"]),
}
CASES = [(name, param) for name, (_, params) in CALLS.items() for param in params]


def bound(name, scene):
    owner, _, attr = name.rpartition(".")
    return getattr(scene if owner == "Scene" else q, attr)


@pytest.mark.parametrize("name, param", CASES, ids=[f"{n}-{p}" for n, p in CASES])
def test_unencodable_string_names_its_argument(name, param):
    kwargs, _ = CALLS[name]
    scene = q.Scene(10, 10)
    call = bound(name, scene)
    with pytest.raises(ValueError) as info:
        call(**dict(kwargs, **{param: BAD}))
    assert type(info.value) is ValueError
    assert str(info.value) == f"argument '{param}': {MESSAGE}"
    assert isinstance(info.value.__cause__, UnicodeEncodeError)
    # The same call with an encodable string works, on the same scene: the borrow was given back.
    call(**kwargs)


def test_string_list_item_names_the_list():
    before = q.get_sans_serif()
    with pytest.raises(ValueError) as info:
        q.set_sans_serif(["DejaVu Sans", BAD])
    assert str(info.value) == f"argument 'families': {MESSAGE}"
    assert q.get_sans_serif() == before


def test_str_subclass_and_position():
    class Text(str):
        pass

    with pytest.raises(ValueError) as info:
        q.Scene(10, 10).measure_text(Text("abc\udfff"), 12)
    assert str(info.value) == ("argument 'text': 'utf-8' codec can't encode character '\\udfff' in position 3: "
                               "surrogates not allowed")


def test_encodable_text_beyond_the_basic_plane_is_accepted():
    # Astral characters given as a proper code point (not as a surrogate pair) encode fine.
    assert q.Scene(10, 10).measure_text("a\U0001F600", 12) > 0
