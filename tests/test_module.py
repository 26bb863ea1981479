"""Module start-up: registration order, names, text signatures and CPython's binding messages."""
import importlib.util
import inspect
import os
import subprocess
import sys
from pathlib import Path

import pytest

import _quenlark_core as q

CLASSES = ["Scene", "Rect", "AxesLayout", "Layout"]
FUNCTIONS = [
    "nice_ticks", "cube_screen_bbox", "project3d", "solve_layout", "data_range", "positive_range",
    "paired_range", "offset_range", "histogram", "map_colors", "scenes_to_gif", "scenes_to_apng",
    "set_sans_serif", "get_sans_serif", "set_mathtext_fontset", "get_mathtext_fontset", "resolved_font_name",
    "resolved_font_variants", "body_font_bytes", "contour_lines", "contourf_image", "hist2d", "gaussian_kde",
    "hexbin", "colormap_table", "colormap_table_from_stops", "categorical_palette", "list_colormaps",
    "list_palettes", "colormap_rgba_lut", "srgb_to_oklab", "oklab_to_srgb", "srgb_to_oklch", "oklch_to_srgb",
    "srgb_to_lab", "lab_to_srgb", "srgb_to_xyz", "xyz_to_srgb", "srgb_to_linear", "linear_to_srgb",
    "srgb_to_cam16ucs", "cam16ucs_to_srgb", "cam16ucs_distance", "simulate_cvd", "cvd_safety_ratio",
    "perceptual_uniformity",
]
METHODS = [
    "add_path", "add_band_xform", "add_line_xform", "add_markers_xform", "add_markers_xform_colored",
    "add_colormapped_image", "add_text", "add_math", "measure_math", "missing_glyphs", "math_unknown_commands",
    "add_image", "begin_group", "end_group", "measure_text", "font_vmetrics", "text_decorations", "to_pdf",
    "to_svg", "to_png",
]


def test_all_lists_classes_then_functions_in_registration_order():
    present = [f for f in FUNCTIONS if hasattr(q, f)]
    assert q.__all__ == CLASSES + present
    assert len(q.__all__) == len(set(q.__all__))


def test_module_has_nothing_but_classes_functions_and_all():
    public = {n for n in dir(q) if not n.startswith("__")}
    assert public == set(q.__all__)


def fresh_module():
    spec = importlib.util.find_spec("_quenlark_core")
    return spec, importlib.util.module_from_spec(spec)


def test_executing_the_module_again_reuses_the_classes():
    spec, m = fresh_module()
    assert m is not q
    spec.loader.exec_module(m)
    assert m.__all__ == q.__all__
    assert m.Scene is q.Scene


@pytest.mark.parametrize(
    "value, message",
    [
        (None, "'None' is not an instance of 'list'"),
        ((), "'tuple' object is not an instance of 'list'"),
        ("Scene", "'str' object is not an instance of 'list'"),
    ],
)
def test_start_up_refuses_an_all_that_is_not_a_list(value, message):
    spec, m = fresh_module()
    m.__all__ = value
    with pytest.raises(TypeError) as info:
        spec.loader.exec_module(m)
    assert str(info.value) == message


def test_scene_methods_follow_the_method_table_order():
    defined = [m for m in vars(q.Scene) if m in METHODS]
    assert defined == [m for m in METHODS if m in defined]
    assert {"add_path", "add_image", "begin_group", "end_group"} <= set(defined)


def test_module_names():
    assert q.Scene.__module__ == "builtins"
    for cls in CLASSES:
        assert getattr(q, cls).__module__ == "builtins"
    for name in FUNCTIONS:
        if hasattr(q, name):
            assert getattr(q, name).__module__ == "_quenlark_core"
    assert q.__doc__ == ""


def test_signatures_are_inspectable():
    sig = inspect.signature(q.Scene.add_path)
    assert str(sig) == (
        "(self, /, points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, dash=None, "
        "cap='butt', join='round', fill_rule='nonzero')"
    )
    assert str(inspect.signature(q.Scene.end_group)) == "(self, /)"
    assert str(inspect.signature(q.Scene)) == "(width, height)"
    for name in q.__all__[4:]:
        inspect.signature(getattr(q, name))  # every function exposes one
    for name in METHODS:
        if hasattr(q.Scene, name):
            assert q.Scene.__dict__[name].__text_signature__.startswith("($self")


@pytest.mark.parametrize(
    "method, params",
    [
        ("add_path", 'points, stroke_color=None, stroke_width=1.0, fill_color=None, close=False, dash=None, '
                     'cap="butt", join="round", fill_rule="nonzero"'),
        ("add_image", "rgba, width, height, x, y, w, h, flip_x=False, flip_y=False"),
        ("begin_group", "a, b, c, d, e, f, clip=None, opacity=1.0, clip_circle=None"),
        ("end_group", ""),
        ("add_band_xform", 'seq, lo, hi, ax, bx, ay, by, fill_color, swap_axes=False, x_scale="linear", '
                           'y_scale="linear"'),
        ("add_line_xform", 'xs, ys, ax, bx, ay, by, stroke_color, stroke_width=1.0, dash=None, cap="round", '
                           'join="round", simplify=True, simplify_threshold=0.1, x_scale="linear", '
                           'y_scale="linear"'),
        ("add_markers_xform", 'xs, ys, ax, bx, ay, by, marker, diameter, fill_color, edge_color=None, '
                              'edge_width=1.0, x_scale="linear", y_scale="linear"'),
        ("add_markers_xform_colored", 'xs, ys, ax, bx, ay, by, marker, diameter, colors, edge_color=None, '
                                      'edge_width=1.0, x_scale="linear", y_scale="linear"'),
        ("add_colormapped_image", 'values, width, height, vmin, vmax, lut, origin_upper, x, y, w, h, '
                                  'norm="linear", flip_x=False'),
    ],
)
def test_drawing_call_text_signatures(method, params):
    receiver = "$self, " + params if params else "$self"
    assert q.Scene.__dict__[method].__text_signature__ == f"({receiver})"


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s: s.add_path(), "Scene.add_path() missing 1 required positional argument: 'points'"),
        (lambda s: s.add_image(b""), "Scene.add_image() missing 6 required positional arguments: "
                                     "'width', 'height', 'x', 'y', 'w', and 'h'"),
        (lambda s: s.begin_group(1, 2, 3, 4, 5), "Scene.begin_group() missing 1 required positional argument: 'f'"),
        (lambda s: s.add_path([], None, 1.0, None, False, None, "butt", "round", "nonzero", 1),
         "Scene.add_path() takes from 1 to 9 positional arguments but 10 were given"),
        (lambda s: s.add_path([], colour=1), "Scene.add_path() got an unexpected keyword argument 'colour'"),
        # a keyword that cannot be encoded names no parameter either (CPython's wording keeps the surrogate)
        (lambda s: s.add_path([], **{"\ud800": 1}), "Scene.add_path() got an unexpected keyword argument '\ud800'"),
        (lambda s: s.add_path([], points=[]), "Scene.add_path() got multiple values for argument 'points'"),
        (lambda s: s.end_group(1), "Scene.end_group() takes no arguments (1 given)"),
        (lambda s: q.Scene(1, width=2), "Scene() got multiple values for argument 'width'"),
        (lambda s: q.Scene(1, 2, 3), "Scene() takes 2 positional arguments but 3 were given"),
        (lambda s: q.Scene(), "Scene() missing 2 required positional arguments: 'width' and 'height'"),
    ],
)
def test_binding_messages(call, message):
    scene = q.Scene(10, 10)
    with pytest.raises(TypeError) as info:
        call(scene)
    assert str(info.value) == message


def test_noargs_function_refuses_arguments():
    if not hasattr(q, "get_sans_serif"):
        pytest.skip("font functions not built")
    with pytest.raises(TypeError):
        q.get_sans_serif(1)


def test_keywords_for_every_parameter():
    s = q.Scene(width=640, height=480)
    s.add_path(points=[(0, 0)], stroke_color=(0, 0, 0, 255), stroke_width=2, fill_rule="evenodd")
    s.begin_group(a=1, b=0, c=0, d=1, e=0, f=0, opacity=0.5)
    s.end_group()


def test_receiver_must_be_a_scene():
    for call in (lambda: q.Scene.add_path(object(), []), lambda: q.Scene.end_group(None)):
        with pytest.raises(TypeError):
            call()


def test_scene_subclass_is_accepted():
    class MyScene(q.Scene):
        pass

    s = MyScene(1, 2)
    s.add_path([(0, 0)])
    s.end_group()


def test_result_classes_cannot_be_created():
    for cls in ("Rect", "AxesLayout", "Layout"):
        with pytest.raises(TypeError):
            getattr(q, cls)()


SANITIZER_BUILD = Path(__file__).resolve().parent.parent / "build" / "asan" / "python"
MODULE_FILE = "import _quenlark_core; print(_quenlark_core.__file__)"


@pytest.mark.skipif(not os.environ.get("QUENLARK_TEST_ASAN"), reason="only for the sanitizer run")
@pytest.mark.parametrize("where", ["this process", "a child started in another folder"])
def test_sanitizer_run_imports_the_sanitizer_build(where, tmp_path):
    # The gallery starts Python in a temporary folder: a relative module path would silently fall back to
    # the release build installed in the environment (or find no module at all in a fresh clone).
    if where == "this process":
        path = q.__file__
    else:
        proc = subprocess.run([sys.executable, "-c", MODULE_FILE], capture_output=True, text=True, cwd=tmp_path,
                              timeout=120)
        assert proc.returncode == 0, proc.stderr
        path = proc.stdout.strip()
    assert Path(path).resolve().parent == SANITIZER_BUILD.resolve()
