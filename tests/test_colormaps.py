"""The colormap and palette registry, tables from stops, RGBA lookup tables and value mapping."""
import hashlib
import math
import os
import struct
import subprocess
import sys

import numpy as np
import pytest

import _quenlark_core as q
import color_reference as ref

CATEGORIES = {
    "perceptually_uniform": "cividis inferno magma plasma viridis",
    "sequential": (
        "Blues BuGn BuPu GnBu Grays Greens Greys OrRd Oranges PuBu PuBuGn PuRd Purples RdPu Reds Wistia YlGn "
        "YlGnBu YlOrBr YlOrRd afmhot autumn binary bone cet_bgy cet_bgyw cet_blues cet_bmw cet_bmy cet_dimgray "
        "cet_fire cet_gouldian cet_gray cet_kb cet_kbc cet_kbgyw cet_kg cet_kgy cet_kr cmo_algae cmo_amp cmo_deep "
        "cmo_dense cmo_gray cmo_haline cmo_ice cmo_matter cmo_oxy cmo_rain cmo_solar cmo_speed cmo_tempo "
        "cmo_thermal cmo_turbid cool copper gist_gray gist_grey gist_heat gist_yarg gist_yerg gray grays grey "
        "hot pink spring summer winter"),
    "diverging": (
        "BrBG PRGn PiYG PuOr RdBu RdGy RdYlBu RdYlGn Spectral berlin bwr cet_bjy cet_bkr cet_bky cet_bwy "
        "cet_coolwarm cet_cwr cet_gwv cmo_balance cmo_curl cmo_delta cmo_diff cmo_tarn coolwarm managua seismic "
        "vanimo"),
    "cyclic": "cet_colorwheel cet_isolum cmo_phase hsv twilight twilight_shifted",
    "miscellaneous": (
        "CMRmap brg cet_rainbow cet_rainbow4 cmo_topo cubehelix flag gist_earth gist_ncar gist_rainbow "
        "gist_stern gnuplot gnuplot2 jet nipy_spectral ocean prism rainbow terrain turbo"),
}
PALETTES = {
    "Accent": 8, "Dark2": 8, "Paired": 12, "Pastel1": 9, "Pastel2": 8, "Set1": 9, "Set2": 8, "Set3": 12,
    "cet_glasbey": 256, "cet_glasbey_cool": 256, "cet_glasbey_dark": 256, "cet_glasbey_hv": 256,
    "cet_glasbey_light": 256, "cet_glasbey_warm": 256, "okabe_ito": 8, "sns_bright": 10, "sns_colorblind": 10,
    "sns_dark": 10, "sns_deep": 10, "sns_muted": 10, "sns_pastel": 10, "tab10": 10, "tab20": 20, "tab20b": 20,
    "tab20c": 20,
}
ALIAS_GROUPS = [["Grays", "Greys", "grays"], ["gist_gray", "gist_grey"], ["gist_yarg", "gist_yerg"],
                ["gray", "grey"]]
ALL_NAMES = sorted((n for names in CATEGORIES.values() for n in names.split()), key=str.encode)


def is_internal_error(exc):
    return not isinstance(exc, Exception)


# --- registry ----------------------------------------------------------------------------------------------

def test_list_colormaps_gives_all_127_in_byte_order():
    names = q.list_colormaps()
    assert names == ALL_NAMES
    assert len(names) == 127
    assert names[:5] == ["Blues", "BrBG", "BuGn", "BuPu", "CMRmap"]
    assert names[-3:] == ["vanimo", "viridis", "winter"]
    assert q.list_colormaps(None) == names and q.list_colormaps(category=None) == names


@pytest.mark.parametrize("category", list(CATEGORIES))
def test_list_colormaps_by_category(category):
    assert q.list_colormaps(category) == CATEGORIES[category].split()


@pytest.mark.parametrize("category", ["Cyclic", "", "cyclic ", "perceptually uniform"])
def test_unknown_category_lists_nothing(category):
    assert q.list_colormaps(category) == []


def test_list_palettes_in_registry_order():
    assert q.list_palettes() == list(PALETTES)
    assert q.list_palettes() == sorted(PALETTES, key=str.encode)


@pytest.mark.parametrize("name", ALL_NAMES)
def test_every_colormap_is_256_byte_triples(name):
    table = q.colormap_table(name)
    assert isinstance(table, list) and len(table) == 256
    assert all(isinstance(c, tuple) and len(c) == 3 and all(type(v) is int and 0 <= v <= 255 for v in c)
               for c in table)
    assert len(set(table)) > 1


def test_aliases_share_one_table_and_the_rest_count_122():
    for group in ALIAS_GROUPS:
        tables = [q.colormap_table(n) for n in group]
        assert all(t == tables[0] for t in tables)
    aliases = sum(len(g) - 1 for g in ALIAS_GROUPS)
    assert len(ALL_NAMES) - aliases == 122
    assert q.colormap_table("Greys") != q.colormap_table("gray")


def test_telling_rows():
    viridis = q.colormap_table("viridis")
    assert [viridis[i] for i in (0, 64, 128, 192, 255)] == [
        (68, 1, 84), (59, 82, 139), (33, 145, 140), (94, 201, 98), (253, 231, 37)]
    assert q.colormap_table("gray") == [(i, i, i) for i in range(256)]
    assert q.colormap_table("binary") == [(255 - i,) * 3 for i in range(256)]
    twilight = q.colormap_table("twilight")
    assert twilight[0] == twilight[255] == (226, 217, 226)
    assert q.categorical_palette("tab10") == [
        (31, 119, 180), (255, 127, 14), (44, 160, 44), (214, 39, 40), (148, 103, 189), (140, 86, 75),
        (227, 119, 194), (127, 127, 127), (188, 189, 34), (23, 190, 207)]
    assert q.categorical_palette("okabe_ito") == [
        (0, 0, 0), (230, 159, 0), (86, 180, 233), (0, 158, 115), (240, 228, 66), (0, 114, 178), (213, 94, 0),
        (204, 121, 167)]


@pytest.mark.parametrize("name", ["viridis", "gray", "cet_fire", "cmo_phase", "Spectral"])
def test_reversed_names(name):
    assert q.colormap_table(name + "_r") == q.colormap_table(name)[::-1]


def test_reversed_gray_starts_white_like_binary():
    assert q.colormap_table("gray_r")[0] == (255, 255, 255) == q.colormap_table("binary")[0]


@pytest.mark.parametrize("name", ["Viridis", "_r", "viridis_r_r", "", "viridis ", "r", "tab10"])
def test_unknown_colormap_names_give_none(name):
    assert q.colormap_table(name) is None


@pytest.mark.parametrize("name, count", list(PALETTES.items()))
def test_palettes_have_their_counts(name, count):
    colors = q.categorical_palette(name)
    assert len(colors) == count
    assert all(len(c) == 3 and all(0 <= v <= 255 for v in c) for c in colors)


def test_palette_lists_are_fresh_and_unknown_palettes_give_none():
    a = q.categorical_palette("Set1")
    a.clear()
    assert len(q.categorical_palette("Set1")) == 9
    for name in ["tab10_r", "Tab10", "viridis", ""]:
        assert q.categorical_palette(name) is None


@pytest.mark.parametrize("call", [lambda: q.colormap_table(5), lambda: q.categorical_palette(b"tab10"),
                                  lambda: q.list_colormaps(3)])
def test_names_must_be_strings(call):
    with pytest.raises(TypeError, match=r"argument '(name|category)': .* is not an instance of 'str'"):
        call()


def published_map(package, name):
    """The published map of a registry name, or None when this package does not carry it."""
    if package == "colorcet":
        import colorcet
        return colorcet.cm[name[4:]] if name.startswith("cet_") else None
    if package == "cmocean":
        import cmocean
        return cmocean.cm.cmap_d[name[4:]] if name.startswith("cmo_") else None
    import matplotlib
    if name.startswith(("cet_", "cmo_")) or name not in matplotlib.colormaps:
        return None
    return matplotlib.colormaps[name]


@pytest.mark.parametrize("package", ["matplotlib", "colorcet", "cmocean"])
def test_tables_match_the_published_maps(package):
    pytest.importorskip(package)
    checked = 0
    for name in ALL_NAMES:
        cmap = published_map(package, name)
        if cmap is None:
            continue
        rgba = cmap(np.linspace(0.0, 1.0, 256))
        want = [tuple(int(v) for v in row) for row in np.floor(rgba[:, :3] * 255.0 + 0.5)]
        assert q.colormap_table(name) == want, name
        checked += 1
    assert checked >= 20


def test_seaborn_palettes_match_the_published_ones():
    seaborn = pytest.importorskip("seaborn")
    for name in ["bright", "colorblind", "dark", "deep", "muted", "pastel"]:
        want = [tuple(int(math.floor(v * 255 + 0.5)) for v in c) for c in seaborn.color_palette(name)]
        assert q.categorical_palette("sns_" + name) == want


# --- tables from stops -------------------------------------------------------------------------------------

BLACK, WHITE, RED, BLUE = (0, 0, 0), (255, 255, 255), (255, 0, 0), (0, 0, 255)


def test_srgb_ramp_is_the_identity():
    assert q.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "srgb") == [(j, j, j) for j in range(256)]


def test_linear_ramp_interpolates_in_linear_light():
    table = q.colormap_table_from_stops([(0.0, BLACK), (1.0, WHITE)], "linear")
    assert table[128] == (188, 188, 188)
    want = ref.to_bytes(ref.encode(np.arange(256) / 255.0))
    assert [c[0] for c in table] == list(want)


def test_oklab_interpolation_matches_the_published_transform():
    a, b = (200, 30, 60), (20, 120, 220)
    table = q.colormap_table_from_stops([(0.0, a), (1.0, b)], "oklab")
    la, lb = ref.oklab([a])[0], ref.oklab([b])[0]
    z = (np.arange(256) / 255.0)[:, None]
    want = ref.to_bytes(ref.encode(ref.linear_of_oklab(la + (lb - la) * z)))
    assert np.max(np.abs(np.array(table) - want)) <= 1
    assert table[0] == a and table[255] == b


def test_lab_interpolation_ends_on_the_stops():
    a, b = (250, 200, 10), (10, 40, 90)
    table = q.colormap_table_from_stops([(0.0, a), (1.0, b)], "lab")
    assert table[0] == a and table[255] == b
    assert table != q.colormap_table_from_stops([(0.0, a), (1.0, b)], "oklab")


@pytest.mark.parametrize("space", ["oklab", "lab", "linear", "srgb"])
def test_a_single_stop_fills_the_table(space):
    for color in [(12, 200, 99), BLACK, WHITE]:
        assert q.colormap_table_from_stops([(0.3, color)], space) == [color] * 256


def test_equal_positions_give_a_hard_edge():
    table = q.colormap_table_from_stops([(0.0, RED), (0.5, RED), (0.5, BLUE), (1.0, BLUE)], "oklab")
    assert table[:128] == [RED] * 128
    assert table[128:] == [BLUE] * 128


def test_stops_are_sorted_stably_first():
    ordered = [(0.0, RED), (0.5, (0, 255, 0)), (0.5, WHITE), (1.0, BLUE)]
    shuffled = [ordered[3], ordered[1], ordered[0], ordered[2]]
    assert q.colormap_table_from_stops(shuffled, "srgb") == q.colormap_table_from_stops(ordered, "srgb")
    swapped = [ordered[0], ordered[2], ordered[1], ordered[3]]
    assert q.colormap_table_from_stops(swapped, "srgb") != q.colormap_table_from_stops(ordered, "srgb")


@pytest.mark.parametrize("space", ["OKLAB", "rgb", "", "Lab "])
def test_unknown_spaces_mean_oklab(space):
    stops = [(0.0, RED), (1.0, BLUE)]
    assert q.colormap_table_from_stops(stops, space) == q.colormap_table_from_stops(stops, "oklab")


def test_positions_outside_the_unit_range_are_used_as_given():
    table = q.colormap_table_from_stops([(-1.0, BLACK), (2.0, WHITE)], "srgb")
    want = np.floor(((np.arange(256) / 255.0 + 1.0) / 3.0) * 255.0 + 0.5).astype(int)
    assert [c[0] for c in table] == list(want)
    assert q.colormap_table_from_stops([(0.25, RED), (0.75, BLUE)], "srgb")[:64] == [RED] * 64


def test_empty_stops_abort_with_the_internal_error():
    with pytest.raises(BaseException) as info:
        q.colormap_table_from_stops([], "oklab")
    assert is_internal_error(info.value)
    assert str(info.value) == "table_from_stops needs at least one stop"


@pytest.mark.parametrize("stops, exc, text", [
    ("abc", TypeError, "argument 'stops'"),
    ([(0.0, [1, 2, 3])], TypeError, "argument 'stops': 'list' object is not an instance of 'tuple'"),
    ([(0.0, (1, 2, 3), 4)], ValueError, "expected tuple of length 2, but got tuple of length 3"),
    ([(0.0, (1, 2, 300))], OverflowError, "out of range integral type conversion attempted"),
])
def test_stop_argument_errors(stops, exc, text):
    with pytest.raises(exc) as info:
        q.colormap_table_from_stops(stops, "oklab")
    assert str(info.value).startswith(text)


# --- RGBA lookup tables ------------------------------------------------------------------------------------

def test_rgba_lut_layout():
    table = q.colormap_table("viridis")
    lut = q.colormap_rgba_lut(table, 1.0)
    assert isinstance(lut, bytes) and len(lut) == 1024
    assert np.array_equal(np.frombuffer(lut, np.uint8).reshape(256, 4)[:, :3], np.array(table))


@pytest.mark.parametrize("alpha, byte", [(0.5, 128), (-1.0, 0), (7.0, 255), (0.0, 0), (1.0, 255),
                                         (math.nan, 0), (0.2, 51), (1, 255)])
def test_rgba_lut_alpha_byte(alpha, byte):
    lut = q.colormap_rgba_lut(q.colormap_table("gray"), alpha)
    assert set(lut[3::4]) == {byte}


@pytest.mark.parametrize("n", [0, 255, 257])
def test_rgba_lut_needs_256_entries(n):
    with pytest.raises(ValueError, match="^colormap_rgba_lut needs exactly 256 entries$"):
        q.colormap_rgba_lut([(1, 2, 3)] * n, 1.0)


def test_rgba_lut_converts_alpha_before_checking_the_length():
    with pytest.raises(TypeError, match="argument 'alpha'"):
        q.colormap_rgba_lut([(1, 2, 3)] * 5, "x")


# --- value mapping -----------------------------------------------------------------------------------------

VIRIDIS_LUT = q.colormap_rgba_lut(q.colormap_table("viridis"), 0.75)


def scale(v, norm):
    v = np.asarray(v, dtype=np.float64)
    with np.errstate(all="ignore"):
        if norm == "log":
            return np.where(v > 0, np.log10(v), np.nan)
        if norm == "logit":
            return np.where((v > 0) & (v < 1), np.log10(v / (1 - v)), np.nan)
        if norm.startswith("symlog"):
            t = 1.0
            a = np.abs(v)
            return np.where(a <= t, v * (1 / 0.9), np.sign(v) * t * (np.log(a / t) / np.log(10) + 1 / 0.9))
    return v


def expected_colors(values, lut, vmin, vmax, norm):
    """The value-to-colour rule written out: norm, clamp, f32 position, f32 index rounded half away."""
    lo, hi = scale(vmin, norm), scale(vmax, norm)
    span = hi - lo if lo < hi else 1.0
    s = scale(values, norm)
    entries = np.frombuffer(lut, np.uint8).reshape(-1, 4)
    out = []
    for x in s:
        if not np.isfinite(x):
            out.append((0, 0, 0, 0))
            continue
        t = np.float32(min(max((x - lo) / span, 0.0), 1.0))
        f = np.float32(t * np.float32(255.0))
        index = min(int(np.floor(f)) + (1 if f - np.floor(f) >= 0.5 else 0), 255)
        out.append(tuple(int(v) for v in entries[index]))
    return out


@pytest.mark.parametrize("norm, vmin, vmax", [("linear", -2.0, 3.0), ("log", 0.01, 100.0),
                                               ("logit", 0.001, 0.999), ("symlog", -50.0, 50.0),
                                               ("linear", 5.0, 5.0), ("linear", 3.0, -3.0)])
def test_map_colors_follows_the_value_to_colour_rule(norm, vmin, vmax):
    rng = np.random.default_rng(7)
    values = np.concatenate([rng.uniform(-60, 120, 400), rng.uniform(0, 1, 200),
                             [math.nan, math.inf, -math.inf, 0.0, vmin, vmax]])
    got = q.map_colors(values, VIRIDIS_LUT, vmin, vmax, norm)
    assert got == expected_colors(values, VIRIDIS_LUT, vmin, vmax, norm)
    assert got == q.map_colors(list(values), VIRIDIS_LUT, vmin, vmax, norm)


def test_map_colors_edge_values():
    table = q.colormap_table("viridis")
    got = q.map_colors([math.nan, 0.5, 0.0, 1.0, -4.0, 9.0], VIRIDIS_LUT, 0.0, 1.0, "linear")
    assert got[0] == (0, 0, 0, 0)
    assert got[1] == table[128] + (191,)
    assert got[2] == got[4] == table[0] + (191,)
    assert got[3] == got[5] == table[255] + (191,)


def test_map_colors_log_norm_with_zero_vmin():
    table = q.colormap_table("viridis")
    got = q.map_colors([0.001, 1.0, 1e6, 0.0, -1.0], VIRIDIS_LUT, 0.0, 10.0, "log")
    assert got[:3] == [table[0] + (191,)] * 3
    assert got[3:] == [(0, 0, 0, 0)] * 2


def test_map_colors_equal_limits_use_a_unit_span():
    table = q.colormap_table("viridis")
    got = q.map_colors([1.0, 2.0, 2.5, 3.0, 10.0], VIRIDIS_LUT, 2.0, 2.0, "linear")
    assert got == [table[0] + (191,), table[0] + (191,), table[128] + (191,), table[255] + (191,),
                   table[255] + (191,)]


def test_map_colors_accepts_any_byte_list_and_ignores_extra_bytes():
    lut = bytes(range(256)) * 4 + b"\x01\x02"
    got = q.map_colors([0.0, 1.0], bytearray(lut), 0.0, 1.0, "linear")
    assert got == [(0, 1, 2, 3), (252, 253, 254, 255)]
    assert q.map_colors([0.0], list(lut[:4]), 0.0, 1.0, "linear") == [(0, 1, 2, 3)]
    assert q.map_colors([], b"", 0.0, 1.0, "linear") == []


def test_map_colors_short_table_aborts_when_reached():
    assert q.map_colors([0.0, math.nan], b"\x01\x02\x03\x04", 0.0, 1.0, "linear") == [(1, 2, 3, 4), (0, 0, 0, 0)]
    with pytest.raises(BaseException) as info:
        q.map_colors([0.0, 1.0], b"\x01\x02\x03\x04", 0.0, 1.0, "linear")
    assert is_internal_error(info.value)
    assert str(info.value).startswith("index out of bounds: the len is 4 but the index is ")


@pytest.mark.parametrize("args, exc, name", [
    (("abc", VIRIDIS_LUT, 0.0, 1.0, "linear"), TypeError, "values"),
    (([1.0], "abc", 0.0, 1.0, "linear"), TypeError, "lut"),
    (([1.0], VIRIDIS_LUT, "a", 1.0, "linear"), TypeError, "vmin"),
    (([1.0], VIRIDIS_LUT, 0.0, None, "linear"), TypeError, "vmax"),
    (([1.0], VIRIDIS_LUT, 0.0, 1.0, None), TypeError, "norm"),
])
def test_map_colors_argument_errors(args, exc, name):
    with pytest.raises(exc, match=f"argument '{name}'"):
        q.map_colors(*args)


def test_map_colors_equals_colormapped_image_pixels():
    if not hasattr(q.Scene, "add_colormapped_image") or not hasattr(q.Scene, "to_png"):
        pytest.skip("colormapped images or PNG export not built")
    from io import BytesIO

    from PIL import Image

    values = np.concatenate([np.linspace(-1.0, 2.0, 61), [math.nan, 0.5, 0.25]])
    lut = q.colormap_rgba_lut(q.colormap_table("plasma"), 1.0)
    width = len(values)
    scene = q.Scene(width, 1)
    scene.add_colormapped_image(values, width, 1, 0.0, 1.0, lut, True, 0.0, 0.0, float(width), 1.0,
                                norm="linear")
    png = Image.open(BytesIO(scene.to_png(72.0))).convert("RGBA")
    pixels = [png.getpixel((i, 0)) for i in range(width)]
    mapped = q.map_colors(values, lut, 0.0, 1.0, "linear")
    for pixel, color in zip(pixels, mapped):
        if color[3] == 0:
            assert pixel[:3] == (255, 255, 255)  # transparent over the white background
        else:
            assert pixel == color


# --- map_colors against the rule, bit-exact edges, serial and on the worker pool -----------------------------

def exact_scale(values, norm):
    """The norms through the C library's logarithms (NumPy's may differ from them in the last bit)."""
    def one(v):
        if norm == "log":
            return math.log10(v) if v > 0 else math.nan
        if norm == "logit":
            return math.log10(v / (1 - v)) if 0 < v < 1 else math.nan
        if norm.startswith("symlog"):
            t = float(norm[7:]) if norm.startswith("symlog:") else 1.0
            if math.isnan(v) or abs(v) <= t:
                return v * 1.1111111111111112
            return math.copysign(1.0, v) * t * (math.log(abs(v) / t) / 2.302585092994046 + 1.1111111111111112)
        return v
    return np.array([one(float(v)) for v in values], dtype=np.float64)


def rule_entries(values, vmin, vmax, norm):
    """The entry of each value by the rule (-1 without colour): f64 position clamped to [0, 1], rounded to f32,
    times 255 in f32, halves rounded away from zero."""
    lo, hi = exact_scale([vmin, vmax], norm)
    s = exact_scale(values, norm)
    with np.errstate(all="ignore"):
        span = hi - lo if lo < hi else 1.0
        q_ = (s - lo) / span
    q_ = np.where(q_ < 0.0, 0.0, q_)
    q_ = np.where(q_ > 1.0, 1.0, q_)
    f = q_.astype(np.float32) * np.float32(255.0)
    f = np.where(f > 0, f, np.float32(0.0)).astype(np.float32)
    f = np.where(f < 255, f, np.float32(255.0)).astype(np.float32)
    whole = np.floor(f)
    index = whole.astype(np.int64) + (f - whole >= np.float32(0.5))
    return np.where(np.isfinite(s), index, -1)


def edge_values():
    """NaNs (signed, with a payload), infinities, signed zeros, subnormals, the format's extremes, the norms'
    domain edges, and positions whose product with 255 lands on a half, with the floats beside them."""
    nan_payload = struct.unpack("<d", struct.pack("<Q", 0xFFF8000000000ABC))[0]
    tiny = 5e-324
    values = [math.nan, -math.nan, nan_payload, math.inf, -math.inf, 0.0, -0.0, tiny, -tiny, 2.2250738585072009e-308,
              -2.2250738585072009e-308, 1.7976931348623157e308, -1.7976931348623157e308, 1e300, -1e-300, 1.0, -1.0,
              math.nextafter(1.0, 2.0), math.nextafter(1.0, 0.0), 1e-12, 1.0 - 1e-12, 0.5, 10.0, 100.0, 0.01, -50.0]
    for k in range(256):
        below = above = np.float32((k + 0.5) / 255.0)
        values.append(float(below))
        for _ in range(3):
            below, above = np.nextafter(below, np.float32(0.0)), np.nextafter(above, np.float32(2.0))
            values += [float(below), float(above)]
    return np.array(values, dtype=np.float64)


MAPPINGS = [("linear", 0.0, 1.0), ("linear", -2.0, 3.0), ("linear", 2.0, 2.0), ("linear", 3.0, -3.0),
            ("linear", math.nan, 1.0), ("linear", -math.inf, 1.0), ("linear", -1e308, 1e308),
            ("log", 0.01, 100.0), ("log", 0.0, 10.0), ("logit", 0.001, 0.999), ("symlog", -50.0, 50.0),
            ("symlog:0.01", -1.0, 1.0)]
INDEX_LUT = bytes(b for i in range(256) for b in (i, 255 - i, 7, 200))


def entries_of(colors):
    return np.array([-1 if c == (0, 0, 0, 0) else c[0] for c in colors])


@pytest.mark.parametrize("norm, vmin, vmax", MAPPINGS)
def test_map_colors_matches_the_rule_on_edge_values(norm, vmin, vmax):
    values = edge_values()
    if norm == "linear" and math.isfinite(vmin) and vmin < vmax:
        ks = np.arange(256)
        edges = vmin + (vmax - vmin) * ((ks + 0.5) / 255.0)
        values = np.concatenate([values, np.nextafter(edges, -math.inf), edges, np.nextafter(edges, math.inf)])
    expected = rule_entries(values, vmin, vmax, norm)
    for start in range(4):  # every value in each lane of the four-value steps
        got = entries_of(q.map_colors(values[start:], INDEX_LUT, vmin, vmax, norm))
        np.testing.assert_array_equal(got, expected[start:])


POOL_MAPPING = """
import hashlib, sys
import numpy as np
import _quenlark_core as q
values = np.load(sys.argv[1])
colors = q.map_colors(values, bytes(range(256)) * 4, float(sys.argv[3]), float(sys.argv[4]), sys.argv[2])
print(hashlib.sha256(repr(colors).encode()).hexdigest())
"""


@pytest.mark.parametrize("norm, vmin, vmax", [("linear", -2.0, 3.0), ("log", 0.01, 100.0)])
def test_map_colors_of_many_values_is_the_same_for_every_thread_count(tmp_path, norm, vmin, vmax):
    values = np.resize(edge_values(), 300_001)  # several pieces of work on the pool
    expected_entries = rule_entries(values, vmin, vmax, norm)
    lut = bytes(range(256)) * 4
    expected = [(0, 0, 0, 0) if e < 0 else (lut[4 * e], lut[4 * e + 1], lut[4 * e + 2], lut[4 * e + 3])
                for e in expected_entries]
    assert q.map_colors(values, lut, vmin, vmax, norm) == expected
    path = tmp_path / "values.npy"
    np.save(path, values)
    digest = hashlib.sha256(repr(expected).encode()).hexdigest()
    for threads in ("1", "3", "8"):
        env = dict(os.environ, QUENLARK_NUM_THREADS=threads)
        proc = subprocess.run([sys.executable, "-c", POOL_MAPPING, str(path), norm, str(vmin), str(vmax)],
                              capture_output=True, text=True, env=env, timeout=120)
        assert proc.returncode == 0, proc.stderr
        assert proc.stdout.strip() == digest, threads
