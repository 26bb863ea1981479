"""Argument conversion of the scene calls: a float64 buffer must cost about one memcpy.

The array conversion has no entry point of its own, so it is timed through `project3d` with empty second
and third arrays: it copies the first array and then projects nothing. (The range scans read NumPy arrays
where they lie, without the copy, so they no longer time it.) The peer is `bytes(array)`, which copies the same 8 bytes per value into a new
object. The point list of `add_path` and the pixel bytes of `add_image` are compared with the closest
plain-Python copy of the same data.
"""
from __future__ import annotations

import math
from array import array

import _quenlark_core as q

try:
    import numpy as np
except ImportError:  # the peers of the scene calls need NumPy; the module's side runs without it
    np = None

SIZES = {
    "small": {"buffer": 10_000, "list": 1_000, "points": 1_000, "image": 64, "large_image": 128},
    "full": {"buffer": 10_000_000, "list": 1_000_000, "points": 100_000, "image": 1000, "large_image": 4000},
}


def count(n: int) -> str:
    exponent = round(math.log10(n))
    return f"10^{exponent}" if 10**exponent == n else str(n)


def conversion_entry():
    """(label, function of one array) for the cheapest entry point that copies an array, or None."""
    if not hasattr(q, "project3d"):
        return None
    frame = (0.0,) * 13
    return "project3d(values, [], [], ...)", lambda values: q.project3d(values, [], [], *frame)


def buffer_of(n: int):
    """A float64 buffer of n values: a NumPy array when NumPy is there, else an `array('d')`."""
    if np is not None:
        return np.linspace(-1.0, 1.0, n)
    step = 2.0 / max(n - 1, 1)
    return array("d", (-1.0 + i * step for i in range(n)))


def array_workloads(n_buffer: int, n_list: int):
    entry = conversion_entry()
    if entry is None:
        return []
    label, convert = entry
    values = buffer_of(n_buffer)
    as_list = [float(v) for v in values[:n_list]]
    return [
        (f"F64Data from a float64 buffer of {count(n_buffer)} values via {label}",
         lambda: convert(values), lambda: bytes(values), {"items": n_buffer}),
        (f"F64Data from a list of {count(n_list)} floats via {label}",
         lambda: convert(as_list), lambda: array("d", as_list), {"items": n_list}),
    ]


def path_workload(n: int):
    points = [(i * 0.01, math.sin(i * 0.01)) for i in range(n)]

    def ours():
        q.Scene(640, 480).add_path(points, stroke_color=(0, 0, 0, 255))

    def peer():
        np.array(points, dtype=np.float64)

    return (f"Scene.add_path of {count(n)} point tuples (peer: numpy.array of them)", ours,
            peer if np is not None else None, {"items": n})


def image_workload(side: int):
    rgba = bytes(range(256)) * (side * side * 4 // 256 + 1)
    rgba = rgba[: side * side * 4]

    def ours():
        q.Scene(640, 480).add_image(rgba, side, side, 0, 0, 640, 480, flip_y=True)

    def peer():
        np.frombuffer(rgba, dtype=np.uint8).reshape(side, side, 4)[::-1].tobytes()

    return (f"Scene.add_image {side}x{side} RGBA flipped (peer: numpy row flip)", ours,
            peer if np is not None else None, {"items": side * side})


def numpy_image_workload(side: int):
    """Pixels handed over as a flat uint8 NumPy array: read through its buffer like bytes."""
    if np is None:
        return []
    pixels = np.arange(side * side * 4, dtype=np.uint8)
    as_bytes = pixels.tobytes()

    def ours():
        q.Scene(640, 480).add_image(pixels, side, side, 0, 0, 640, 480)

    def peer():
        q.Scene(640, 480).add_image(as_bytes, side, side, 0, 0, 640, 480)

    return [(f"Scene.add_image {side}x{side} RGBA from a flat uint8 NumPy array (peer: the same as bytes)", ours,
             peer, {"items": side * side})]


def colormapped_workloads(side: int, large_side: int):
    """add_colormapped_image of a float64 field (every 97th value NaN) through a 256-entry table, on 1 to all
    threads; the peer maps the same values through the same table with NumPy (position, f32 index, gather)."""
    if np is None or not hasattr(q.Scene, "add_colormapped_image"):
        return []
    t = np.linspace(0.0, 1.0, 256)
    lut = np.round(np.stack([255 * t, 255 * (1 - t), 128 + 127 * np.sin(6 * t), np.full(256, 255.0)], 1))
    lut = lut.astype(np.uint8).tobytes()
    table = np.frombuffer(lut, np.uint8).reshape(256, 4)

    def case(n, norm, vmin, vmax):
        gx, gy = np.meshgrid(np.linspace(-3, 3, n), np.linspace(-3, 3, n))
        values = (np.sin(gx * 2) * np.cos(gy * 3)).ravel()
        if norm == "log":
            values = 10.0 ** (2.0 * values)
        values[::97] = np.nan

        def ours():
            q.Scene(640, 480).add_colormapped_image(values, n, n, vmin, vmax, lut, True, 0, 0, 640, 480, norm=norm)

        def peer():
            with np.errstate(invalid="ignore", divide="ignore"):
                s = np.log10(values) if norm == "log" else values
                lo, hi = (np.log10(vmin), np.log10(vmax)) if norm == "log" else (vmin, vmax)
                field = np.clip((s - lo) / (hi - lo), 0.0, 1.0).astype(np.float32)
                index = (np.nan_to_num(field) * np.float32(255.0) + np.float32(0.5)).astype(np.uint8)
            pixels = table[index]
            pixels[np.isnan(field)] = 0
            return pixels, field

        name = f"Scene.add_colormapped_image {n}x{n} float64, {norm} norm (peer: NumPy through the same table)"
        return (name, ours, peer, {"threads": True, "items": n * n})

    return [case(side, "linear", -1.0, 1.0), case(side, "log", 0.01, 100.0), case(large_side, "linear", -1.0, 1.0)]


def workloads(size: str = "full"):
    n = SIZES[size]
    return (array_workloads(n["buffer"], n["list"]) + [path_workload(n["points"]), image_workload(n["image"])]
            + numpy_image_workload(n["image"]) + colormapped_workloads(n["image"], n["large_image"]))
