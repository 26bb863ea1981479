"""The type stub shipped with the module agrees with what the module reports about itself.

The stub sits beside the imported module (and, for mypy, as the stub-only package _quenlark_core-stubs).
Every public name of the module has an entry in the stub and the other way round; every function, method
and class constructor has the same parameter names, kinds and default texts as inspect.signature reports.
"""
from __future__ import annotations

import ast
import inspect
import math
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import _quenlark_core as q

STUB = pathlib.Path(q.__file__).with_name("_quenlark_core.pyi")
ASAN = bool(os.environ.get("QUENLARK_TEST_ASAN"))

KINDS = {
    "posonly": inspect.Parameter.POSITIONAL_ONLY,
    "args": inspect.Parameter.POSITIONAL_OR_KEYWORD,
    "vararg": inspect.Parameter.VAR_POSITIONAL,
    "kwonly": inspect.Parameter.KEYWORD_ONLY,
    "kwarg": inspect.Parameter.VAR_KEYWORD,
}


def stub_tree() -> ast.Module:
    return ast.parse(STUB.read_text(), filename=str(STUB))


def stub_params(fn: ast.FunctionDef) -> list[tuple[str, inspect._ParameterKind, str | None]]:
    """(name, kind, default source text or None) of each parameter of a stub function."""
    a = fn.args
    positional = [(p, KINDS["posonly"]) for p in a.posonlyargs] + [(p, KINDS["args"]) for p in a.args]
    defaults = [None] * (len(positional) - len(a.defaults)) + list(a.defaults)
    out = [(p.arg, kind, None if d is None else ast.unparse(d)) for (p, kind), d in zip(positional, defaults)]
    if a.vararg:
        out.append((a.vararg.arg, KINDS["vararg"], None))
    for p, d in zip(a.kwonlyargs, a.kw_defaults):
        out.append((p.arg, KINDS["kwonly"], None if d is None else ast.unparse(d)))
    if a.kwarg:
        out.append((a.kwarg.arg, KINDS["kwarg"], None))
    return out


def runtime_params(sig: inspect.Signature) -> list[tuple[str, inspect._ParameterKind, str | None]]:
    def text(default):
        if default is inspect.Parameter.empty:
            return None
        return "..." if default is Ellipsis else repr(default)

    return [(p.name, p.kind, text(p.default)) for p in sig.parameters.values()]


def stub_functions(body) -> dict[str, ast.FunctionDef]:
    return {n.name: n for n in body if isinstance(n, ast.FunctionDef)}


def stub_classes() -> dict[str, ast.ClassDef]:
    return {n.name: n for n in stub_tree().body if isinstance(n, ast.ClassDef)}


def is_property(fn: ast.FunctionDef) -> bool:
    return any(isinstance(d, ast.Name) and d.id == "property" for d in fn.decorator_list)


def public(names) -> set[str]:
    return {n for n in names if not n.startswith("_")}


def module_functions() -> list[str]:
    return sorted(n for n in public(dir(q)) if not inspect.isclass(getattr(q, n)))


def class_methods() -> list[tuple[str, str]]:
    return sorted(
        (c, m)
        for c in public(dir(q))
        if inspect.isclass(getattr(q, c))
        for m, v in vars(getattr(q, c)).items()
        if not m.startswith("_") and callable(v)
    )


def test_stub_is_shipped_beside_the_module():
    assert STUB.is_file(), f"no stub beside {q.__file__}"


def test_every_public_name_is_in_the_stub_and_nothing_else():
    tree = stub_tree()
    declared = public(stub_functions(tree.body)) | public(stub_classes())
    assert declared == public(dir(q))
    stub_all = next(n.value for n in tree.body if isinstance(n, ast.Assign) and n.targets[0].id == "__all__")
    assert sorted(ast.literal_eval(stub_all)) == sorted(q.__all__)


@pytest.mark.parametrize("name", module_functions())
def test_function_signature(name):
    fn = stub_functions(stub_tree().body)[name]
    assert stub_params(fn) == runtime_params(inspect.signature(getattr(q, name)))


@pytest.mark.parametrize("cls, method", class_methods(), ids=[f"{c}.{m}" for c, m in class_methods()])
def test_method_signature(cls, method):
    fn = stub_functions(stub_classes()[cls].body)[method]
    assert not is_property(fn)
    assert stub_params(fn) == runtime_params(inspect.signature(getattr(getattr(q, cls), method)))


@pytest.mark.parametrize("cls", sorted(n for n in public(dir(q)) if inspect.isclass(getattr(q, n))))
def test_class_members_and_constructor(cls):
    runtime = getattr(q, cls)
    members = stub_functions(stub_classes()[cls].body)
    # The constructor: __new__ without cls (or __init__ without self), or none at all, as inspect sees it.
    ctor = members.get("__new__") or members.get("__init__")
    params = stub_params(ctor)[1:] if ctor else []
    assert params == runtime_params(inspect.signature(runtime))
    # Attributes are read-only properties in the stub, plain methods are methods.
    attributes = {m for m, v in vars(runtime).items() if inspect.isgetsetdescriptor(v)}
    assert {m for m, fn in members.items() if is_property(fn)} == attributes
    methods = {m for m, v in vars(runtime).items() if not m.startswith("_") and callable(v)}
    assert public(m for m, fn in members.items() if not is_property(fn)) == methods


@pytest.mark.skipif(ASAN, reason="mypy is not run under the sanitizers")
def test_mypy_stubtest_agrees_with_the_module():
    # mypy's own comparison of a stub with the imported module, here through the installed stub package.
    proc = subprocess.run([sys.executable, "-m", "mypy.stubtest", "_quenlark_core"], capture_output=True, text=True)
    assert proc.returncode == 0, proc.stdout + proc.stderr


@pytest.mark.skipif(ASAN, reason="mypy is not run under the sanitizers")
def test_mypy_reads_the_installed_stub(tmp_path):
    program = tmp_path / "use.py"
    program.write_text(textwrap.dedent("""
        import numpy as np
        import _quenlark_core as q

        scene = q.Scene(200, 100)
        scene.add_line_xform(np.linspace(0, 1, 5), [0.0, 1.0, 0.5, 0.2, 0.9], 100, 50, -50, 80, (0, 0, 255, 255))
        reveal_type(scene.to_png(dpi=100))
        reveal_type(q.data_range(np.arange(3.0)))
        scene.add_text(1, 2, "x", 10, font=3)
    """))
    proc = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--strict", str(program)],
                          capture_output=True, text=True, cwd=tmp_path)
    lines = proc.stdout.splitlines()
    assert 'use.py:7: note: Revealed type is "builtins.bytes"' in lines or \
        'use.py:7: note: Revealed type is "bytes"' in lines, proc.stdout
    assert any('use.py:8: note: Revealed type is "tuple[' in line for line in lines), proc.stdout
    errors = [line for line in lines if ": error:" in line]
    assert len(errors) == 1 and errors[0].startswith("use.py:9:") and '"font"' in errors[0], proc.stdout


def run_mypy(program: pathlib.Path) -> subprocess.CompletedProcess[str]:
    # From the program's own folder, so that mypy reads the installed stub package, not the source tree.
    return subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--strict", str(program)],
                          capture_output=True, text=True, cwd=program.parent)


# A user's script that hands NumPy arrays (of several dtypes) and other buffers to every parameter that takes
# an array of numbers or bytes.
NUMPY_USER = textwrap.dedent("""
    import array

    import numpy as np
    import _quenlark_core as q

    x = np.linspace(0.0, 1.0, 50)
    y = np.sin(6 * x).astype(np.float32)
    lut = np.frombuffer(q.colormap_rgba_lut(q.colormap_table("cmo_thermal_r"), 0.5), np.uint8)
    scene = q.Scene(200, 150)
    scene.add_path([(10.0, 10.0), (190.0, 140.0)], stroke_color=(0, 0, 0, 255), dash=np.array([4.0, 2.0]),
                   cap="round", join="miter", fill_rule="evenodd")
    scene.add_image(np.zeros(16, np.uint8), 2, 2, 0, 0, 10, 10)
    scene.add_colormapped_image(np.arange(12, dtype=np.int32), 4, 3, 1, 11, lut, True, 20, 20, 40, 30,
                                norm="log")
    scene.add_line_xform(x, y, 180, 10, -60, 75, (31, 119, 180, 255), dash=array.array("f", [3, 1.5]),
                         x_scale="symlog:0.5")
    scene.add_band_xform(x, y - 0.1, y + 0.1, 180, 10, -60, 75, (31, 119, 180, 64))
    scene.add_markers_xform(x[::5], y[::5], 180, 10, -60, 75, "D", 6.0, (255, 127, 14, 255))
    colors = q.map_colors(y[:3], memoryview(bytes(lut)), -1.0, 1.0, "linear")
    scene.add_markers_xform_colored(x[:3], y[:3], 180, 10, -60, 75, "^", 6.0, colors)
    scene.add_text(10, 20, "Ag", 12, font="body-bold")
    scene.add_math(10, 40, "$x^2$", 12, font="body-italic")
    png: bytes = scene.to_png(dpi=72)

    values = np.random.default_rng(1).normal(size=200)
    q.data_range(values)
    q.positive_range(np.abs(values))
    q.paired_range(values, values[::-1])
    q.offset_range(values, np.ones(200, bool))
    q.histogram(values, 10)
    q.hist2d(values, values, 4, 4, -3, 3, -3, 3)
    q.hexbin(values, values, 5, -3, 3, -3, 3)
    q.gaussian_kde(values, np.linspace(-3, 3, 20), 0.5)
    grid = np.add.outer(np.arange(5.0), np.arange(6.0)).ravel()
    q.contour_lines(grid, 6, 5, np.array([2.0, 4.0]))
    q.contourf_image(grid, 6, 5, np.array([0.0, 4.0, 9.0]), np.full(8, 255, np.uint8), 2)
    q.project3d(values, values, values, 30, -60, -3, 6, -3, 6, -3, 6, 100, 100, 50, 50, 1.0)
    cell = (10.0, 10.0, 10.0, 10.0, 10.0, 10.0, 0.0, 0.0, 0.0)
    q.solve_layout(300, 200, 1, 2, [cell, cell], width_ratios=np.array([1.0, 2.0]),
                   height_ratios=array.array("d", [1.0]))
    q.cvd_safety_ratio(q.colormap_table("viridis"), "deuteranopia")
    q.perceptual_uniformity(q.colormap_table("cet_fire"))
    first: tuple[int, int, int] = q.categorical_palette("tab10")[0]
    q.simulate_cvd((10, 20, 30), "tritanopia")
""")


@pytest.mark.skipif(ASAN, reason="mypy is not run under the sanitizers")
def test_mypy_accepts_numpy_arrays_wherever_the_module_takes_arrays(tmp_path):
    program = tmp_path / "numpy_user.py"
    program.write_text(NUMPY_USER)
    proc = run_mypy(program)
    assert proc.returncode == 0, proc.stdout + proc.stderr
    # And the module takes them as the stub says.
    run = subprocess.run([sys.executable, str(program)], capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr


# Each line after the first two is a call with a name outside its set (line number: the name), but the last,
# whose scale name carries a threshold.
MISSPELT = textwrap.dedent("""\
    import _quenlark_core as q
    s = q.Scene(10, 10)
    s.add_path([(0.0, 0.0)], cap="rounded")
    s.add_path([(0.0, 0.0)], join="mitre")
    s.add_path([(0.0, 0.0)], fill_rule="even-odd")
    s.add_markers_xform([0.0], [0.0], 1, 0, 1, 0, "circle", 4.0, (0, 0, 0, 255))
    q.simulate_cvd((1, 2, 3), "deuteranope")
    q.set_mathtext_fontset("cm")
    q.colormap_table_from_stops([(0.0, (0, 0, 0))], "okLab")
    s.add_text(0, 0, "x", 10, font="Body")
    s.add_math(0, 0, "$x$", 10, font="math")
    q.list_colormaps("diverge")
    name = "viridis" if len(q.list_colormaps()) else "magma"
    q.colormap_rgba_lut(q.colormap_table(name + "_r"), 1.0)
    s.add_line_xform([0.0], [0.0], 1, 0, 1, 0, (0, 0, 0, 255), x_scale="symlog:2")
""")


@pytest.mark.skipif(ASAN, reason="mypy is not run under the sanitizers")
def test_mypy_rejects_names_outside_their_set(tmp_path):
    program = tmp_path / "misspelt.py"
    program.write_text(MISSPELT)
    proc = run_mypy(program)
    errors = {int(line.split(":")[1]) for line in proc.stdout.splitlines() if ": error:" in line}
    # Line 14: a table looked up by a name built at run time may be None.
    assert errors == set(range(3, 13)) | {14}, proc.stdout


def alias_values(name: str) -> set[str]:
    """The strings of the stub's Literal type alias `name`, through the aliases it joins."""
    aliases = {n.target.id: n.value for n in stub_tree().body
               if isinstance(n, ast.AnnAssign) and isinstance(n.target, ast.Name)}
    out: set[str] = set()

    def walk(node: ast.expr, in_literal: bool) -> None:
        if isinstance(node, ast.Constant) and in_literal:
            out.add(node.value)
        elif isinstance(node, ast.Subscript):
            walk(node.slice, in_literal or (isinstance(node.value, ast.Name) and node.value.id == "Literal"))
        elif isinstance(node, ast.Tuple):
            for item in node.elts:
                walk(item, in_literal)
        elif isinstance(node, ast.BinOp):
            walk(node.left, in_literal)
            walk(node.right, in_literal)
        elif isinstance(node, ast.Name) and node.id in aliases:
            walk(aliases[node.id], in_literal)

    walk(aliases[name], False)
    return out


def test_colormap_and_palette_names_are_those_of_the_registry():
    maps = q.list_colormaps()
    assert alias_values("_ColormapName") == set(maps) | {m + "_r" for m in maps}
    assert alias_values("_PaletteName") == set(q.list_palettes())


def drawn(draw) -> bytes:
    scene = q.Scene(40, 40)
    draw(scene)
    return scene.to_png(dpi=72)


def value_or_refusal(f):
    try:
        return f()
    except ValueError:
        return "ValueError"


def set_and_get_fontset(name):
    before = q.get_mathtext_fontset()
    try:
        q.set_mathtext_fontset(name)
        return q.get_mathtext_fontset()
    finally:
        q.set_mathtext_fontset(before)


# A five-pointed star drawn in one stroke: its centre is wound twice.
PENTAGRAM = [(20 + 18 * math.sin(k * 0.8 * math.pi), 20 - 18 * math.cos(k * 0.8 * math.pi)) for k in range(5)]
BLACK = (0, 0, 0, 255)
RAMP_LUT = bytes(range(256)) * 4
# (Literal alias of the stub, what the module makes of a name, the name an unknown one is read as; None: an
# unknown name gives what no name of the set gives).
NAME_SETS = [
    ("_Marker", lambda n: drawn(lambda s: s.add_markers_xform([0], [0], 1, 20, 1, 20, n, 24, BLACK, BLACK, 2)),
     "o"),
    ("_Cap", lambda n: drawn(lambda s: s.add_path([(10, 20), (30, 20)], BLACK, 8, cap=n)), "butt"),
    ("_Join", lambda n: drawn(lambda s: s.add_path([(8, 34), (20, 6), (32, 34)], BLACK, 6, join=n)), "round"),
    ("_FillRule", lambda n: drawn(lambda s: s.add_path(PENTAGRAM, fill_color=BLACK, close=True, fill_rule=n)),
     "nonzero"),
    ("_Scale", lambda n: (q.map_colors([0.05, 0.3, 0.7, 0.95], RAMP_LUT, 0.01, 0.99, n),
                          q.map_colors([-40, -2, 3, 40], RAMP_LUT, -50, 50, n)), "linear"),
    ("_ColorSpace", lambda n: q.colormap_table_from_stops([(0, (255, 0, 0)), (1, (0, 0, 255))], n), "oklab"),
    ("_FontSelector", lambda n: drawn(lambda s: s.add_text(2, 30, "Ag", 24, font=n)), "body"),
    ("_BodyFontSelector", lambda n: drawn(lambda s: s.add_math(2, 30, "Ag", 24, font=n)), "body"),
    ("_ColormapCategory", lambda n: tuple(q.list_colormaps(n)), None),
    ("_CvdKind", lambda n: value_or_refusal(lambda: q.simulate_cvd((200, 100, 50), n)), None),
    ("_MathFontSet", lambda n: value_or_refusal(lambda: set_and_get_fontset(n)), None),
]


@pytest.mark.parametrize("alias, outcome, default", NAME_SETS, ids=[s[0] for s in NAME_SETS])
def test_literal_names_are_the_names_the_module_reads(alias, outcome, default):
    # Every name of the set does something of its own (a misspelt one would fall back on the default), and a
    # name outside it does what the default does.
    names = sorted(alias_values(alias))
    outcomes = {name: outcome(name) for name in names}
    assert len(set(map(repr, outcomes.values()))) == len(names), names
    unknown = outcome("no such name")
    if default is None:
        assert unknown not in outcomes.values()
    else:
        assert default in names and unknown == outcomes[default]
