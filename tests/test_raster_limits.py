"""Raster export at the edges: dashes on very long lines, dash patterns finer than a pixel, strokes and
markers far larger than the raster, and allocations the host refuses."""
from __future__ import annotations

import io
import json
import os
import subprocess
import sys

import numpy as np
import pytest
from PIL import Image

import _quenlark_core as q


def pixels(png):
    image = Image.open(io.BytesIO(png))
    image.load()
    assert image.mode == "RGBA"
    return np.asarray(image).astype(int)


def runs(row):
    """(value, length) runs of a boolean row."""
    edges = np.flatnonzero(np.diff(row.astype(int))) + 1
    bounds = np.concatenate([[0], edges, [row.size]])
    return [(bool(row[a]), int(b - a)) for a, b in zip(bounds[:-1], bounds[1:])]


def test_a_line_of_millions_of_dashes_is_drawn_dashed():
    # 6e8 px long with a 9 px period: about 6.7e7 dashes, of which some 67 show.
    s = q.Scene(600, 100)
    s.add_line_xform([0.0, 1e6], [0.5, 0.5], 600, 0, 100, 0.5, (0, 0, 0, 255), stroke_width=1, dash=[6, 3],
                     cap="butt")
    row = pixels(s.to_png(dpi=72))[50, :, 0] < 128
    inner = runs(row)[1:-1]
    assert len(inner) > 100
    assert {length for on, length in inner if on} == {6}
    assert {length for on, length in inner if not on} == {3}


@pytest.mark.parametrize("x0", [-900.0, -904.0, -90_000.0, -90_004.0, -6e7, -1.2e8, -1e12])
def test_dashes_keep_their_phase_where_the_line_enters_the_raster(x0):
    # The pattern starts at x0, so on-intervals are [x0 + 9k, x0 + 9k + 6): in the raster, columns whose centre
    # is in such an interval are dark, the others light (x0 is an integer, so no column is cut). Single
    # precision would start it at -999999995904 instead of -1e12, with another phase.
    s = q.Scene(100, 20)
    s.add_path([(x0, 10.0), (100.0, 10.0)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=[6, 3])
    row = pixels(s.to_png(dpi=72))[10, :, 0]
    centre = np.arange(100) + 0.5
    on = np.mod(centre - x0, 9.0) < 6.0
    assert (row[on] == 0).all() and (row[~on] == 255).all()


@pytest.mark.parametrize("step", [90.0, 36_000.0], ids=["10-periods", "4000-periods"])
def test_dashes_keep_their_phase_over_many_segments_beyond_the_raster(step):
    # 2000 collinear segments lie left of the raster before the last one reaches it. Each stretch beyond the
    # raster only moves the pattern on: 10 periods at a time, or (a long dashed series seen close up) 4000,
    # where after a few million pattern entries the path stops stepping through them one by one.
    n = 2000
    x0 = 600.0 - n * step
    s = q.Scene(600, 20)
    s.add_path([(x0 + k * step, 10.0) for k in range(n + 1)], stroke_color=(0, 0, 0, 255), stroke_width=4,
               dash=[6, 3], cap="butt")
    row = pixels(s.to_png(dpi=72))[10, :, 0]
    on = np.mod(np.arange(600) + 0.5 - x0, 9.0) < 6.0
    assert (row[on] == 0).all() and (row[~on] == 255).all()


@pytest.mark.parametrize(("cap", "share"), [("butt", 0.5), ("square", 1.0), ("round", 1.0)])
def test_a_dash_pattern_finer_than_a_pixel_covers_its_share_at_every_dpi(cap, share):
    # A 0.04 pt period is 0.04 px at 72 dpi and 0.17 px at 300: below a tenth of a pixel the pattern is not
    # dashed but covers the share of the line its dashes (and caps, wider than the gaps here) cover; above it
    # the dashes themselves average to that share.
    greys = []
    for dpi in (72.0, 144.0, 200.0, 300.0):
        s = q.Scene(100, 20)
        s.add_path([(10, 10), (90, 10)], stroke_color=(0, 0, 0, 255), stroke_width=2, dash=[0.02, 0.02], cap=cap)
        img = pixels(s.to_png(dpi=dpi))
        k = dpi / 72.0
        band = img[int(np.ceil(9 * k)):int(np.floor(11 * k)), int(20 * k):int(80 * k), 0]  # rows inside the line
        greys.append(1.0 - band.mean() / 255.0)
    assert greys == pytest.approx([share] * 4, abs=0.04)


@pytest.mark.parametrize("close", [False, True], ids=["open", "closed"])
@pytest.mark.parametrize("dash", [None, [6, 3]], ids=["solid", "dashed"])
def test_long_runs_of_coincident_points_draw_as_the_line_without_them(dash, close):
    # Coincident points add nothing to a stroke. Each vertex's join is measured by the nearest segments of
    # non-zero length on either side; looked for point by point along a run, a run of n coincident points
    # took n squared steps (seconds for these runs, over ten minutes for a run of a million).
    corners = [(20.0, 20.0), (300.0, 60.0), (40.0, 180.0), (320.0, 190.0)]
    repeated = [p for p in corners for _ in range(60_000)]

    def png(points):
        s = q.Scene(340, 200)
        s.add_path(points, stroke_color=(0, 0, 0, 255), stroke_width=3, dash=dash, join="miter", close=close)
        return pixels(s.to_png(dpi=72))

    line = png(corners)
    assert (line[..., 0] == 0).sum() > 500
    assert np.array_equal(png(repeated), line)



def ring_pixels(cx, cy, diameter, edge_width, group=(1, 0, 0, 1, 0, 0)):
    """A circle marker filled blue with a red edge, centred at (cx, cy) in a group transformed by `group`
    (a, b, c, d, e, f: x' = a x + c y + e, y' = b x + d y + f) on a 600 x 600 pt page at 72 dpi."""
    s = q.Scene(600, 600)
    s.begin_group(*group)
    s.add_markers_xform([cx], [cy], 1, 0, 1, 0, "o", diameter, (0, 0, 255, 255), edge_color=(255, 0, 0, 255),
                        edge_width=edge_width)
    s.end_group()
    return pixels(s.to_png(dpi=72))


# Rings that cover the whole page: centre x, diameter and edge width. An edge as wide as the diameter reaches
# the centre; the last ring's circle runs through the page, under an edge far wider than the page, drawn in
# part from the curve near the page and in part from pieces far away.
COVERING_RINGS = {
    "diameter 1e8, centre on the page": (300.0, 1e8, 1e8),
    "diameter 1e9, centre on the page": (300.0, 1e9, 1e9),
    "diameter 6e9, centre on the page": (300.0, 6e9, 6e9),
    "diameter 1e15, centre on the page": (300.0, 1e15, 1e15),
    "diameter 1e30, centre on the page": (300.0, 1e30, 1e30),
    "diameter 1e9, circle through the page": (-499999744.0, 1e9, 3e8),
}


@pytest.mark.parametrize("name", list(COVERING_RINGS))
def test_a_huge_round_marker_whose_edge_covers_the_page_draws_every_pixel(name):
    cx, diameter, edge_width = COVERING_RINGS[name]
    img = ring_pixels(cx, 300.0, diameter, edge_width)
    assert (img == (255, 0, 0, 255)).all(axis=-1).all()


# Rings whose edge shows on the page: centre (exact in single precision, as the device transform keeps it),
# diameter and edge width. On the axis the circle's own points are exact at any size; at 30 and 45 degrees
# the sizes keep its single-precision control points within a small fraction of a pixel.
RING_EDGES = {
    "inner side on the axis": (-494999744.0, 300.0, 1e9, 1e7),
    "outer side on the axis": (-504999680.0, 300.0, 1e9, 1e7),
    "outer side at 30 degrees": (300 - 6e6 * np.cos(np.pi / 6), 300 - 6e6 * np.sin(np.pi / 6), 2e6, 1e7),
    "inner side at 45 degrees, near the centre": (300 - 1e6 * np.sqrt(0.5), 300 + 1e6 * np.sqrt(0.5), 1.6e7, 1.4e7),
}


@pytest.mark.parametrize("name", list(RING_EDGES))
def test_a_huge_round_marker_draws_its_edge_within_a_pixel_of_the_exact_ring(name):
    """Every pixel farther than a pixel from the ring's sides has the exact colour: the edge's inside the
    ring, the fill's inside the circle, white outside."""
    cx, cy, diameter, edge_width = RING_EDGES[name]
    cx, cy = float(np.float32(cx)), float(np.float32(cy))
    img = ring_pixels(cx, cy, diameter, edge_width)
    y, x = np.mgrid[0:600, 0:600] + 0.5
    r = np.hypot(x - cx, y - cy)
    inner, outer = (diameter - edge_width) / 2, (diameter + edge_width) / 2
    colour = np.where(((r >= inner) & (r <= outer))[..., None], (255, 0, 0, 255),
                      np.where((r < diameter / 2)[..., None], (0, 0, 255, 255), (255, 255, 255, 255)))
    near_a_side = (np.abs(r - inner) <= 1.0) | (np.abs(r - outer) <= 1.0)
    assert 300 < near_a_side.sum() < 3000  # a side crosses the page
    wrong = ~(img == colour).all(axis=-1) & ~near_a_side
    assert wrong.sum() == 0, np.argwhere(wrong)[:5].tolist()


def ring_colour_errors(img, to_page, translation, centre, diameter, edge_width, pt_per_px=1.0):
    """For a ring marker drawn as ring_pixels draws it, in a group of linear part `to_page` (acting on column
    vectors) and `translation`: how many pixels lie within a pixel of a side of the exact ring, and the pixels
    farther off whose colour is not the exact ring's (the edge's inside the ring, the fill's inside the
    circle, white outside)."""
    n = img.shape[0]
    y, x = (np.mgrid[0:n, 0:n] + 0.5) * pt_per_px
    # Each pixel's centre in the group's own space, where the ring is round.
    gx, gy = np.einsum("ij,jkl->ikl", np.linalg.inv(to_page), np.stack([x - translation[0], y - translation[1]]))
    r = np.hypot(gx - centre[0], gy - centre[1])
    inner, outer = abs(diameter - edge_width) / 2, (diameter + edge_width) / 2
    colour = np.where(((r >= (diameter - edge_width) / 2) & (r <= outer))[..., None], (255, 0, 0, 255),
                      np.where((r < diameter / 2)[..., None], (0, 0, 255, 255), (255, 255, 255, 255)))
    # A pixel within a pixel of a side on the page lies within that over the least stretch in the group.
    slack = pt_per_px / np.linalg.svd(to_page, compute_uv=False).min()
    near_a_side = (np.abs(r - inner) <= slack) | (np.abs(r - outer) <= slack)
    return near_a_side.sum(), np.argwhere(~(img == colour).all(axis=-1) & ~near_a_side)


# A shear that stretches lengths by 0.9 to 2.1: the marker's circle is an ellipse on the page, whose centres of
# curvature lie far from the page even where its edge passes through it.
SHEAR = (1, 0, 0.5, 2, -150, -300)

# Rings under SHEAR whose edge shows on the page: diameter, edge width, which side passes through the page's
# middle and at what angle from the ring's centre. Away from the angles where the circle is cut in halves, the
# page falls between the points where the lines the edge is drawn with touch the circle.
SHEARED_RING_EDGES = {
    "inner side at 7 degrees": (2.0**25, 2.0**24, "inner", 7),
    "inner side at 20 degrees": (2.0**25, 2.0**24, "inner", 20),
    "inner side at 150 degrees": (2.0**25, 2.0**24, "inner", 150),
    "outer side at 20 degrees": (2.0**25, 2.0**24, "outer", 20),
    "outer side at 71 degrees": (2.0**25, 2.0**24, "outer", 71),
    "outer side at 290 degrees": (2.0**25, 2.0**24, "outer", 290),
    "inner side at 27 degrees, diameter 2^28": (2.0**28, 2.0**27, "inner", 27),
}


@pytest.mark.parametrize("name", list(SHEARED_RING_EDGES))
def test_a_huge_sheared_round_marker_draws_its_edge_within_a_pixel_of_the_exact_ring(name):
    diameter, edge_width, side, degrees = SHEARED_RING_EDGES[name]
    inner, outer = (diameter - edge_width) / 2, (diameter + edge_width) / 2
    a, b, c, d, e, f = SHEAR
    to_page = np.array([[a, c], [b, d]])
    angle = np.radians(degrees)
    centre = 300.0 - (inner if side == "inner" else outer) * np.array([np.cos(angle), np.sin(angle)])
    img = ring_pixels(*centre, diameter, edge_width, SHEAR)
    near, wrong = ring_colour_errors(img, to_page, (e, f), centre, diameter, edge_width)
    assert 600 < near < 4000  # a side crosses the page
    assert len(wrong) == 0, wrong[:5].tolist()


def rotation(degrees):
    t = np.radians(degrees)
    return np.array([[np.cos(t), -np.sin(t)], [np.sin(t), np.cos(t)]])


def linear(a, b, c, d):
    """The linear part of the group (a, b, c, d, 0, 0) as a matrix acting on column vectors."""
    return np.array([[a, c], [b, d]], dtype=float)


# Rings far larger than the page under groups that turn a circle into an ellipse, whose side passes through
# the page: the group's linear part (acting on column vectors), diameter, edge width as a share of it, which
# side, at what angle from the ring's centre in the group's own space, and the point of the page (in pt) it
# passes through. Drawn at 100 dpi on a page 144 pt square.
GROUP_RINGS = {
    "sheared, outer side": (linear(1, 0, 0.5, 2), 3.3e10, 0.5, "outer", 246.1, (120.0, 120.0)),
    "sheared, inner side": (linear(1, 0, 0.5, 2), 1e12, 0.25, "inner", 100.0, (72.0, 30.0)),
    "turned and stretched 20 to 1": (rotation(30) @ np.diag([2.0, 0.1]) @ rotation(-75), 1e12, 0.3, "outer", 200.0,
                                     (72.0, 72.0)),
    "flipped and sheared": (linear(-1, 0.3, 0.8, 1.5), 5e11, 1.2, "outer", 17.0, (30.0, 110.0)),
    "turned and stretched 100 to 1, inner side": (rotation(70) @ np.diag([2.0, 0.02]) @ rotation(-75), 1e12, 0.3,
                                                  "inner", 300.0, (72.0, 72.0)),
    "nearly flat": (linear(1, 0, 2, 1e-6), 1e9, 0.5, "outer", 150.0, (72.0, 72.0)),
}


@pytest.mark.parametrize("name", list(GROUP_RINGS))
def test_a_huge_ring_under_a_group_draws_its_edge_where_the_exact_ring_has_it(name):
    """Every pixel of the page farther than a pixel from the ring's sides has the exact colour: the edge's
    inside the ring, the fill's inside the circle, white outside."""
    to_page, diameter, share, side, degrees, at = GROUP_RINGS[name]
    edge_width = diameter * share
    inner, outer = abs(diameter - edge_width) / 2, (diameter + edge_width) / 2
    angle = np.radians(degrees)
    # The ring's centre, placed so that the side's point at that angle lies on `at`.
    centre = np.linalg.solve(to_page, np.asarray(at)) - (inner if side == "inner" else outer) * np.array(
        [np.cos(angle), np.sin(angle)])
    s = q.Scene(144, 144)
    s.begin_group(to_page[0, 0], to_page[1, 0], to_page[0, 1], to_page[1, 1], 0, 0)
    s.add_markers_xform([centre[0]], [centre[1]], 1, 0, 1, 0, "o", diameter, (0, 0, 255, 255),
                        edge_color=(255, 0, 0, 255), edge_width=edge_width)
    s.end_group()
    img = pixels(s.to_png(dpi=100))
    assert img.shape == (200, 200, 4)
    near, wrong = ring_colour_errors(img, to_page, (0, 0), centre, diameter, edge_width, pt_per_px=0.72)
    assert 100 < near < 3000  # a side crosses the page
    assert len(wrong) == 0, wrong[:5].tolist()


HUGE_CASES = {
    # name: (python building the scene `s`, expected outcome)
    "marker 1e9, edge 1e9": ("s = q.Scene(600, 600); s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e9, "
                             "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e9)", "png"),
    "marker 3e9, edge 3e9": ("s = q.Scene(600, 600); s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 3e9, "
                             "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=3e9)", "png"),
    "marker 1e30, edge 1e30": ("s = q.Scene(600, 600); s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e30, "
                               "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e30)", "png"),
    "marker 3e9 beside the raster": ("s = q.Scene(600, 600); s.add_markers_xform([3e9], [300.], 1, 0, 1, 0, "
                                     "'o', 3e9, (0, 0, 0, 255), edge_color=(255, 0, 0, 255), edge_width=40)", "png"),
    "line of width 1e12": ("s = q.Scene(600, 600); s.add_path([(0, 0), (600, 600), (-5e11, 3e11)], "
                           "stroke_color=(0, 0, 255, 255), stroke_width=1e12, join='miter')", "png"),
    "dashes from -6e7": ("s = q.Scene(600, 600); s.add_path([(-6e7, 300), (600, 300)], stroke_color=(0, 0, 0, 255), "
                         "stroke_width=2, dash=[6, 3])", "png"),
    "dashes turning beyond the raster": ("s = q.Scene(600, 600); s.add_path([(-1e8, 100), (1e8, 100), (-1e8, 100)], "
                                         "stroke_color=(0, 0, 0, 255), stroke_width=2, dash=[6, 3], cap='butt')",
                                         "png"),
    "dashes over 1e6 pt": ("s = q.Scene(600, 600); s.add_line_xform([0.0, 1e6], [0.5, 0.5], 600, 0, 100, 0.5, "
                           "(0, 0, 0, 255), stroke_width=1, dash=[6, 3], cap='butt')", "png"),
    # Single-precision centres, diameters and widths put the outer side of these rings exactly on the
    # raster's left side: the pieces of the circle whose pen reaches about as far as the raster must not all
    # be drawn as finely as the side itself.
    "marker 1e15 to the right, its edge reaching the raster's left side": (
        "s = q.Scene(600, 600); s.add_markers_xform([1e15], [300.], 1, 0, 1, 0, 'o', 1e15, (0, 0, 255, 255), "
        "edge_color=(255, 0, 0, 255), edge_width=1e15)", "png"),
    "marker 1e15 to the left, its edge ending at the raster's left side": (
        "s = q.Scene(600, 600); s.add_markers_xform([-1e15], [300.], 1, 0, 1, 0, 'o', 1e15, (0, 0, 255, 255), "
        "edge_color=(255, 0, 0, 255), edge_width=1e15)", "png"),
    "marker 1e20 to the right, its edge reaching the raster's left side": (
        "s = q.Scene(600, 600); s.add_markers_xform([1e20], [300.], 1, 0, 1, 0, 'o', 1e20, (0, 0, 255, 255), "
        "edge_color=(255, 0, 0, 255), edge_width=1e20)", "png"),
    "marker 1e20, edge 1e20, sheared": ("s = q.Scene(600, 600); s.begin_group(1, 0, 0.5, 2, -150, -300); "
                                        "s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e20, (0, 0, 0, 255), "
                                        "edge_color=(255, 0, 0, 128), edge_width=1e20); s.end_group()", "png"),
    "marker 1e8, edge 1e8, sheared": ("s = q.Scene(600, 600); s.begin_group(1, 0, 0.5, 2, -150, -300); "
                                      "s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e8, (0, 0, 0, 255), "
                                      "edge_color=(255, 0, 0, 128), edge_width=1e8); s.end_group()", "png"),
    # A group that nearly flattens the plane stretches the raster, seen from the marker's own space, into a
    # sliver far longer than the ring's edge can bend across on the page.
    "marker 1e15, edge 1e15, nearly flattened": ("s = q.Scene(600, 600); s.begin_group(1, 0, 2, 1e-12, 0, 0); "
                                                 "s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e15, "
                                                 "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e15); "
                                                 "s.end_group()", "png"),
    # The same group and rings 1e30 across: the edge reaches from the centre out (every pixel shows it, over
    # the fill or without one), or its inner side passes 4.9e29 beyond the page (the fill alone shows).
    "marker 1e30, edge 1e30, nearly flattened": ("s = q.Scene(600, 600); s.begin_group(1, 0, 2, 1e-12, 0, 0); "
                                                 "s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e30, "
                                                 "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e30); "
                                                 "s.end_group()", "png"),
    "marker 1e30 without fill, edge 1e30, nearly flattened": (
        "s = q.Scene(600, 600); s.begin_group(1, 0, 2, 1e-12, 0, 0); s.add_markers_xform([300.], [300.], 1, 0, 1, "
        "0, 'o', 1e30, (0, 0, 0, 0), edge_color=(255, 0, 0, 128), edge_width=1e30); s.end_group()", "png"),
    "marker 1e30, edge 1e28, nearly flattened": ("s = q.Scene(600, 600); s.begin_group(1, 0, 2, 1e-12, 0, 0); "
                                                 "s.add_markers_xform([300.], [300.], 1, 0, 1, 0, 'o', 1e30, "
                                                 "(0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e28); "
                                                 "s.end_group()", "png"),
    # A group that single precision makes singular flattens the ring to a line that covers nothing.
    "marker 1e30, edge 1e30, flattened below single precision": (
        "s = q.Scene(600, 600); s.begin_group(1, 0, 0, 1e-300, 0, 0); s.add_markers_xform([300.], [300.], 1, 0, 1, "
        "0, 'o', 1e30, (0, 0, 0, 255), edge_color=(255, 0, 0, 128), edge_width=1e30); s.end_group()", "png"),
    # Groups singular in double precision too, flattening the ring onto a slanting line through the page,
    # along which the edge's outline runs 5e18 beyond it on either side.
    "marker 1e20, edge 1e19, flattened onto the diagonal": (
        "s = q.Scene(600, 600); s.begin_group(1, 1, 1, 1, 0, 0); s.add_markers_xform([-5e19], [300.], 1, 0, 1, 0, "
        "'o', 1e20, (0, 0, 255, 255), edge_color=(255, 0, 0, 255), edge_width=1e19); s.end_group()", "png"),
    "marker 1e20, edge 1e19, flattened onto a steep line": (
        "s = q.Scene(600, 600); s.begin_group(3, 1, 6, 2, 0, 0); s.add_markers_xform([-5e19], [300.], 1, 0, 1, 0, "
        "'o', 1e20, (0, 0, 255, 255), edge_color=(255, 0, 0, 255), edge_width=1e19); s.end_group()", "png"),
    "raster of 4e9 bytes": ("s = q.Scene(50000, 20000)", "ValueError: cannot allocate a 50000 x 20000 px raster"),
    "opacity layer of a 1 GB raster": ("s = q.Scene(16000, 16000); s.begin_group(1, 0, 0, 1, 0, 0, opacity=0.5); "
                                       "s.add_path([(0, 0), (10, 10)], stroke_color=(0, 0, 0, 255)); s.end_group()",
                                       "MemoryError: cannot allocate a 16000 x 16000 px opacity layer"),
}

# The one colour every pixel of these cases shows.
UNIFORM_HUGE_CASES = {
    "marker 1e15 to the right, its edge reaching the raster's left side": (255, 0, 0),
    "marker 1e15 to the left, its edge ending at the raster's left side": (255, 255, 255),
    "marker 1e20 to the right, its edge reaching the raster's left side": (255, 0, 0),
    "marker 1e20, edge 1e20, sheared": (128, 0, 0),  # the edge at half opacity over the black fill
    "marker 1e8, edge 1e8, sheared": (128, 0, 0),
    "marker 1e30, edge 1e30, nearly flattened": (128, 0, 0),
    "marker 1e30 without fill, edge 1e30, nearly flattened": (255, 127, 127),  # the edge over white
    "marker 1e30, edge 1e28, nearly flattened": (0, 0, 0),
    "marker 1e30, edge 1e30, flattened below single precision": (255, 255, 255),
    "marker 1e20, edge 1e19, flattened onto the diagonal": (255, 255, 255),
    "marker 1e20, edge 1e19, flattened onto a steep line": (255, 255, 255),
}

UNDER_LIMIT = """
import json, resource, sys
import _quenlark_core as q
with open("/proc/self/statm") as f:
    used = int(f.read().split()[0]) * resource.getpagesize()
# Room for a 600 x 600 render and its encoding several times over, far less than the huge cases took.
resource.setrlimit(resource.RLIMIT_AS, (used + 1_200_000_000, resource.RLIM_INFINITY))
%s
try:
    png = s.to_png(dpi=72)
except BaseException as e:
    print(json.dumps({"error": type(e).__name__ + ": " + str(e)}))
else:
    sys.stdout.buffer.write(png)
"""


def exported_under_limit(build):
    """What a child process under the memory limit writes for the scene `s` that `build` makes: its PNG, or
    the error as JSON."""
    r = subprocess.run([sys.executable, "-c", UNDER_LIMIT % build], capture_output=True, timeout=120)
    assert r.returncode == 0, r.stderr.decode(errors="replace")
    return r.stdout


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
@pytest.mark.parametrize("name", list(HUGE_CASES))
def test_huge_geometry_and_rasters_under_a_memory_limit(name):
    build, expected = HUGE_CASES[name]
    out = exported_under_limit(build)
    if expected != "png":
        assert json.loads(out) == {"error": expected}
        return
    img = pixels(out)
    assert img.shape == (600, 600, 4)
    if name == "dashes from -6e7":
        # -6e7 is 3 modulo 9: on-intervals are [9k + 3, 9k + 9).
        row = img[300, :, 0]
        on = np.mod(np.arange(600) + 0.5, 9.0) >= 3.0
        assert (row[on] == 0).all() and (row[~on] == 255).all()
    elif name == "dashes turning beyond the raster":
        # The pattern starts at x = -1e8 and comes back along the same row after 2e8 pt: a column is dark when
        # either pass has a dash there. The turn 1e8 pt to the right lies far beyond the raster, though the two
        # segments meeting there are 2e8 long.
        centre = np.arange(600) + 0.5
        on = (np.mod(centre + 1e8, 9.0) < 6.0) | (np.mod(3e8 - centre, 9.0) < 6.0)
        assert (img[100, on, 0] == 0).all() and (img[100, ~on, 0] == 255).all()
        assert 0 < on.mean() < 1
    elif name == "dashes over 1e6 pt":
        assert {length for on, length in runs(img[50, :, 0] < 128)[1:-1] if on} == {6}
    elif name == "marker 3e9 beside the raster":
        assert (img[..., :3] == 255).all()  # the circle's left edge passes 1.5e9 px to the right
    elif name == "line of width 1e12":
        assert (img[..., :3] == (0, 0, 255)).all()
    elif name in UNIFORM_HUGE_CASES:
        assert (img[..., :3] == UNIFORM_HUGE_CASES[name]).all()
    elif name == "marker 1e15, edge 1e15, nearly flattened":
        # Each pixel's centre in the group's own space: one pixel down is 1e12 down and 2e12 to the left there.
        y, x = np.mgrid[0:600, 0:600] + 0.5
        r = np.hypot(x - 2e12 * y - 300.0, 1e12 * y - 300.0)
        colour = np.where((r <= 5e14)[..., None], (128, 0, 0), np.where((r <= 1e15)[..., None], (255, 127, 127), 255))
        near_a_side = (np.abs(r - 5e14) <= 2.3e12) | (np.abs(r - 1e15) <= 2.3e12)  # a pixel spans 2.24e12
        assert 0 < near_a_side.sum() <= 2400
        wrong = ~(img[..., :3] == colour).all(axis=-1) & ~near_a_side
        assert wrong.sum() == 0, np.argwhere(wrong)[:5].tolist()
    else:
        # The markers' edges are as wide as their diameters: their inner side falls on the raster, so it
        # shows the edge colour, the fill colour inside the edge, or both.
        colours = {tuple(c) for c in img.reshape(-1, 4)[:, :3]}
        assert colours <= {(c, 0, 0) for c in range(256)}


# Circles far larger than the page whose side runs through it: diameter, which side, the linear part of the
# group the marker is drawn in, and where on the page the middle of the side lies (the group's translation
# puts it there). The marker's position and the template's coordinates cancel at the side, so its place is
# exact at any size: single precision put the side of the 1e10 circle 212 px away, the fill of larger ones off
# the page. Circles 5e5 across are cut into pieces that the rasterizer's flattener drew up to 0.11 px off.
# Each side is where two of the marker's arcs meet: elsewhere they lie up to 0.2 pt off the circle.
MIDDLE, TOP, BOTTOM = (300.3, 300.6), (300.3, 0.0), (300.3, 600.0)
PLAIN, SHEARED, STRETCHED = (1, 0, 0, 1), (1, 0, 0.5, 2), (2, 0, 0, 0.5)
HUGE_CIRCLE_SIDES = {
    "5e5, right side, its middle at the top": (5e5, "right", PLAIN, TOP),
    "5e5, right side, stretched, its middle at the bottom": (5e5, "right", STRETCHED, BOTTOM),
    "1e10, right side": (1e10, "right", PLAIN, MIDDLE),
    "1e10, left side, sheared": (1e10, "left", SHEARED, MIDDLE),
    "1e10, bottom side, stretched": (1e10, "bottom", STRETCHED, MIDDLE),
    "1e15, right side, sheared": (1e15, "right", SHEARED, MIDDLE),
    "1e15, bottom side": (1e15, "bottom", PLAIN, MIDDLE),
    "1e20, right side": (1e20, "right", PLAIN, MIDDLE),
    "1e20, left side, sheared": (1e20, "left", SHEARED, MIDDLE),
    "1e20, bottom side, stretched": (1e20, "bottom", STRETCHED, MIDDLE),
}


def coverage_left_of(boundary):
    """How much of each pixel of the 600 x 600 page lies left of the curve x = boundary(y), integrated over 64
    sub-rows of each row (exact for a curve that is straight across a sub-row)."""
    sub = 64
    ys = (np.arange(600 * sub) + 0.5) / sub
    xb = np.clip(boundary(ys), 0.0, 600.0)
    whole = np.floor(xb).astype(int)
    rows = np.repeat(np.arange(600), sub)
    full = np.zeros((600, 601))
    np.add.at(full, (rows, np.zeros_like(rows)), 1.0)
    np.add.at(full, (rows, whole), -1.0)
    part = np.zeros((600, 601))
    np.add.at(part, (rows, whole), xb - whole)
    return (np.cumsum(full, axis=1) + part)[:, :600] / sub


def exact_disc_coverage(grown, diameter, side, group, at):
    """The coverage of each pixel by the disc about the centre of the marker of `diameter` placed as
    HUGE_CIRCLE_SIDES places it, whose radius is the marker's grown by `grown`."""
    r = diameter / 2
    a, _, c, d = group
    X, Y = at

    def across(along):
        # How far out from the middle of the marker's side the disc's side lies, `along` the side from that
        # middle, written so that nothing cancels (r + grown is r itself in double precision at 1e20).
        rho = r + grown
        return grown - along**2 / (rho + np.sqrt(rho**2 - along**2))

    if side == "right":  # centre at (-r, 0) in the group: inside, x < a * gx + c * gy + X
        return coverage_left_of(lambda y: a * across((y - Y) / d) + c * (y - Y) / d + X)
    if side == "left":  # centre at (r, 0): inside, x > ...
        return 1.0 - coverage_left_of(lambda y: -a * across((y - Y) / d) + c * (y - Y) / d + X)
    # Bottom: centre at (0, -r), group without shear: inside, y < d * gy + Y.
    return coverage_left_of(lambda x: d * across((x - X) / a) + Y).T


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
@pytest.mark.parametrize("edge", [None, 20.0], ids=["fill", "fill and edge"])
@pytest.mark.parametrize("name", list(HUGE_CIRCLE_SIDES))
def test_the_side_of_a_huge_circle_lies_within_a_sixteenth_of_a_pixel_of_the_exact_circle(name, edge):
    """A round marker filled blue, alone or under a red edge 20 pt wide, drawn under a memory limit: where its
    side crosses the page, each pixel's coverage by the fill, and by the edge's outer side, is that of the exact
    disc to within 1/16 (the side lies within 1/16 px of the exact circle)."""
    diameter, side, group, at = HUGE_CIRCLE_SIDES[name]
    r = diameter / 2
    position = {"right": (-r, 0.0), "left": (r, 0.0), "bottom": (0.0, -r)}[side]
    style = "" if edge is None else f", edge_color=(255, 0, 0, 255), edge_width={edge!r}"
    img = pixels(exported_under_limit(
        f"s = q.Scene(600, 600); s.begin_group(*{group!r}, *{at!r}); "
        f"s.add_markers_xform([{position[0]!r}], [{position[1]!r}], 1, 0, 1, 0, 'o', {diameter!r}, (0, 0, 255, 255)"
        f"{style}); s.end_group()")) / 255.0
    # Blue shows inside the fill, or inside the edge's inner side; green nowhere but on white.
    blue = 1.0 - img[..., 0]
    drawn = 1.0 - img[..., 1]
    half = 0.0 if edge is None else edge / 2
    for seen, grown in ((blue, -half), (drawn, half)):
        exact = exact_disc_coverage(grown, diameter, side, group, at)
        crossed = (exact > 0.01) & (exact < 0.99)
        assert 300 <= crossed.sum() <= 2400  # the side crosses the page
        assert np.abs(seen - exact).max() <= 1 / 16 + 1 / 255, np.argwhere(np.abs(seen - exact) > 1 / 16)[:5].tolist()
