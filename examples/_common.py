"""Shared pieces of the example figures: feature checks, a plot frame, labels, colour tables, export."""
from __future__ import annotations

import math
import sys
from pathlib import Path

import _quenlark_core as q

WIDTH, HEIGHT = 640, 480
PLOT = (70.0, 50.0, 540.0, 370.0)  # x, y, w, h of the plot area in points
DPI = 100.0
BLACK = (0, 0, 0, 255)
PALETTE = [(31, 119, 180, 255), (255, 127, 14, 255), (44, 160, 44, 255), (214, 39, 40, 255),
           (148, 103, 189, 255), (140, 86, 75, 255), (227, 119, 194, 255)]


def has(name: str) -> bool:
    """Whether this build offers a module function, or a Scene method written "Scene.method"."""
    if name.startswith("Scene."):
        return hasattr(q.Scene, name.removeprefix("Scene."))
    return hasattr(q, name)


def missing(needs) -> list[str]:
    return [n for n in needs if not has(n)]


def data_map(xlim, ylim, rect=PLOT):
    """(ax, bx, ay, by) of the affine map that puts the data box xlim x ylim onto rect, y up."""
    x, y, w, h = rect
    ax = w / (xlim[1] - xlim[0])
    ay = -h / (ylim[1] - ylim[0])
    return ax, x - xlim[0] * ax, ay, y + h - ylim[0] * ay


def label(scene, x, y, text, size=10.0, color=BLACK, font="body", anchor="left"):
    """Draws text when the build has text; anchor "center" or "right" needs the text's width."""
    if not has("Scene.add_text"):
        return
    if anchor != "left" and has("Scene.measure_text"):
        width = scene.measure_text(text, size, font)
        x -= width / 2 if anchor == "center" else width
    scene.add_text(x, y, text, size, color, font)


def figure(title: str):
    scene = q.Scene(WIDTH, HEIGHT)
    label(scene, WIDTH / 2, 30, title, 14, anchor="center")
    return scene


def tick_values(lo, hi):
    if has("nice_ticks"):
        return [(v, text) for v, text in q.nice_ticks(lo, hi, 7) if lo <= v <= hi]
    return [(lo, f"{lo:g}"), (hi, f"{hi:g}")]


def axes(scene, xlim, ylim, rect=PLOT, ylog=False):
    """Draws the frame of a plot with ticks on the left and bottom edges, labelled when text exists, and
    returns the (ax, bx, ay, by) map of the data box onto it (for ylog, of the scaled y values)."""
    x, y, w, h = rect
    scene.add_path([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], stroke_color=BLACK, close=True)
    if ylog:
        ylim = (math.log10(ylim[0]), math.log10(ylim[1]))
    ax, bx, ay, by = data_map(xlim, ylim, rect)
    for v, text in tick_values(*xlim):
        px = bx + ax * v
        scene.add_path([(px, y + h), (px, y + h + 4)], stroke_color=BLACK)
        label(scene, px, y + h + 16, text, 9, anchor="center")
    for v, text in tick_values(*ylim):
        py = by + ay * v
        scene.add_path([(x - 4, py), (x, py)], stroke_color=BLACK)
        label(scene, x - 7, py + 3, f"1e{text}" if ylog else text, 9, anchor="right")
    return ax, bx, ay, by


def plot_figure(title: str, xlim, ylim, ylog=False):
    """A titled figure with one plot frame: (scene, data map)."""
    scene = figure(title)
    return scene, axes(scene, xlim, ylim, ylog=ylog)


def gradient_table():
    """A 256-entry dark-blue to yellow ramp, for builds without the colormap registry."""
    stops = [(68, 1, 84), (59, 82, 139), (33, 145, 140), (94, 201, 98), (253, 231, 37)]
    table = []
    for i in range(256):
        t = i / 255 * (len(stops) - 1)
        k = min(int(t), len(stops) - 2)
        f = t - k
        table.append(tuple(round(a + (b - a) * f) for a, b in zip(stops[k], stops[k + 1])))
    return table


def color_table(name="viridis"):
    """256 (r, g, b) tuples of a named colormap, or the built-in ramp when the registry is not there."""
    if has("colormap_table"):
        table = q.colormap_table(name)
        if table is not None:
            return table
    return gradient_table()


def rgba_lut(name="viridis", alpha=1.0) -> bytes:
    table = color_table(name)
    if has("colormap_rgba_lut"):
        return q.colormap_rgba_lut(table, alpha)
    a = max(0, min(255, round(alpha * 255)))
    return b"".join(bytes((r, g, b, a)) for r, g, b in table)


def strip_rgba(table) -> bytes:
    return b"".join(bytes((r, g, b, 255)) for r, g, b in table)


# ---------------------------------------------------------------------------------------------------------
# Export


def write(path: Path, data) -> Path:
    if isinstance(data, str):
        path.write_text(data)
    else:
        path.write_bytes(data)
    return path


EXPORTS = (("to_png", "png"), ("to_svg", "svg"), ("to_pdf", "pdf"))


def export_scene(scene, out: Path, stem: str, options=None) -> list[Path]:
    """Writes the scene in every format the build offers; options maps an export method to its keyword
    arguments (the PNG resolution defaults to DPI)."""
    options = options or {}
    written = []
    for method, suffix in EXPORTS:
        if hasattr(scene, method):
            kwargs = {"dpi": DPI} if method == "to_png" else {}
            kwargs.update(options.get(method, {}))
            written.append(write(out / f"{stem}.{suffix}", getattr(scene, method)(**kwargs)))
    return written


def export_animation(scenes, out: Path, stem: str) -> list[Path]:
    written = []
    if has("scenes_to_gif"):
        written.append(write(out / f"{stem}.gif", q.scenes_to_gif(scenes, DPI / 72, 8)))
    if has("scenes_to_apng"):
        written.append(write(out / f"{stem}.apng", q.scenes_to_apng(scenes, DPI, 8, 100)))
    return written


def run_example(module, out: Path) -> tuple[str, list[Path]]:
    """Builds and exports one example module. Returns (status, files); status is "skipped" or "built"."""
    lacking = missing(getattr(module, "NEEDS", ()))
    name = module.__name__
    if lacking:
        print(f"skipped {name}: needs {', '.join(lacking)}")
        return "skipped", []
    written = []
    for stem, scene in getattr(module, "figures", lambda: [])():
        files = export_scene(scene, out, stem, getattr(module, "EXPORT_OPTIONS", None))
        written += files
        print(f"{name}: {stem} built ({WIDTH}x{HEIGHT} pt)"
              + (f" -> {', '.join(f.name for f in files)}" if files else "; no export built yet"))
    for stem, scenes in getattr(module, "animations", lambda: [])():
        files = export_animation(scenes, out, stem)
        written += files
        print(f"{name}: {stem} built ({len(scenes)} frames)"
              + (f" -> {', '.join(f.name for f in files)}" if files else "; no animation export built yet"))
    return "built", written


SKIPPED_EXIT = 3  # exit status of an example whose needs this build lacks


def run_single(path: str) -> None:
    """Entry of an example run as a script: renders only that example into the folder given (or out).
    Exits with 0 when it was built and SKIPPED_EXIT when it was skipped."""
    import importlib

    module = importlib.import_module(Path(path).stem)
    out = Path(sys.argv[1] if len(sys.argv) > 1 else "out")
    out.mkdir(parents=True, exist_ok=True)
    status, _ = run_example(module, out)
    sys.exit(SKIPPED_EXIT if status == "skipped" else 0)
