"""project3d and cube_screen_bbox against a camera built with NumPy's cross products."""

import itertools
import math

import numpy as np
import pytest

import _quenlark_core as q

ANGLES = [(0.0, 0.0), (30.0, -60.0), (-45.0, 135.0), (10.0, 370.0), (89.0, 20.0), (-120.0, 45.0)]


def camera(elev, azim):
    e, a = np.radians(elev), np.radians(azim)
    view = np.array([np.cos(e) * np.cos(a), np.cos(e) * np.sin(a), np.sin(e)])
    right = np.cross([0.0, 0.0, 1.0], view)
    right /= np.linalg.norm(right)
    return view, right, np.cross(view, right)


@pytest.mark.parametrize("elev, azim", ANGLES)
def test_project3d_matches_an_orthographic_camera(elev, azim):
    rng = np.random.default_rng(11)
    xs, ys, zs = rng.uniform(-3, 7, 200), rng.uniform(100, 101, 200), rng.uniform(-1e3, 1e3, 200)
    box = dict(xmin=-3.0, xspan=10.0, ymin=100.0, yspan=1.0, zmin=-1e3, zspan=2e3)
    screen = dict(ccx=320.0, ccy=240.0, scx=0.03, scy=-0.01, scale=410.0)
    dx, dy, depth = q.project3d(xs, ys, zs, elev, azim, *box.values(), *screen.values())
    view, right, up = camera(elev, azim)
    p = np.stack(
        [(xs - box["xmin"]) / box["xspan"] - 0.5, (ys - box["ymin"]) / box["yspan"] - 0.5,
         (zs - box["zmin"]) / box["zspan"] - 0.5],
        axis=1,
    )
    np.testing.assert_allclose(dx, screen["ccx"] + (p @ right - screen["scx"]) * screen["scale"], atol=1e-9)
    np.testing.assert_allclose(dy, screen["ccy"] - (p @ up - screen["scy"]) * screen["scale"], atol=1e-9)
    np.testing.assert_allclose(depth, p @ view, atol=1e-12)


def test_project3d_by_keyword_equals_positional():
    names = "xs ys zs elev azim xmin xspan ymin yspan zmin zspan ccx ccy scx scy scale".split()
    args = [[1.0, 2.0], [3.0, 4.0], [5.0, 6.0], 20.0, 30.0, 0.0, 4.0, 1.0, 5.0, 2.0, 6.0, 1.0, 2.0, 0.1, 0.2, 3.0]
    assert q.project3d(**dict(zip(names, args))) == q.project3d(*args)
    assert q.project3d.__text_signature__ == "(" + ", ".join(names) + ")"


def test_box_centre_at_elev_0_azim_0():
    dx, dy, depth = q.project3d([5.0], [5.0], [5.0], 0.0, 0.0, 0.0, 10.0, 0.0, 10.0, 0.0, 10.0, 100.0, 50.0, 0.25,
                                0.5, 8.0)
    assert (dx, dy, depth) == ([100.0 - 0.25 * 8.0], [50.0 + 0.5 * 8.0], [0.0])
    # At (0, 0) the screen's right is +y and its up +z; +x points at the viewer.
    dx, dy, depth = q.project3d([1.0], [1.0], [1.0], 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0)
    assert (dx, dy, depth) == ([0.5], [-0.5], [0.5])


@pytest.mark.parametrize("azim", [0.0, 33.0, -170.0])
@pytest.mark.parametrize("elev", [90.0, -90.0])
def test_looking_straight_down_uses_x_as_right(elev, azim):
    dx, dy, _ = q.project3d([1.0, 0.0], [0.0, 1.0], [0.5, 0.5], elev, azim, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0,
                            0.0, 0.0, 1.0)
    # R = (1, 0, 0) whatever the azimuth; U = V x R = (0, +-1, 0) up to rounding of cos 90 degrees.
    np.testing.assert_allclose(dx, [0.5, -0.5], atol=1e-12)
    sign = 1.0 if elev > 0 else -1.0
    np.testing.assert_allclose(dy, [0.5 * sign, -0.5 * sign], atol=1e-12)


def test_lengths_are_truncated_and_non_finite_values_carried():
    out = q.project3d([1.0, 2.0, 3.0], [1.0, 2.0], [1.0, 2.0, 3.0, 4.0, 5.0], 10, 20, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert [len(v) for v in out] == [2, 2, 2]
    dx, dy, depth = q.project3d([0.5, math.nan, 0.2], [0.1] * 3, [0.3] * 3, 10, 20, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert all(math.isnan(v[1]) for v in (dx, dy, depth))
    assert all(math.isfinite(v[i]) for v in (dx, dy, depth) for i in (0, 2))
    dx, _, _ = q.project3d([0.5], [0.5], [0.5], 10, 20, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1)
    assert not math.isfinite(dx[0])


@pytest.mark.parametrize("elev, azim", ANGLES)
def test_cube_screen_bbox_matches_projected_corners(elev, azim):
    _, right, up = camera(elev, azim)
    corners = np.array(list(itertools.product([-0.5, 0.5], repeat=3)))
    sx, sy = corners @ right, corners @ up
    np.testing.assert_allclose(q.cube_screen_bbox(elev, azim), [sx.min(), sx.max(), sy.min(), sy.max()], atol=1e-14)


def test_cube_screen_bbox_special_angles():
    assert q.cube_screen_bbox(0.0, 0.0) == (-0.5, 0.5, -0.5, 0.5)
    inf = math.inf
    assert q.cube_screen_bbox(math.nan, 0.0) == (inf, -inf, inf, -inf)
    assert q.cube_screen_bbox(0.0, math.inf) == (inf, -inf, inf, -inf)
    with pytest.raises(TypeError, match="^argument 'azim': "):
        q.cube_screen_bbox(0.0, "x")


def exact_camera(elev, azim):
    """V, R, U in plain floats, step by step as the camera is defined (libm's cos, sin and sqrt)."""
    e, a = elev * 0.017453292519943295, azim * 0.017453292519943295
    v = (math.cos(e) * math.cos(a), math.cos(e) * math.sin(a), math.sin(e))
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    v = tuple(c / length for c in v)
    r = (v[2] * 0.0 - v[1], v[0] - v[2] * 0.0, v[1] * 0.0 - v[0] * 0.0)
    if r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < 1e-12:
        r = (1.0, 0.0, 0.0)
    length = math.sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2])
    r = tuple(c / length for c in r)
    u = (v[1] * r[2] - v[2] * r[1], v[2] * r[0] - v[0] * r[2], v[0] * r[1] - v[1] * r[0])
    return v, r, u


@pytest.mark.parametrize("elev, azim", ANGLES)
def test_projection_is_exact_with_products_rounded_and_z_added_last(elev, azim):
    # Each product rounded on its own, the first two terms added and the z term last (project3d writes the
    # y term first, cube_screen_bbox the x term): bit for bit, not just close.
    v, r, u = exact_camera(elev, azim)
    rng = np.random.default_rng(5)
    pts = rng.uniform(-0.5, 0.5, (300, 3)).tolist()
    dx, dy, depth = q.project3d(*zip(*pts), elev, azim, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 1.0, 2.0, 0.125, 0.25, 3.0)
    for i, (x, y, z) in enumerate(pts):
        p = ((x - 0.0) / 1.0 - 0.5, (y - 0.0) / 1.0 - 0.5, (z - 0.0) / 1.0 - 0.5)
        yxz = [p[1] * w[1] + p[0] * w[0] + p[2] * w[2] for w in (r, u, v)]
        assert (dx[i], dy[i], depth[i]) == (1.0 + (yxz[0] - 0.125) * 3.0, 2.0 - (yxz[1] - 0.25) * 3.0, yxz[2])
    corners = list(itertools.product([-0.5, 0.5], repeat=3))
    sx = [c[0] * r[0] + c[1] * r[1] + c[2] * r[2] for c in corners]
    sy = [c[0] * u[0] + c[1] * u[1] + c[2] * u[2] for c in corners]
    assert q.cube_screen_bbox(elev, azim) == (min(sx), max(sx), min(sy), max(sy))
