"""One busy figure, the main road to a PNG: axes frame, a long data line, a scatter, a colormapped image and
clipped, half-transparent groups."""
import numpy as np

from _common import BLACK, PALETTE, PLOT, label, plot_figure, rgba_lut, run_single

NEEDS = ("Scene.add_line_xform", "Scene.add_markers_xform", "Scene.add_colormapped_image", "Scene.to_png")


def main_road_figure():
    scene, m = plot_figure("10^5-point line, 10^4 markers, a heatmap and clipped groups", (0.0, 10.0), (-2.0, 2.0))
    ax, bx, ay, by = m
    rng = np.random.default_rng(3)
    x0, y0, w, h = PLOT
    n = 300
    gx, gy = np.meshgrid(np.linspace(-3, 3, n), np.linspace(-2, 2, n))
    field = np.sin(gx * 2) * np.cos(gy * 3) * np.exp(-(gx**2 + gy**2) / 8)
    scene.add_colormapped_image(field.ravel(), n, n, -1.0, 1.0, rgba_lut("viridis"), True,
                                x0 + w * 0.6, y0 + 10, w * 0.38, h * 0.35)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=PLOT)
    x = np.linspace(0.0, 10.0, 100_000)
    y = np.sin(x * 2.0) + 0.15 * rng.standard_normal(x.size)
    scene.add_line_xform(x, y, ax, bx, ay, by, PALETTE[0], 0.8)
    scene.add_markers_xform(rng.uniform(0, 10, 10_000), rng.normal(0, 0.7, 10_000), ax, bx, ay, by, "o", 3.0,
                            (255, 127, 14, 150))
    scene.end_group()
    # A circle-clipped group at half opacity over everything, holding a rectangle-clipped group.
    cx, cy = x0 + w * 0.25, y0 + h * 0.7
    scene.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5, clip_circle=(cx, cy, 60))
    scene.add_path([(cx - 80, cy - 80), (cx + 80, cy - 80), (cx + 80, cy + 80), (cx - 80, cy + 80)],
                   fill_color=PALETTE[3], close=True)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(cx - 20, cy - 70, 40, 140))
    scene.add_path([(cx - 80, cy - 80), (cx + 80, cy - 80), (cx + 80, cy + 80), (cx - 80, cy + 80)],
                   fill_color=PALETTE[2], close=True)
    scene.end_group()
    scene.end_group()
    scene.add_path([(x0, by), (x0 + w, by)], stroke_color=BLACK, stroke_width=0.5, dash=[4, 2])
    label(scene, x0 + 8, y0 + 16, "clip: plot frame; circle group at 50 % opacity", 9)
    return scene


def figures():
    return [("main_road", main_road_figure())]


if __name__ == "__main__":
    run_single(__file__)
