"""Raster export: render + encode of a busy figure against matplotlib's Agg backend, and PNG encoding of a
large raster against Pillow at the same zlib level (6).

The figure is 640 x 480 points exported at 200 dpi (1778 x 1333 pixels): a frame with ticks, a data line
of 10^6 points, 10^5 markers, a 1000 x 1000 colormapped image and 50 text labels, as far as this build
offers the scene calls (a missing call leaves that part out of both sides' work on our side only; the name
of the workload says what was drawn). The export rows time the export of figures built beforehand; the
build rows time building the figure from its data (made beforehand), and then building and exporting it.
"""
from __future__ import annotations

import io
import os
import subprocess
import sys

import numpy as np

import _quenlark_core as q

SIZES = {
    "small": {"line": 2_000, "markers": 300, "image": 50, "labels": 5, "dpi": 50.0, "raster": (200, 150),
              "dense": 2_000},
    "full": {"line": 1_000_000, "markers": 100_000, "image": 1000, "labels": 50, "dpi": 200.0,
             "raster": (4000, 3000), "dense": 100_000},
}

WIDTH, HEIGHT = 640.0, 480.0
PLOT = (70.0, 50.0, 540.0, 370.0)


def viridis_like_lut() -> bytes:
    t = np.linspace(0.0, 1.0, 256)
    rgb = np.stack([0.27 + 0.72 * t**2, 0.005 + 0.9 * t, 0.33 + 0.4 * np.sin(np.pi * t) - 0.2 * t], axis=1)
    rgba = np.concatenate([np.clip(rgb, 0, 1) * 255, np.full((256, 1), 255.0)], axis=1)
    return np.round(rgba).astype(np.uint8).tobytes()


def figure_data(sz):
    rng = np.random.default_rng(1)
    x = np.linspace(0.0, 10.0, sz["line"])
    y = np.sin(x * 3.0) + 0.3 * rng.standard_normal(sz["line"])
    mx = rng.uniform(0.0, 10.0, sz["markers"])
    my = rng.uniform(-1.5, 1.5, sz["markers"])
    n = sz["image"]
    gx, gy = np.meshgrid(np.linspace(-3, 3, n), np.linspace(-3, 3, n))
    field = np.sin(gx * 2) * np.cos(gy * 3)
    return x, y, mx, my, field


def our_figure(sz, data=None):
    """The scene, and the list of parts that this build could draw."""
    x, y, mx, my, field = data if data is not None else figure_data(sz)
    s = q.Scene(WIDTH, HEIGHT)
    px, py, pw, ph = PLOT
    ax, bx = pw / 10.0, px
    ay, by = -ph / 4.0, py + ph / 2.0
    drawn = ["frame"]
    s.add_path([(px, py), (px + pw, py), (px + pw, py + ph), (px, py + ph)], stroke_color=(0, 0, 0, 255), close=True)
    for i in range(11):
        tx = px + i * pw / 10
        s.add_path([(tx, py + ph), (tx, py + ph + 4)], stroke_color=(0, 0, 0, 255))
    if hasattr(s, "add_colormapped_image"):
        n = field.shape[0]
        s.add_colormapped_image(field.ravel(), n, n, -1.0, 1.0, viridis_like_lut(), True, px + pw * 0.55, py + 10,
                                pw * 0.4, ph * 0.4)
        drawn.append("image")
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    if hasattr(s, "add_line_xform"):
        s.add_line_xform(x, y, ax, bx, ay, by, (31, 119, 180, 255), 1.0)
        drawn.append("line")
    if hasattr(s, "add_markers_xform"):
        s.add_markers_xform(mx, my, ax, bx, ay, by, "o", 4.0, (255, 127, 14, 180))
        drawn.append("markers")
    s.end_group()
    if hasattr(s, "add_text"):
        for i in range(sz["labels"]):
            s.add_text(px + (i % 10) * 54, py + ph + 20 + (i // 10) * 1.0, f"label {i}", 9.0, (0, 0, 0, 255), "body")
        drawn.append("labels")
    return s, drawn


def matplotlib_figure(sz, data=None):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    x, y, mx, my, field = data if data is not None else figure_data(sz)
    fig = plt.figure(figsize=(WIDTH / 72, HEIGHT / 72), dpi=sz["dpi"])
    px, py, pw, ph = PLOT
    axes = fig.add_axes([px / WIDTH, 1 - (py + ph) / HEIGHT, pw / WIDTH, ph / HEIGHT])
    axes.plot(x, y, lw=1.0)
    axes.scatter(mx, my, s=16, alpha=0.7, color="tab:orange", linewidths=0)
    axes.set_xlim(0, 10)
    axes.set_ylim(-2, 2)
    inset = fig.add_axes([(px + pw * 0.55) / WIDTH, 1 - (py + 10 + ph * 0.4) / HEIGHT, pw * 0.4 / WIDTH,
                          ph * 0.4 / HEIGHT])
    inset.imshow(field, cmap="viridis", interpolation="nearest", aspect="auto")
    inset.set_axis_off()
    for i in range(sz["labels"]):
        fig.text((px + (i % 10) * 54) / WIDTH, 1 - (py + ph + 20) / HEIGHT, f"label {i}", fontsize=9)

    def export():
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=sz["dpi"])
        return buf.getvalue()

    return export


def dense_line_data(n):
    rng = np.random.default_rng(1)
    x = np.linspace(0.0, 10.0, n)
    return x, np.sin(x * 3.0) + 0.3 * rng.standard_normal(n)


def our_dense_line(sz):
    """A noisy line with every point kept, clipped to the plot: the rasterizer's cell work for a stroke."""
    x, y = dense_line_data(sz["dense"])
    s = q.Scene(WIDTH, HEIGHT)
    px, py, pw, ph = PLOT
    s.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    s.add_line_xform(x, y, pw / 10.0, px, -ph / 4.0, py + ph / 2.0, (31, 119, 180, 255), 1.0, simplify=False)
    s.end_group()
    return s


def matplotlib_dense_line(sz):
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        return None
    x, y = dense_line_data(sz["dense"])
    # The path keeps the simplification setting it was made with, so the setting must come first.
    with matplotlib.rc_context({"path.simplify": False}):
        fig = plt.figure(figsize=(WIDTH / 72, HEIGHT / 72), dpi=sz["dpi"])
        px, py, pw, ph = PLOT
        axes = fig.add_axes([px / WIDTH, 1 - (py + ph) / HEIGHT, pw / WIDTH, ph / HEIGHT])
        axes.plot(x, y, lw=1.0)
        axes.set_xlim(0, 10)
        axes.set_ylim(-2, 2)
        axes.set_axis_off()

    def export():
        buf = io.BytesIO()
        fig.savefig(buf, format="png", dpi=sz["dpi"])
        return buf.getvalue()

    return export


def raster_image(shape):
    w, h = shape
    gx, gy = np.meshgrid(np.linspace(0, 1, w), np.linspace(0, 1, h))
    rgba = np.empty((h, w, 4), dtype=np.uint8)
    rgba[..., 0] = (gx * 255).astype(np.uint8)
    rgba[..., 1] = ((np.sin(gx * 40) * np.cos(gy * 30) * 0.5 + 0.5) * 255).astype(np.uint8)
    rgba[..., 2] = (gy * 255).astype(np.uint8)
    rgba[..., 3] = 255
    noise = np.random.default_rng(2).integers(0, 8, size=(h, w), dtype=np.uint8)
    rgba[..., 1] |= noise
    return rgba


def workloads(size="full"):
    sz = SIZES[size]
    scene, drawn = our_figure(sz)
    dpi = sz["dpi"]
    work = [(f"figure 640x480 pt at {dpi:g} dpi ({', '.join(drawn)}) render + encode",
             lambda: scene.to_png(dpi), matplotlib_figure(sz), {"threads": True})]

    data = figure_data(sz)
    matplotlib_build = None
    if matplotlib_figure(sz, data) is not None:
        import matplotlib.pyplot as plt

        def matplotlib_build():
            png = matplotlib_figure(sz, data)()
            plt.close("all")
            return png
    work.append((f"figure 640x480 pt ({', '.join(drawn)}) built from its data",
                 lambda: our_figure(sz, data), None, {"threads": True}))
    work.append((f"figure 640x480 pt at {dpi:g} dpi ({', '.join(drawn)}) built from its data, rendered and encoded",
                 lambda: our_figure(sz, data)[0].to_png(dpi), matplotlib_build, {"threads": True}))

    if hasattr(q.Scene, "add_line_xform"):
        dense = our_dense_line(sz)
        work.append((f"noisy line of {sz['dense']} points, not simplified, at {dpi:g} dpi render + encode",
                     lambda: dense.to_png(dpi), matplotlib_dense_line(sz), {"threads": True}))

    # Many small nodes: their outlines are made on the pool, many jobs to a piece.
    paths = 20_000 if size == "full" else 500
    rng = np.random.default_rng(3)
    many = q.Scene(WIDTH, HEIGHT)
    for x, y in zip(rng.uniform(0, WIDTH, paths), rng.uniform(0, HEIGHT, paths)):
        many.add_path([(x, y), (x + 3, y + 1), (x + 1, y + 4)], stroke_color=(0, 0, 0, 255), stroke_width=0.5)
    work.append((f"{paths} small paths, each a node, 640x480 pt at {dpi:g} dpi render + encode",
                 lambda: many.to_png(dpi), None, {"threads": True, "items": paths}))

    # The pool's threads start on its first step, not one after another: the first export of a fresh process (the
    # pool reads its size once), on a pool of thousands of threads against the same on one thread.
    pool_size = 4096 if size == "full" else 64
    first_export = ("import _quenlark_core as q; s = q.Scene(400, 300); s.add_path([(10, 10), (390, 290), (10, 290)], "
                    "stroke_color=(200, 0, 0, 255), stroke_width=3.0); s.to_png(200.0)")

    def fresh_export(threads):
        subprocess.run([sys.executable, "-c", first_export], check=True,
                       env=dict(os.environ, QUENLARK_NUM_THREADS=str(threads)))
    work.append((f"first export of a fresh process on a pool of {pool_size} threads (peer: on one thread)",
                 lambda: fresh_export(pool_size), lambda: fresh_export(1)))

    # Geometry far larger than the raster: the cost follows the raster, not the size.
    huge = q.Scene(600, 600)
    huge.add_markers_xform([300.0], [300.0], 1, 0, 1, 0, "o", 1e9, (0, 0, 0, 255), edge_color=(255, 0, 0, 128),
                           edge_width=1e9)
    work.append(("marker 1e9 pt across with an edge as wide, 600x600 at 72 dpi", lambda: huge.to_png(72.0), None))
    for across, named in ((6e9, "6e9"), (1e15, "1e15")):
        wider = q.Scene(600, 600)
        wider.add_markers_xform([300.0], [300.0], 1, 0, 1, 0, "o", across, (0, 0, 0, 255),
                                edge_color=(255, 0, 0, 128), edge_width=across)
        work.append((f"marker {named} pt across with an edge as wide, 600x600 at 72 dpi",
                     lambda scene=wider: scene.to_png(72.0), None))
    ring_edge = q.Scene(600, 600)
    ring_edge.add_markers_xform([-494999744.0], [300.0], 1, 0, 1, 0, "o", 1e9, (0, 0, 0, 255),
                                edge_color=(255, 0, 0, 128), edge_width=1e7)
    work.append(("marker 1e9 pt across with an edge of 1e7 whose inner side crosses the raster, 600x600 at 72 dpi",
                 lambda: ring_edge.to_png(72.0), None))
    for across, named in ((3e7, "3e7"), (1e8, "1e8")):
        sheared = q.Scene(600, 600)
        sheared.begin_group(1, 0, 0.5, 2, -150, -300)
        sheared.add_markers_xform([300.0], [300.0], 1, 0, 1, 0, "o", across, (0, 0, 0, 255),
                                  edge_color=(255, 0, 0, 128), edge_width=across)
        sheared.end_group()
        work.append((f"marker {named} pt across with an edge as wide, sheared, 600x600 at 72 dpi",
                     lambda scene=sheared: scene.to_png(72.0), None))
    # The outer side of a sheared ring crossing the page: an ellipse on the page, drawn to its exact edge.
    sheared_side = q.Scene(144, 144)
    sheared_side.begin_group(1, 0, 0.5, 2, 0, 0)
    sheared_side.add_markers_xform([-10031492919.606102], [-22625906546.615387], 1, 0, 1, 0, "o", 3.3e10,
                                   (0, 0, 255, 255), edge_color=(255, 0, 0, 255), edge_width=1.65e10)
    sheared_side.end_group()
    work.append(("marker 3.3e10 pt across with an edge half as wide, sheared, its outer side crossing a 200x200 "
                 "raster at 100 dpi", lambda: sheared_side.to_png(100.0), None))
    flattened = q.Scene(600, 600)
    flattened.begin_group(1, 0, 2, 1e-12, 0, 0)
    flattened.add_markers_xform([300.0], [300.0], 1, 0, 1, 0, "o", 1e15, (0, 0, 0, 255), edge_color=(255, 0, 0, 128),
                                edge_width=1e15)
    flattened.end_group()
    work.append(("marker 1e15 pt across with an edge as wide, in a group that nearly flattens the plane, 600x600 "
                 "at 72 dpi", lambda: flattened.to_png(72.0), None))
    for edge, named in ((1e30, "an edge as wide"), (1e28, "an edge of 1e28")):
        flattened_ring = q.Scene(600, 600)
        flattened_ring.begin_group(1, 0, 2, 1e-12, 0, 0)
        flattened_ring.add_markers_xform([300.0], [300.0], 1, 0, 1, 0, "o", 1e30, (0, 0, 0, 255),
                                         edge_color=(255, 0, 0, 128), edge_width=edge)
        flattened_ring.end_group()
        work.append((f"marker 1e30 pt across with {named}, in a group that nearly flattens the plane, 600x600 at "
                     "72 dpi", lambda scene=flattened_ring: scene.to_png(72.0), None))
    for across, named in ((1e10, "1e10"), (1e20, "1e20")):
        side = q.Scene(600, 600)
        side.begin_group(1, 0, 0, 1, 300.3, 0)
        side.add_markers_xform([-across / 2], [300.0], 1, 0, 1, 0, "o", across, (0, 0, 255, 255))
        side.end_group()
        work.append((f"marker {named} pt across, filled, its right side down the middle, 600x600 at 72 dpi",
                     lambda scene=side: scene.to_png(72.0), None))
    beside = q.Scene(600, 600)
    beside.add_markers_xform([1e15], [300.0], 1, 0, 1, 0, "o", 1e15, (0, 0, 0, 255), edge_color=(255, 0, 0, 128),
                             edge_width=1e15)
    work.append(("marker 1e15 pt across with an edge as wide whose outer side runs along the raster, 600x600 at 72 dpi",
                 lambda: beside.to_png(72.0), None))
    dashed = q.Scene(600, 600)
    dashed.add_path([(-6e7, 300.0), (600.0, 300.0)], stroke_color=(0, 0, 0, 255), dash=[6, 3])
    work.append(("dashed line from x = -6e7 (6.7e6 periods, 67 visible), 600x600 at 72 dpi",
                 lambda: dashed.to_png(72.0), None))
    turning = q.Scene(600, 600)
    turning.add_path([(-1e7, 100.0), (1e7, 300.0), (-1e7, 500.0)], stroke_color=(0, 0, 0, 255), dash=[6, 3])
    work.append(("dashed zigzag turning at x = 1e7 (4.4e6 periods, about 130 visible), 600x600 at 72 dpi",
                 lambda: turning.to_png(72.0), None))
    steps = np.arange(100_000)
    close_up = q.Scene(600, 600)
    close_up.add_line_xform(steps * 36_000.0 - 1.8e9, 300 + 100 * np.sin(steps), 1, 0, 1, 0, (0, 0, 0, 255),
                            dash=[6, 3], simplify=False)
    work.append(("dashed series of 1e5 points 36000 px apart (4e8 periods, about 67 visible), 600x600 at 72 dpi",
                 lambda: close_up.to_png(72.0), None))

    w, h = sz["raster"]
    rgba = raster_image((w, h))
    image_scene = q.Scene(w, h)
    image_scene.add_image(rgba.tobytes(), w, h, 0, 0, w, h)
    try:
        from PIL import Image

        pil = Image.fromarray(rgba, "RGBA")

        def pillow():
            buf = io.BytesIO()
            pil.save(buf, format="PNG", compress_level=6)
            return buf.getvalue()
    except ImportError:
        pillow = None
    work.append((f"PNG of a {w}x{h} raster (image drawn 1:1, encoded at level 6)", lambda: image_scene.to_png(72.0),
                 pillow, {"threads": True, "items": w * h}))
    return work
