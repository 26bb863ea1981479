"""The grid layout solver: the rectangles of a 2 x 3 figure with a spanning axes, a suptitle, a legend
column and colorbars, each band drawn in its own colour, with nice ticks along the plots."""
import _quenlark_core as q
from _common import BLACK, HEIGHT, PALETTE, WIDTH, has, label, run_single

NEEDS = ("solve_layout",)
BANDS = ("title", "xlabel", "ylabel", "x_tick", "y_tick", "cbar")


def box(scene, rect, color, fill_alpha=60):
    if rect.w <= 0 or rect.h <= 0:
        return
    r, g, b, _ = color
    scene.add_path([(rect.x, rect.y), (rect.x1, rect.y), (rect.x1, rect.y1), (rect.x, rect.y1)],
                   fill_color=(r, g, b, fill_alpha), stroke_color=(r, g, b, 255), stroke_width=0.8, close=True)


def ticks_along(scene, plot, lo, hi):
    if not has("nice_ticks"):
        return
    for value, text in q.nice_ticks(lo, hi, 6):
        x = plot.x + (value - lo) / (hi - lo) * plot.w
        scene.add_path([(x, plot.y1), (x, plot.y1 + 4)], stroke_color=BLACK)
        label(scene, x, plot.y1 + 13, text, 7, anchor="center")


def figures():
    plain = (14.0, 12.0, 12.0, 16.0, 24.0, 0.0, 0.0, 20.0, 0.0)
    with_cbar = (14.0, 12.0, 12.0, 16.0, 24.0, 16.0, 0.0, 20.0, 6.0)
    spans = [(0, 0, 1, 2), (0, 2, 1, 1), (1, 0, 1, 1), (1, 1, 1, 1), (1, 2, 1, 1)]
    layout = q.solve_layout(WIDTH, HEIGHT, 2, 3, [with_cbar, plain, plain, with_cbar, plain], outer_margin=8.0,
                            hspace=10.0, wspace=10.0, suptitle_h=24.0, legend_w=70.0, spans=spans,
                            width_ratios=[2.0, 1.0, 1.0])
    scene = q.Scene(WIDTH, HEIGHT)
    box(scene, layout.suptitle, PALETTE[6])
    box(scene, layout.legend, PALETTE[5])
    label(scene, layout.suptitle.x + 4, layout.suptitle.y1 - 7, "suptitle band; legend column on the right", 10)
    for i, axes in enumerate(layout.axes):
        box(scene, axes.cell, (200, 200, 200, 255), 20)
        for k, band in enumerate(BANDS):
            box(scene, getattr(axes, band), PALETTE[k])
        box(scene, axes.plot, (255, 255, 255, 255), 255)
        scene.add_path([(axes.plot.x, axes.plot.y), (axes.plot.x1, axes.plot.y), (axes.plot.x1, axes.plot.y1),
                        (axes.plot.x, axes.plot.y1)], stroke_color=BLACK, close=True)
        ticks_along(scene, axes.plot, 0.0, 10.0 ** (i - 1))
        label(scene, axes.plot.x + 4, axes.plot.y + 12, f"axes {i}", 9)
    return [("layout_grid", scene)]


if __name__ == "__main__":
    run_single(__file__)
