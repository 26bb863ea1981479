"""A complete figure: two plots side by side with titles, axis labels, ticks, a legend, a clipped data
line with a scatter over it, and a heatmap with its colorbar."""
import numpy as np

from _common import BLACK, PALETTE, axes, color_table, figure, label, rgba_lut, run_single, strip_rgba

NEEDS = ("Scene.add_line_xform", "Scene.add_markers_xform", "Scene.add_colormapped_image")
LEFT = (60.0, 60.0, 270.0, 340.0)
RIGHT = (380.0, 60.0, 190.0, 340.0)
BAR = (585.0, 60.0, 12.0, 340.0)


def left_plot(scene, rng):
    xlim, ylim = (0.0, 10.0), (-2.0, 2.0)
    m = axes(scene, xlim, ylim, LEFT)
    x = np.linspace(0, 10, 2000)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=LEFT)
    scene.add_line_xform(x, np.sin(x), *m, PALETTE[0], 2.0)
    scene.add_line_xform(x, np.cos(x) * np.exp(-x / 8), *m, PALETTE[1], 2.0, dash=[6.0, 3.0])
    xs = rng.uniform(0, 10, 120)
    scene.add_markers_xform(xs, np.sin(xs) + rng.normal(0, 0.25, xs.size), *m, "o", 5.0, (44, 160, 44, 200),
                            (255, 255, 255, 255), 0.5)
    scene.end_group()
    x0, y0, w, h = LEFT
    label(scene, x0 + w / 2, y0 - 10, "Signals", 12, anchor="center")
    label(scene, x0 + w / 2, y0 + h + 32, "time (s)", 10, anchor="center")
    legend = [("sin t", PALETTE[0]), ("damped cos t", PALETTE[1]), ("samples", None)]
    lx, ly = x0 + w - 110, y0 + 10
    scene.add_path([(lx, ly), (lx + 100, ly), (lx + 100, ly + 58), (lx, ly + 58)], fill_color=(255, 255, 255, 230),
                   stroke_color=(180, 180, 180, 255), close=True)
    for i, (text, color) in enumerate(legend):
        y = ly + 12 + i * 17
        if color is None:  # the scatter's entry shows its marker, placed in page coordinates
            scene.add_markers_xform(np.array([lx + 16]), np.array([y]), 1.0, 0.0, 1.0, 0.0, "o", 5.0,
                                    (44, 160, 44, 200), (255, 255, 255, 255), 0.5)
        else:
            scene.add_path([(lx + 6, y), (lx + 26, y)], stroke_color=color, stroke_width=2.0)
        label(scene, lx + 32, y + 4, text, 9)


def right_plot(scene):
    x0, y0, w, h = RIGHT
    axes(scene, (-3.0, 3.0), (-3.0, 3.0), RIGHT)
    gx, gy = np.meshgrid(np.linspace(-3, 3, 200), np.linspace(-3, 3, 200))
    field = np.exp(-(gx**2 + gy**2) / 2) * np.cos(2 * gx) + 0.2 * gy
    scene.add_colormapped_image(field.ravel(), 200, 200, -1.0, 1.0, rgba_lut("viridis"), False, x0, y0, w, h)
    scene.add_path([(x0, y0), (x0 + w, y0), (x0 + w, y0 + h), (x0, y0 + h)], stroke_color=BLACK, close=True)
    label(scene, x0 + w / 2, y0 - 10, "Field", 12, anchor="center")
    bx, by, bw, bh = BAR
    scene.add_image(strip_rgba(color_table("viridis")), 1, 256, bx, by, bw, bh, flip_y=True)
    scene.add_path([(bx, by), (bx + bw, by), (bx + bw, by + bh), (bx, by + bh)], stroke_color=BLACK, close=True)
    for value in (-1.0, 0.0, 1.0):
        y = by + bh * (1.0 - value) / 2
        scene.add_path([(bx + bw, y), (bx + bw + 3, y)], stroke_color=BLACK)
        label(scene, bx + bw + 5, y + 3, f"{value:g}", 8)


def figures():
    scene = figure("A figure: signals and a field")
    rng = np.random.default_rng(5)
    left_plot(scene, rng)
    right_plot(scene)
    return [("figure", scene)]


if __name__ == "__main__":
    run_single(__file__)
