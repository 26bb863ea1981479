"""The type stub shipped with the module agrees with what the module reports about itself.

The stub sits beside the imported module (and, for mypy, as the stub-only package _quenlark_core-stubs).
Every public name of the module has an entry in the stub and the other way round; every function, method
and class constructor has the same parameter names, kinds and default texts as inspect.signature reports.
"""
from __future__ import annotations

import ast
import inspect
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
