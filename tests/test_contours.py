"""contour_lines against the grid-edge crossings of an independent scan; contourf_image against SciPy's
bilinear interpolation."""

import math

import numpy as np
import pytest
from scipy import ndimage

import _quenlark_core as q


# --- contour_lines ---------------------------------------------------------------------------------------


def edge_crossings(z, level):
    """Every point where the level crosses a grid edge that borders at least one all-finite cell, as
    (x = column, y = row), with the edge's two ends in (row, column)."""
    h, w = z.shape
    finite = np.isfinite(z)
    cell_ok = finite[:-1, :-1] & finite[:-1, 1:] & finite[1:, :-1] & finite[1:, 1:]
    points = []
    for r in range(h):
        for c in range(w):
            for dr, dc in ((0, 1), (1, 0)):
                r2, c2 = r + dr, c + dc
                if r2 >= h or c2 >= w:
                    continue
                # Cells on either side of this edge.
                if dr == 0:
                    sides = [(r - 1, c), (r, c)]
                else:
                    sides = [(r, c - 1), (r, c)]
                if not any(0 <= sr < h - 1 and 0 <= sc < w - 1 and cell_ok[sr, sc] for sr, sc in sides):
                    continue
                a, b = z[r, c], z[r2, c2]
                if (a >= level) == (b >= level):
                    continue
                t = (level - a) / (b - a)
                points.append((c + t * dc, r + t * dr))
    return points


def line_points(lines, level_index=None):
    return [p for idx, _, pts in lines if level_index in (None, idx) for p in pts]


def share_a_cell(p, q_):
    """Two crossing points are joined by a segment only if they lie on the boundary of one cell."""
    cells = lambda pt: {(math.floor(pt[1]) - dr, math.floor(pt[0]) - dc) for dr in (0, 1) for dc in (0, 1)
                        if (dr == 0 or pt[1] == math.floor(pt[1])) and (dc == 0 or pt[0] == math.floor(pt[0]))}
    return bool(cells(p) & cells(q_))


def smooth_field(w, h):
    y, x = np.mgrid[0:h, 0:w]
    return np.sin(x / 5.3) * np.cos(y / 4.1) + 0.02 * x + np.exp(-((x - w / 3) ** 2 + (y - h / 2) ** 2) / 30.0)


@pytest.mark.parametrize("levels", [[0.0], [-0.7, -0.2, 0.35, 0.9, 1.2]])
def test_lines_pass_through_exactly_the_crossed_edges(levels):
    z = smooth_field(41, 29)
    lines = q.contour_lines(z.ravel(), 41, 29, levels)
    assert [idx for idx, _, _ in lines] == sorted(idx for idx, _, _ in lines)
    for k, level in enumerate(levels):
        got = sorted(line_points(lines, k))
        ref = sorted(edge_crossings(z, level))
        assert len(got) == len(ref)  # every crossing is visited once, closed lines do not repeat a point
        np.testing.assert_allclose(got, ref, rtol=0, atol=1e-12)
        mine = [(closed, pts) for idx, closed, pts in lines if idx == k]
        # Open chains first, then loops; a chain ends on the border, a loop closes through a cell.
        flags = [closed for closed, _ in mine]
        assert flags == sorted(flags)
        for closed, pts in mine:
            assert all(share_a_cell(a, b) for a, b in zip(pts, pts[1:]))
            if closed:
                assert len(pts) >= 3 and share_a_cell(pts[-1], pts[0])
            else:
                for end in (pts[0], pts[-1]):
                    assert end[0] in (0.0, 40.0) or end[1] in (0.0, 28.0)


def test_nan_holes_end_lines_at_the_missing_cells():
    z = smooth_field(30, 30)
    z[10:14, 8:20] = np.nan
    z[25, 3] = np.inf
    lines = q.contour_lines(z.ravel().tolist(), 30, 30, [0.1, 0.5])
    for k, level in enumerate([0.1, 0.5]):
        np.testing.assert_allclose(sorted(line_points(lines, k)), sorted(edge_crossings(z, level)), atol=1e-12)
    assert any(not closed for _, closed, _ in lines)


@pytest.mark.parametrize(
    "grid, level, expected",
    [
        # Case 2: right to bottom.
        ([[0, 0], [0, 1]], 0.5, [(False, [(1.0, 0.5), (0.5, 1.0)])]),
        # A single raised point gives one closed loop, first point not repeated.
        ([[0, 0, 0], [0, 1, 0], [0, 0, 0]], 0.5, [(True, [(1.0, 0.5), (0.5, 1.0), (1.0, 1.5), (1.5, 1.0)])]),
        # Saddles: the inside corners are joined through the cell when its centre (the mean) is inside.
        ([[1, 0], [0, 1]], 0.5, [(False, [(0.5, 0.0), (1.0, 0.5)]), (False, [(0.5, 1.0), (0.0, 0.5)])]),
        ([[1, 0], [0, 1]], 0.6, [(False, [(0.0, 0.4), (0.4, 0.0)]), (False, [(1.0, 0.6), (0.6, 1.0)])]),
        ([[0, 1], [1, 0]], 0.5, [(False, [(0.0, 0.5), (0.5, 0.0)]), (False, [(1.0, 0.5), (0.5, 1.0)])]),
        ([[0, 1], [1, 0]], 0.6, [(False, [(0.6, 0.0), (1.0, 0.4)]), (False, [(0.4, 1.0), (0.0, 0.6)])]),
        # A level equal to a corner value: the corner is inside and the crossings land on it.
        ([[1, 0], [0, 0]], 1.0, [(False, [(0.0, 0.0), (0.0, 0.0)])]),
        ([[2, 1], [1, 1]], 1.0, []),
    ],
)
def test_cell_cases(grid, level, expected):
    z = np.array(grid, dtype=float)
    h, w = z.shape
    got = q.contour_lines(z.ravel(), w, h, [level])
    assert [idx for idx, _, _ in got] == [0] * len(expected)
    assert len(got) == len(expected)
    for (_, closed, pts), (e_closed, e_pts) in zip(got, expected):
        assert closed == e_closed
        np.testing.assert_allclose(pts, e_pts, rtol=0, atol=1e-15)


def test_chain_through_several_cells_and_loop_order():
    # A ridge along row 1 gives one open chain on each side of it; a bump gives a loop that comes after them.
    z = np.zeros((5, 7))
    z[1, :] = 1.0
    z[3, 4] = 1.0
    lines = q.contour_lines(z.ravel(), 7, 5, [0.5])
    assert [closed for _, closed, _ in lines] == [False, False, True]
    assert [len(pts) for _, _, pts in lines] == [7, 7, 4]
    assert lines[0][2][0] == (0.0, 0.5)


SEGMENTS = {1: [("bottom", "left")], 14: [("bottom", "left")], 2: [("right", "bottom")], 13: [("right", "bottom")],
            3: [("right", "left")], 12: [("right", "left")], 4: [("top", "right")], 11: [("top", "right")],
            6: [("top", "bottom")], 9: [("top", "bottom")], 7: [("top", "left")], 8: [("top", "left")]}


def reference_contour_lines(values, w, h, levels):
    """The extraction rule written out: marching squares cell by cell, an edge map from grid-edge keys to the
    (at most two) segments touching the edge in segment order, open chains from edges with one segment,
    then closed loops."""
    out = []
    for index, level in enumerate(levels):
        segs = []
        for r in range(h - 1):
            for c in range(w - 1):
                tl, tr, bl, br = values[r * w + c], values[r * w + c + 1], values[(r + 1) * w + c], values[(r + 1) * w + c + 1]
                if not all(math.isfinite(v) for v in (tl, tr, bl, br)):
                    continue
                code = 8 * (tl >= level) + 4 * (tr >= level) + 2 * (br >= level) + (bl >= level)

                def t(a, b):
                    return 0.5 if b - a == 0 else (level - a) / (b - a)

                point = {"top": (c + t(tl, tr), float(r)), "left": (float(c), r + t(tl, bl)),
                         "bottom": (c + t(bl, br), float(r + 1)), "right": (float(c + 1), r + t(tr, br))}
                key = {"top": 2 * (r * w + c), "bottom": 2 * ((r + 1) * w + c), "left": 2 * (r * w + c) + 1,
                       "right": 2 * (r * w + c + 1) + 1}
                if code in (5, 10):
                    centre_inside = (tl + tr + br + bl) * 0.25 >= level
                    cut = [("left", "top"), ("right", "bottom")]
                    join = [("top", "right"), ("bottom", "left")]
                    pairs = cut if (code == 5) == centre_inside else join
                else:
                    pairs = SEGMENTS.get(code, [])
                segs += [(point[a], point[b], key[a], key[b]) for a, b in pairs]
        edges = {}
        for i, (_, _, e1, e2) in enumerate(segs):
            edges.setdefault(e1, []).append(i)
            edges.setdefault(e2, []).append(i)
        visited = [False] * len(segs)

        def walk(start, entry):
            p1, p2, e1, e2 = segs[start]
            points = [p1 if e1 == entry else p2]
            current, entered = start, entry
            while True:
                visited[current] = True
                p1, p2, e1, e2 = segs[current]
                exit_is_first = e1 != entered
                exit_edge = e1 if exit_is_first else e2
                if exit_edge == entry:
                    return index, True, points
                points.append(p1 if exit_is_first else p2)
                following = [s for s in edges[exit_edge] if not visited[s]]
                if not following:
                    return index, False, points
                current, entered = following[0], exit_edge

        for i, (_, _, e1, e2) in enumerate(segs):
            if visited[i]:
                continue
            if len(edges[e1]) == 1:
                out.append(walk(i, e1))
            elif len(edges[e2]) == 1:
                out.append(walk(i, e2))
        out += [walk(i, segs[i][2]) for i in range(len(segs)) if not visited[i]]
    return out


def awkward_grid(seed, w, h):
    """Noise with plateaus, values equal to the levels, saddles, holes of NaN and infinities."""
    rng = np.random.default_rng(seed)
    z = np.round(rng.normal(0.0, 1.0, (h, w)), 1)
    z[rng.random((h, w)) < 0.05] = np.nan
    z[rng.random((h, w)) < 0.01] = np.inf
    z[h // 3 : h // 3 + 3, 2:6] = 0.5
    return z


@pytest.mark.parametrize("seed, w, h", [(1, 30, 20), (2, 17, 41), (3, 2, 25), (4, 25, 2), (5, 45, 45)])
def test_lines_follow_the_extraction_rule_exactly(seed, w, h):
    z = awkward_grid(seed, w, h)
    levels = [0.0, 0.5, -1.2, 0.31, 2.0]
    values = z.ravel().tolist()
    assert q.contour_lines(z.ravel(), w, h, levels) == reference_contour_lines(values, w, h, levels)


def test_levels_are_reported_by_position():
    z = [0.0, 1.0, 2.0, 3.0]
    assert q.contour_lines(z, 2, 2, []) == []
    lines = q.contour_lines(z, 2, 2, [10.0, 1.5, math.nan, 0.5, -4.0])
    assert [idx for idx, _, _ in lines] == [1, 3]


def test_degenerate_grids_and_surplus_values():
    assert q.contour_lines([0.0, 1.0, 2.0], 3, 1, [0.5]) == []
    assert q.contour_lines([0.0, 1.0, 2.0], 1, 3, [0.5]) == []
    assert q.contour_lines([0.0, 0.0, 0.0, 1.0, 99.0, -5.0], 2, 2, [0.5]) == q.contour_lines([0, 0, 0, 1], 2, 2, [0.5])


@pytest.mark.parametrize("fn", ["contour_lines", "contourf_image"])
def test_grid_check_messages(fn):
    def call(values, w, h):
        if fn == "contour_lines":
            return q.contour_lines(values, w, h, [0.5])
        return q.contourf_image(values, w, h, [0.0, 1.0], b"\0" * 4, 1)

    with pytest.raises(ValueError) as info:
        call([0.0] * 5, 3, 2)
    assert str(info.value) == (
        f"{fn}: grid is 3x2 = 6 values but only 5 were given; rows must all be the same length"
    )
    with pytest.raises(ValueError, match=rf"^{fn}: grid is 1x4 = 4 values but only 3 were given;"):
        call([0.0] * 3, 1, 4)
    with pytest.raises(ValueError) as info:
        call([], 65536, 65536)
    assert str(info.value) == f"{fn}: grid shape 65536x65536 overflows"
    # 65535 x 65537 = 2^32 - 1 fits: only the short data is reported.
    with pytest.raises(ValueError, match=rf"^{fn}: grid is 65535x65537 = 4294967295 values but only 0 were"):
        call([], 65535, 65537)


def test_contour_lines_argument_errors():
    with pytest.raises(TypeError, match="^argument 'levels': "):
        q.contour_lines([0.0] * 4, 2, 2, 0.5)
    with pytest.raises(TypeError, match="^argument 'w': "):
        q.contour_lines([0.0] * 4, 2.0, 2, [0.5])
    assert q.contour_lines.__text_signature__ == "(values, w, h, levels)"


# --- contourf_image --------------------------------------------------------------------------------------

LUT3 = bytes([10, 20, 30, 255, 40, 50, 60, 200, 70, 80, 90, 100])


def image_array(result):
    pixels, w, h = result
    assert len(pixels) == w * h * 4
    return np.frombuffer(pixels, dtype=np.uint8).reshape(h, w, 4)


@pytest.mark.parametrize("upsample", [1, 3, 8])
def test_contourf_matches_bilinear_interpolation_and_band_lookup(upsample):
    rng = np.random.default_rng(3)
    z = rng.uniform(-1.0, 4.0, (6, 9))
    edges = np.array([-0.5, 0.7, 1.9, 3.5])
    img = image_array(q.contourf_image(z.ravel(), 9, 6, edges, LUT3, upsample))
    H, W = 5 * upsample + 1, 8 * upsample + 1
    assert img.shape == (H, W, 4)
    rows, cols = np.mgrid[0:H, 0:W]
    gy = (H - 1 - rows) / upsample  # image row 0 shows the last grid row
    gx = cols / upsample
    v = ndimage.map_coordinates(z, [gy.ravel(), gx.ravel()], order=1, mode="nearest").reshape(H, W)
    eps = (edges[-1] - edges[0]) * 1e-9
    band = np.searchsorted(edges[1:-1], v, side="right")
    lut = np.frombuffer(LUT3, dtype=np.uint8).reshape(3, 4)
    expected = np.where(((v < edges[0] - eps) | (v > edges[-1] + eps))[..., None], 0, lut[band])
    clear = np.min(np.abs(v[..., None] - edges), axis=-1) > 1e-9
    np.testing.assert_array_equal(img[clear], expected[clear])
    assert clear.mean() > 0.99
    assert (img[..., 3] == 0).any() and (img[..., 3] == 255).any()


def test_contourf_corners_show_the_grid_values_bottom_up():
    z = [0.5, 1.5, 2.5, 0.2]  # row 0: 0.5 1.5; row 1: 2.5 0.2
    lut = bytes([1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3])
    small = image_array(q.contourf_image(z, 2, 2, [0.0, 1.0, 2.0, 3.0], lut, 1))
    assert small[..., 0].tolist() == [[3, 1], [1, 2]]
    big = image_array(q.contourf_image(z, 2, 2, [0.0, 1.0, 2.0, 3.0], lut, 4))
    assert big.shape == (5, 5, 4)
    assert [big[0, 0, 0], big[0, 4, 0], big[4, 0, 0], big[4, 4, 0]] == [3, 1, 1, 2]
    assert q.contourf_image(z, 2, 2, [0.0, 1.0, 2.0, 3.0], lut, 0) == q.contourf_image(z, 2, 2, [0, 1, 2, 3], lut, 1)


@pytest.mark.parametrize(
    "value, band",
    [(1.0, 1), (2.0, 1), (2 + 1e-10, 1), (-1e-10, 0), (0.0, 0), (0.999, 0), (2 + 3e-9, None), (-3e-9, None)],
)
def test_contourf_band_edges(value, band):
    lut = bytes([10, 11, 12, 13, 20, 21, 22, 23])
    pixels, _, _ = q.contourf_image([value] * 4, 2, 2, [0.0, 1.0, 2.0], lut, 1)
    expected = bytes(4) if band is None else lut[4 * band : 4 * band + 4]
    assert pixels == expected * 4


def test_contourf_non_finite_samples_blank_their_neighbours():
    z = np.ones((4, 5))
    z[2, 3] = np.nan
    img = image_array(q.contourf_image(z.ravel(), 5, 4, [0.0, 2.0], bytes([9, 9, 9, 9]), 1))
    blank = {(r, c) for r in range(4) for c in range(5) if img[3 - r, c, 3] == 0}
    assert blank == {(2, 3), (1, 3), (2, 2), (1, 2)}
    # Upsampled, every pixel whose bilinear stencil reaches the NaN is blank, also where its weight is 0.
    img = image_array(q.contourf_image(z.ravel(), 5, 4, [0.0, 2.0], bytes([9, 9, 9, 9]), 2))
    blank = {((6 - i) / 2, j / 2) for i in range(7) for j in range(9) if img[i, j, 3] == 0}
    assert blank == {(gy, gx) for gy in (1.0, 1.5, 2.0, 2.5) for gx in (2.0, 2.5, 3.0, 3.5)}


@pytest.mark.parametrize(
    "values, w, h, edges", [([0.0] * 4, 2, 2, [1.0]), ([0.0] * 4, 4, 1, [0.0, 1.0]), ([0.0] * 4, 1, 4, [0.0, 1.0])]
)
def test_contourf_empty_results(values, w, h, edges):
    assert q.contourf_image(values, w, h, edges, b"", 2) == (b"", 0, 0)


def test_contourf_short_lookup_table_is_an_internal_error():
    z = [0.0, 0.5, 1.5, 1.9]
    # Only band 0 is needed: a table of one band is enough.
    assert q.contourf_image([0.1, 0.2, 0.3, 0.4], 2, 2, [0.0, 1.0, 2.0], bytes(4), 1)[1:] == (2, 2)
    with pytest.raises(BaseException) as info:
        q.contourf_image(z, 2, 2, [0.0, 1.0, 2.0], bytes(6), 1)
    assert not isinstance(info.value, Exception)
    assert str(info.value) == "index out of bounds: the len is 6 but the index is 6"


@pytest.mark.parametrize("w, h, upsample, gb", [(401, 301, 100, "4.8"), (3, 3, 2**32 - 1, None)])
def test_contourf_refuses_images_over_the_limit(w, h, upsample, gb):
    W, H = upsample * (w - 1) + 1, upsample * (h - 1) + 1
    gb = gb or f"{float(W) * float(H) * 4.0 / 1e9:.1f}"
    with pytest.raises(MemoryError) as info:
        q.contourf_image(np.zeros(w * h), w, h, [0.0, 1.0], bytes(4), upsample)
    assert str(info.value) == (
        f"contourf_image would allocate {W} x {H} px ({gb} GB, limit 4 GB); reduce the resolution or the bin count"
    )


def test_contourf_argument_errors():
    with pytest.raises(TypeError, match="^argument 'band_lut': "):
        q.contourf_image([0.0] * 4, 2, 2, [0.0, 1.0], "abcd", 1)
    with pytest.raises(OverflowError):
        q.contourf_image([0.0] * 4, 2, 2, [0.0, 1.0], [256, 0, 0, 0], 1)
    assert q.contourf_image.__text_signature__ == "(values, w, h, edges, band_lut, upsample)"
