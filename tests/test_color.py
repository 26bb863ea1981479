"""Colour conversions, vision-deficiency simulation and colormap scores, checked against independent NumPy
implementations of the published formulas (tests/color_reference.py)."""
import math

import numpy as np
import pytest

import _quenlark_core as q
import color_reference as ref

RNG = np.random.default_rng(20261212)
SAMPLE = [tuple(int(v) for v in c) for c in RNG.integers(0, 256, size=(1500, 3))] + [
    (255, 255, 255), (255, 0, 0), (0, 255, 0), (0, 0, 255), (1, 1, 1), (128, 128, 128), (0, 0, 1)]


def is_internal_error(exc):
    return isinstance(exc, BaseException) and not isinstance(exc, Exception)


# --- conversions -------------------------------------------------------------------------------------------

def test_linear_channels_match_the_srgb_curve_for_every_byte():
    got = np.array([q.srgb_to_linear((v, v, v))[0] for v in range(256)])
    np.testing.assert_allclose(got, ref.decode(np.arange(256)), rtol=1e-14, atol=1e-16)
    assert q.srgb_to_linear((255, 255, 255)) == (1.0, 1.0, 1.0)


@pytest.mark.parametrize("linear, expected", [
    ((0.5, 0.5, 0.5), (188, 188, 188)),
    ((-1.0, 2.0, math.nan), (0, 255, 0)),
    ((0.0, 1.0, 0.0031308), (0, 255, 10)),
])
def test_linear_to_srgb_encodes_and_clips(linear, expected):
    assert q.linear_to_srgb(linear) == expected


def test_linear_to_srgb_inverts_the_decode_for_every_byte():
    for v in range(256):
        lin = q.srgb_to_linear((v, 0, 255 - v))
        assert q.linear_to_srgb(lin) == (v, 0, 255 - v)


def test_xyz_matches_the_srgb_matrix_and_white_point():
    got = np.array([q.srgb_to_xyz(c) for c in SAMPLE])
    np.testing.assert_allclose(got, np.clip(ref.xyz(SAMPLE), 0, ref.WHITE), rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(q.srgb_to_xyz((255, 255, 255)), (0.95047, 1.0, 1.08883), rtol=1e-7)
    assert q.xyz_to_srgb((0.95047, 1.0, 1.08883)) == (255, 255, 255)


def test_lab_matches_cie_formula():
    got = np.array([q.srgb_to_lab(c) for c in SAMPLE])
    want = np.clip(ref.lab(SAMPLE), [0.0, -128.0, -128.0], [100.0, 127.0, 127.0])
    np.testing.assert_allclose(got, want, rtol=1e-9, atol=1e-9)
    l, a, b = q.srgb_to_lab((255, 255, 255))
    assert l == pytest.approx(100.0, abs=1e-9) and abs(a) < 1e-3 and abs(b) < 1e-3


def test_lab_to_srgb_clips_each_channel_on_its_own():
    r, g, b = q.lab_to_srgb((50.0, 200.0, 0.0))
    assert r == 255 and g == 0 and 0 < b < 255


def test_oklab_of_pure_red_is_the_published_value():
    np.testing.assert_allclose(q.srgb_to_oklab((255, 0, 0)), (0.627955, 0.224863, 0.125846), atol=5e-7)


def test_oklab_matches_published_transform():
    got = np.array([q.srgb_to_oklab(c) for c in SAMPLE])
    np.testing.assert_allclose(got, ref.oklab(SAMPLE), rtol=1e-9, atol=1e-12)


def test_oklab_to_srgb_matches_inverse_transform_and_clips():
    labs = [(0.3, 0.1, -0.05), (0.9, -0.2, 0.15), (0.5, 0.0, 0.0), (1.2, 0.0, 0.0)]
    for lab in labs:
        expected = tuple(ref.to_bytes(ref.encode(ref.linear_of_oklab(lab))))
        assert q.oklab_to_srgb(lab) == expected


def test_oklch_is_oklab_in_polar_form():
    for c in SAMPLE[:300]:
        l, a, b = q.srgb_to_oklab(c)
        L, C, h = q.srgb_to_oklch(c)
        assert L == l and C == pytest.approx(math.hypot(a, b), abs=1e-15)
        assert 0.0 <= h < 360.0
        if C > 1e-6:
            assert h == pytest.approx(math.degrees(math.atan2(b, a)) % 360.0, abs=1e-9)


def test_oklch_grey_has_no_chroma_and_a_hue_in_range():
    L, C, h = q.srgb_to_oklch((128, 128, 128))
    assert C < 1e-6 and 0.0 <= h < 360.0


@pytest.mark.parametrize("lch, same_as", [
    ((0.7, -0.1, 30.0), (0.7, 0.0, 30.0)),
    ((0.7, math.nan, 30.0), (0.7, 0.0, 30.0)),
    ((0.6, 0.1, 390.0), (0.6, 0.1, 30.0)),
    ((0.6, 0.1, -330.0), (0.6, 0.1, 30.0)),
])
def test_oklch_to_srgb_chroma_floor_and_hue_wrap(lch, same_as):
    assert q.oklch_to_srgb(lch) == q.oklch_to_srgb(same_as)


def test_reference_viewing_conditions_are_the_standard_cam16_values():
    v = ref.CAM16
    assert v["d"] == pytest.approx(0.88607765, abs=1e-8)
    assert v["f_l"] == pytest.approx(0.58480357, abs=1e-8)
    assert v["z"] == pytest.approx(1.92721360, abs=1e-8)
    assert v["n_bb"] == pytest.approx(1.00030400, abs=1e-8)
    assert v["a_w"] == pytest.approx(34.866244, abs=1e-6)


def test_cam16ucs_matches_li_2017_with_la_40_yb_20():
    colors = [c for c in SAMPLE if c != (0, 0, 0)]
    got = np.array([q.srgb_to_cam16ucs(c) for c in colors])
    want = ref.cam16ucs(colors)
    np.testing.assert_allclose(got[:, :2], want[:, :2], rtol=1e-9, atol=1e-9)
    chromatic = want[:, 1] > 1e-6
    dh = (got[chromatic, 2] - want[chromatic, 2] + 180.0) % 360.0 - 180.0
    assert np.max(np.abs(dh)) < 1e-7
    assert np.all((got[:, 2] >= 0.0) & (got[:, 2] < 360.0))


def test_cam16ucs_to_srgb_inverts_li_2017():
    for c in SAMPLE[:400]:
        if c == (0, 0, 0):
            continue
        jmh = tuple(float(v) for v in ref.cam16ucs([c])[0])
        assert q.cam16ucs_to_srgb(jmh) == c


def test_cam16ucs_of_black_and_zero_lightness():
    assert q.srgb_to_cam16ucs((0, 0, 0)) == (0.0, 0.0, 0.0)
    assert q.cam16ucs_to_srgb((0.0, 10.0, 90.0)) == (0, 0, 0)


@pytest.mark.parametrize("hue, same_as", [(540.0, 180.0), (-190.0, 170.0), (720.0 + 45.0, 45.0)])
def test_cam16ucs_hue_wraps(hue, same_as):
    for j, m in [(60.0, 20.0), (40.0, 35.0)]:
        assert q.cam16ucs_to_srgb((j, m, hue)) == q.cam16ucs_to_srgb((j, m, same_as))


@pytest.mark.parametrize("fn, bad, exc, text", [
    (q.srgb_to_lab, [255, 0, 0], TypeError, "argument 'rgb': 'list' object is not an instance of 'tuple'"),
    (q.srgb_to_lab, (255, 0), ValueError, "expected tuple of length 3, but got tuple of length 2"),
    (q.srgb_to_lab, (256, 0, 0), OverflowError, "out of range integral type conversion attempted"),
    (q.lab_to_srgb, (1.0, 2.0), ValueError, "expected tuple of length 3, but got tuple of length 2"),
    (q.cam16ucs_to_srgb, ("a", 1.0, 2.0), TypeError, "argument 'ucs': "),
    (q.xyz_to_srgb, None, TypeError, "argument 'xyz': 'None' is not an instance of 'tuple'"),
])
def test_argument_errors(fn, bad, exc, text):
    with pytest.raises(exc) as info:
        fn(bad)
    assert type(info.value) is exc
    assert str(info.value).startswith(text)


def test_float_triples_accept_ints():
    assert q.linear_to_srgb((1, 0, 0)) == (255, 0, 0)


# --- vision deficiency -------------------------------------------------------------------------------------

@pytest.mark.parametrize("kind", ["protanopia", "deuteranopia", "tritanopia"])
def test_simulate_cvd_matches_machado_2009(kind):
    for c in SAMPLE[:500]:
        assert q.simulate_cvd(c, kind) == tuple(ref.simulate_cvd(c, kind))
    assert q.simulate_cvd((255, 255, 255), kind) == (255, 255, 255)
    assert q.simulate_cvd((0, 0, 0), kind) == (0, 0, 0)


def test_simulate_cvd_tells_the_kinds_apart():
    red = (220, 30, 40)
    assert len({q.simulate_cvd(red, k) for k in ["protanopia", "deuteranopia", "tritanopia"]}) == 3


@pytest.mark.parametrize("kind, shown", [
    ("Protanopia", '"Protanopia"'), ("protan", '"protan"'), ('a"b\\c\n', '"a\\"b\\\\c\\n"'), ("", '""'),
    ("\x1b\x7f", '"\\u{1b}\\u{7f}"'), ("x\x85y", '"x\\u{85}y"'), ("\u200bé", '"\\u{200b}é"')])
def test_unknown_cvd_kind(kind, shown):
    with pytest.raises(ValueError) as info:
        q.simulate_cvd((255, 0, 0), kind)
    assert str(info.value) == "unknown CVD kind " + shown
    with pytest.raises(ValueError):
        q.cvd_safety_ratio([(0, 0, 0), (9, 9, 9)], kind)


def test_colour_is_converted_before_the_kind_is_checked():
    with pytest.raises(TypeError, match="argument 'rgb'"):
        q.simulate_cvd([1, 2, 3], "nonsense")
    with pytest.raises(TypeError, match="argument 'kind'"):
        q.simulate_cvd((1, 2, 3), 5)


def test_cam16ucs_distance_is_euclidean_in_cam16ucs():
    pairs = [(SAMPLE[i], SAMPLE[i + 1]) for i in range(0, 200, 2)]
    for a, b in pairs:
        assert q.cam16ucs_distance(a, b) == pytest.approx(ref.distance([a], [b]), rel=1e-9, abs=1e-9)
    assert q.cam16ucs_distance((10, 20, 30), (10, 20, 30)) == 0.0
    white_black = ref.distance([(255, 255, 255)], [(0, 0, 0)] * 1)
    assert q.cam16ucs_distance(b=(0, 0, 0), a=(255, 255, 255)) == pytest.approx(white_black, rel=1e-6)


def expected_safety_ratio(table, kind, indices):
    samples = [table[i] for i in indices]
    pairs = [(i, j) for i in range(len(samples)) for j in range(i + 1, len(samples))]
    base_d = {p: ref.distance([samples[p[0]]], [samples[p[1]]]) for p in pairs}
    differing = [p for p in pairs if base_d[p] > 1e-9]
    if not differing:
        return 1.0
    base = min(base_d[p] for p in differing)
    sim = [tuple(ref.simulate_cvd(s, kind)) for s in samples]
    least = min(ref.distance([sim[i]], [sim[j]]) for i, j in differing)
    return min(max(least / base, 0.0), 1.0)


@pytest.mark.parametrize("name, kind", [("viridis", "deuteranopia"), ("jet", "protanopia"),
                                        ("RdYlGn", "deuteranopia"), ("twilight", "tritanopia")])
def test_cvd_safety_ratio_of_builtin_maps(name, kind):
    table = q.colormap_table(name)
    indices = [k * 255 // 15 for k in range(16)]
    assert q.cvd_safety_ratio(table, kind) == pytest.approx(expected_safety_ratio(table, kind, indices), rel=1e-9)


@pytest.mark.parametrize("name, kind", [("cmo_phase", "deuteranopia"), ("twilight", "protanopia")])
def test_cyclic_map_with_equal_ends_is_not_reported_perfectly_safe(name, kind):
    # These maps start and end on the same colour; that pair must not decide the score.
    table = q.colormap_table(name)
    assert table[0] == table[255]
    ratio = q.cvd_safety_ratio(table, kind)
    assert ratio < 1.0
    assert ratio == pytest.approx(expected_safety_ratio(table, kind, [k * 17 for k in range(16)]), rel=1e-9)


def test_repeated_entry_does_not_hide_a_lost_contrast():
    # Red and green become nearly the same for a deuteranope; the repeated red must not mask that.
    table = [(200, 40, 40), (200, 40, 40), (40, 160, 40)]
    ratio = q.cvd_safety_ratio(table, "deuteranopia")
    assert ratio == pytest.approx(expected_safety_ratio(table, "deuteranopia", [0, 1, 2]), rel=1e-9)
    assert ratio < 0.5


def test_cvd_safety_ratio_samples_16_entries_of_long_tables():
    # Entry 15 of 17 is never sampled (indices floor(16k/15)); a near-copy of entry 16 there changes nothing.
    table = [(v * 15, 255 - v * 15, 128) for v in range(17)]
    table[15] = (table[16][0] - 1, table[16][1], table[16][2])
    indices = [16 * k // 15 for k in range(16)]
    assert 15 not in indices
    want = expected_safety_ratio(table, "protanopia", indices)
    assert q.cvd_safety_ratio(table, "protanopia") == pytest.approx(want, rel=1e-9)


@pytest.mark.parametrize("table, expected", [([], "nan"), ([(10, 20, 30)], "nan"), ([(7, 7, 7)] * 256, 1.0)])
def test_cvd_safety_ratio_small_and_flat_tables(table, expected):
    got = q.cvd_safety_ratio(table, "deuteranopia")
    if expected == "nan":
        assert math.isnan(got)
    else:
        assert got == expected


def test_perceptual_uniformity_matches_step_statistics():
    for name in ["viridis", "jet", "gray"]:
        table = q.colormap_table(name)
        steps = np.array([ref.distance([table[i]], [table[i + 1]]) for i in range(255)])
        want = steps.std() / steps.mean()
        assert q.perceptual_uniformity(table) == pytest.approx(want, rel=1e-9)
    assert q.perceptual_uniformity(q.colormap_table("viridis")) < q.perceptual_uniformity(q.colormap_table("jet"))


@pytest.mark.parametrize("table", [[], [(1, 2, 3)], [(0, 0, 0), (255, 255, 255)], [(5, 5, 5)] * 10,
                                   [(10, 200, 30), (200, 10, 30), (10, 200, 30)]])
def test_perceptual_uniformity_degenerate_and_even_tables(table):
    assert q.perceptual_uniformity(table) == 0.0


def test_table_arguments_refuse_strings_and_bad_items():
    with pytest.raises(TypeError, match="argument 'table'"):
        q.perceptual_uniformity("abc")
    with pytest.raises(TypeError, match="argument 'table'"):
        q.cvd_safety_ratio([(1, 2, 3), [4, 5, 6]], "protanopia")
