"""3D projection: a wireframe cube, a helix and a surface-like point cloud, depth-sorted and shaded."""
import numpy as np

import _quenlark_core as q
from _common import PLOT, figure, has, label, run_single

NEEDS = ("project3d",)
CUBE_EDGES = [((0, 0, 0), (1, 0, 0)), ((0, 1, 0), (1, 1, 0)), ((0, 0, 1), (1, 0, 1)), ((0, 1, 1), (1, 1, 1)),
              ((0, 0, 0), (0, 1, 0)), ((1, 0, 0), (1, 1, 0)), ((0, 0, 1), (0, 1, 1)), ((1, 0, 1), (1, 1, 1)),
              ((0, 0, 0), (0, 0, 1)), ((1, 0, 0), (1, 0, 1)), ((0, 1, 0), (0, 1, 1)), ((1, 1, 0), (1, 1, 1))]


def view(elev, azim):
    """(ccx, ccy, scx, scy, scale): the cube's screen box centred in the plot and scaled to fill it."""
    x0, y0, w, h = PLOT
    scx, scy, scale = 0.0, 0.0, min(w, h) * 0.55
    if has("cube_screen_bbox"):
        min_x, max_x, min_y, max_y = q.cube_screen_bbox(elev, azim)
        scx, scy = (min_x + max_x) / 2, (min_y + max_y) / 2
        scale = min(w / (max_x - min_x), h / (max_y - min_y)) * 0.95
    return x0 + w / 2, y0 + h / 2, scx, scy, scale


def project(xs, ys, zs, elev, azim):
    ccx, ccy, scx, scy, scale = view(elev, azim)
    return q.project3d(np.asarray(xs, float), np.asarray(ys, float), np.asarray(zs, float), elev, azim,
                       0.0, 1.0, 0.0, 1.0, 0.0, 1.0, ccx, ccy, scx, scy, scale)


def panel(elev, azim):
    scene = figure(f"3D projection, elevation {elev}, azimuth {azim}")
    for a, b in CUBE_EDGES:
        dx, dy, _ = project(*zip(a, b), elev, azim)
        scene.add_path(list(zip(dx, dy)), stroke_color=(120, 120, 120, 255))
    t = np.linspace(0, 6 * np.pi, 600)
    dx, dy, _ = project(0.5 + 0.4 * np.cos(t), 0.5 + 0.4 * np.sin(t), t / t[-1], elev, azim)
    scene.add_path(list(zip(dx, dy)), stroke_color=(214, 39, 40, 255), stroke_width=2)
    g = np.linspace(0, 1, 25)
    gx, gy = (a.ravel() for a in np.meshgrid(g, g))
    gz = 0.3 + 0.2 * np.sin(gx * 6) * np.cos(gy * 6)
    dx, dy, depth = project(gx, gy, gz, elev, azim)
    order = np.argsort(depth)
    lo, hi = min(depth), max(depth)
    for i in order:
        shade = int(60 + 150 * (depth[i] - lo) / ((hi - lo) or 1.0))
        x, y = dx[i], dy[i]
        scene.add_path([(x - 2, y - 2), (x + 2, y - 2), (x + 2, y + 2), (x - 2, y + 2)],
                       fill_color=(31, 119, 180, shade), close=True)
    label(scene, PLOT[0], PLOT[1] + PLOT[3] + 30, "points shaded by depth", 9)
    return scene


def figures():
    return [("projection3d", panel(30.0, -60.0)), ("projection3d_top", panel(80.0, 20.0))]


if __name__ == "__main__":
    run_single(__file__)
