"""Animation exports: 20 frames (3 at size "small") of a 640 x 480 point figure (a moving data line with markers and a frame) at
72 dpi, written as an animated GIF and an animated PNG, against Pillow saving the same frames (decoded from our
PNG export beforehand, so that only the writing is timed on its side: Pillow's own quantiser for the GIF,
zlib level 6 for the APNG). Our side includes rendering the 20 scenes.
"""
from __future__ import annotations

import io

import numpy as np

import _quenlark_core as q

SIZES = {"small": {"frames": 3, "points": 200}, "full": {"frames": 20, "points": 2000}}
WIDTH, HEIGHT = 640.0, 480.0
PLOT = (70.0, 50.0, 540.0, 370.0)


def figure(phase: float, points: int = 2000):
    s = q.Scene(WIDTH, HEIGHT)
    px, py, pw, ph = PLOT
    s.add_path([(px, py), (px + pw, py), (px + pw, py + ph), (px, py + ph)], stroke_color=(0, 0, 0, 255), close=True)
    for i in range(11):
        tx = px + i * pw / 10
        s.add_path([(tx, py + ph), (tx, py + ph + 4)], stroke_color=(0, 0, 0, 255))
    x = np.linspace(0.0, 10.0, points)
    y = np.sin(x * 2.0 + phase) * np.exp(-x / 8.0)
    pts = list(zip(px + x * pw / 10.0, py + ph / 2.0 - y * ph / 2.5))
    s.add_path(pts, stroke_color=(31, 119, 180, 255), stroke_width=1.5)
    if hasattr(s, "add_markers_xform"):
        xs = x[::50]
        s.add_markers_xform(xs, np.sin(xs * 2.0 + phase) * np.exp(-xs / 8.0), pw / 10.0, px, -ph / 2.5, py + ph / 2.0,
                            "o", 5.0, (255, 127, 14, 200))
    return s


def pillow_writers(scenes):
    try:
        from PIL import Image
    except ImportError:
        return None, None
    images = [Image.open(io.BytesIO(s.to_png(72.0))).convert("RGB") for s in scenes]

    def gif():
        buf = io.BytesIO()
        images[0].save(buf, format="GIF", save_all=True, append_images=images[1:], duration=100, loop=0)
        return buf.getvalue()

    def apng():
        buf = io.BytesIO()
        images[0].save(buf, format="PNG", save_all=True, append_images=images[1:], duration=100, loop=0,
                       compress_level=6)
        return buf.getvalue()

    return gif, apng


def workloads(size="full"):
    sz = SIZES[size]
    frames = sz["frames"]
    scenes = [figure(2.0 * np.pi * k / frames, sz["points"]) for k in range(frames)]
    peer_gif, peer_apng = pillow_writers(scenes)
    what = f"{frames} frames of a 640x480 pt figure at 72 dpi"
    options = {"threads": True, "items": frames}
    return [
        (f"animated GIF, {what} (render + quantise + write)", lambda: q.scenes_to_gif(scenes, 1.0, 10), peer_gif,
         options),
        (f"animated PNG, {what} (render + compress + write)", lambda: q.scenes_to_apng(scenes, 72.0, 1, 10),
         peer_apng, options),
    ]


if __name__ == "__main__":
    import time

    for name, ours, peer, _ in workloads():
        t0 = time.perf_counter()
        ours()
        t1 = time.perf_counter()
        line = f"{name}: ours {1e3 * (t1 - t0):.1f} ms"
        if peer is not None:
            peer()
            t2 = time.perf_counter()
            line += f", Pillow {1e3 * (t2 - t1):.1f} ms"
        print(line)
