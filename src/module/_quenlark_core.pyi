"""Type stub of the _quenlark_core extension module.

Parameter names, kinds and defaults are those the module reports through inspect.signature
(tests/test_stub.py checks that they agree). A default written `...` has no literal form: add_text and
add_math draw in opaque black, to_svg and to_pdf embed rasters at 200 dpi.
"""

from collections.abc import Buffer, Sequence
from typing import Literal, Self, TypeAlias, final, overload

from typing_extensions import disjoint_base

# A one-dimensional array of numbers: a sequence of floats, or a one-dimensional numeric buffer: a NumPy
# array of booleans, integers or floats (any byte order, any stride), an array.array or a memoryview. The
# data arrays take a C-contiguous float64 buffer in one copy and other numeric buffers in one conversion
# pass; the short lists (dash, the layout ratios, gaussian_kde's samples and grid) read any of these item
# by item. An array of more than one dimension is not flattened: pass its ravel().
_Floats: TypeAlias = Sequence[float] | Buffer
# Bytes: bytes, bytearray, a one-dimensional uint8 buffer (NumPy, array.array("B"), memoryview), or a
# sequence of integers 0-255.
_ByteList: TypeAlias = Buffer | Sequence[int]
# An RGBA colour, each channel an integer 0-255.
_Color: TypeAlias = tuple[int, int, int, int]
# An sRGB colour, each channel an integer 0-255.
_Rgb: TypeAlias = tuple[int, int, int]
_Float3: TypeAlias = tuple[float, float, float]
_Range: TypeAlias = tuple[float, float]
# The band sizes of one axes cell handed to solve_layout.
_CellBands: TypeAlias = tuple[float, float, float, float, float, float, float, float, float]

# Names from a fixed set. The module reads most of them without raising: an unknown marker draws a circle
# ("o"), an unknown cap butt, an unknown join round, an unknown fill rule non-zero, an unknown colour space
# Oklab, an unknown colormap category lists no names, an unknown font selector picks the body face by the
# words "bold", "italic" and "oblique" in it. The Literal types name what callers should pass, so that a
# type checker catches a misspelt name that the module would silently read as the default.
_Marker: TypeAlias = Literal["o", "+", "x", "s", "D", "^", "v"]
_Cap: TypeAlias = Literal["butt", "round", "square"]
_Join: TypeAlias = Literal["miter", "round", "bevel"]
_FillRule: TypeAlias = Literal["nonzero", "evenodd"]
# An axis scale or a colour norm; an unknown name is linear. "symlog:<threshold>" (for example "symlog:0.5")
# sets the linear threshold, which no Literal can spell, so the names are joined with str: type checkers
# accept any string here. (LiteralString would refuse a threshold formatted from a number.)
_Scale: TypeAlias = Literal["linear", "log", "logit", "symlog"] | str
_ColorSpace: TypeAlias = Literal["oklab", "lab", "linear", "srgb"]
# Font selectors of the text calls: "math" is the active math font.
_FontSelector: TypeAlias = Literal["body", "body-bold", "body-italic", "body-bolditalic", "math"]
# Font selectors of the math calls: only the bold and italic of the body faces count there.
_BodyFontSelector: TypeAlias = Literal["body", "body-bold", "body-italic", "body-bolditalic"]
# The two sets whose unknown names raise ValueError.
_CvdKind: TypeAlias = Literal["protanopia", "deuteranopia", "tritanopia"]
_MathFontSet: TypeAlias = Literal["sans", "stix"]
_ColormapCategory: TypeAlias = Literal[
    "perceptually_uniform", "sequential", "diverging", "cyclic", "miscellaneous"
]
# The built-in colormaps and palettes (list_colormaps(), list_palettes()); a colormap name ending in "_r"
# gives it reversed. colormap_table and categorical_palette give None for any other name.
_ColormapBaseName: TypeAlias = Literal[
    "Blues", "BrBG", "BuGn", "BuPu", "CMRmap", "GnBu", "Grays", "Greens", "Greys", "OrRd", "Oranges",
    "PRGn", "PiYG", "PuBu", "PuBuGn", "PuOr", "PuRd", "Purples", "RdBu", "RdGy", "RdPu", "RdYlBu",
    "RdYlGn", "Reds", "Spectral", "Wistia", "YlGn", "YlGnBu", "YlOrBr", "YlOrRd", "afmhot", "autumn",
    "berlin", "binary", "bone", "brg", "bwr", "cet_bgy", "cet_bgyw", "cet_bjy", "cet_bkr", "cet_bky",
    "cet_blues", "cet_bmw", "cet_bmy", "cet_bwy", "cet_colorwheel", "cet_coolwarm", "cet_cwr",
    "cet_dimgray", "cet_fire", "cet_gouldian", "cet_gray", "cet_gwv", "cet_isolum", "cet_kb", "cet_kbc",
    "cet_kbgyw", "cet_kg", "cet_kgy", "cet_kr", "cet_rainbow", "cet_rainbow4", "cividis", "cmo_algae",
    "cmo_amp", "cmo_balance", "cmo_curl", "cmo_deep", "cmo_delta", "cmo_dense", "cmo_diff", "cmo_gray",
    "cmo_haline", "cmo_ice", "cmo_matter", "cmo_oxy", "cmo_phase", "cmo_rain", "cmo_solar", "cmo_speed",
    "cmo_tarn", "cmo_tempo", "cmo_thermal", "cmo_topo", "cmo_turbid", "cool", "coolwarm", "copper",
    "cubehelix", "flag", "gist_earth", "gist_gray", "gist_grey", "gist_heat", "gist_ncar", "gist_rainbow",
    "gist_stern", "gist_yarg", "gist_yerg", "gnuplot", "gnuplot2", "gray", "grays", "grey", "hot", "hsv",
    "inferno", "jet", "magma", "managua", "nipy_spectral", "ocean", "pink", "plasma", "prism", "rainbow",
    "seismic", "spring", "summer", "terrain", "turbo", "twilight", "twilight_shifted", "vanimo",
    "viridis", "winter"
]
_ColormapReversedName: TypeAlias = Literal[
    "Blues_r", "BrBG_r", "BuGn_r", "BuPu_r", "CMRmap_r", "GnBu_r", "Grays_r", "Greens_r", "Greys_r",
    "OrRd_r", "Oranges_r", "PRGn_r", "PiYG_r", "PuBu_r", "PuBuGn_r", "PuOr_r", "PuRd_r", "Purples_r",
    "RdBu_r", "RdGy_r", "RdPu_r", "RdYlBu_r", "RdYlGn_r", "Reds_r", "Spectral_r", "Wistia_r", "YlGn_r",
    "YlGnBu_r", "YlOrBr_r", "YlOrRd_r", "afmhot_r", "autumn_r", "berlin_r", "binary_r", "bone_r", "brg_r",
    "bwr_r", "cet_bgy_r", "cet_bgyw_r", "cet_bjy_r", "cet_bkr_r", "cet_bky_r", "cet_blues_r", "cet_bmw_r",
    "cet_bmy_r", "cet_bwy_r", "cet_colorwheel_r", "cet_coolwarm_r", "cet_cwr_r", "cet_dimgray_r",
    "cet_fire_r", "cet_gouldian_r", "cet_gray_r", "cet_gwv_r", "cet_isolum_r", "cet_kb_r", "cet_kbc_r",
    "cet_kbgyw_r", "cet_kg_r", "cet_kgy_r", "cet_kr_r", "cet_rainbow_r", "cet_rainbow4_r", "cividis_r",
    "cmo_algae_r", "cmo_amp_r", "cmo_balance_r", "cmo_curl_r", "cmo_deep_r", "cmo_delta_r", "cmo_dense_r",
    "cmo_diff_r", "cmo_gray_r", "cmo_haline_r", "cmo_ice_r", "cmo_matter_r", "cmo_oxy_r", "cmo_phase_r",
    "cmo_rain_r", "cmo_solar_r", "cmo_speed_r", "cmo_tarn_r", "cmo_tempo_r", "cmo_thermal_r",
    "cmo_topo_r", "cmo_turbid_r", "cool_r", "coolwarm_r", "copper_r", "cubehelix_r", "flag_r",
    "gist_earth_r", "gist_gray_r", "gist_grey_r", "gist_heat_r", "gist_ncar_r", "gist_rainbow_r",
    "gist_stern_r", "gist_yarg_r", "gist_yerg_r", "gnuplot_r", "gnuplot2_r", "gray_r", "grays_r",
    "grey_r", "hot_r", "hsv_r", "inferno_r", "jet_r", "magma_r", "managua_r", "nipy_spectral_r",
    "ocean_r", "pink_r", "plasma_r", "prism_r", "rainbow_r", "seismic_r", "spring_r", "summer_r",
    "terrain_r", "turbo_r", "twilight_r", "twilight_shifted_r", "vanimo_r", "viridis_r", "winter_r"
]
_ColormapName: TypeAlias = _ColormapBaseName | _ColormapReversedName
_PaletteName: TypeAlias = Literal[
    "Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3", "cet_glasbey",
    "cet_glasbey_cool", "cet_glasbey_dark", "cet_glasbey_hv", "cet_glasbey_light", "cet_glasbey_warm",
    "okabe_ito", "sns_bright", "sns_colorblind", "sns_dark", "sns_deep", "sns_muted", "sns_pastel",
    "tab10", "tab20", "tab20b", "tab20c"
]

__all__ = [
    "AxesLayout",
    "Layout",
    "Rect",
    "Scene",
    "body_font_bytes",
    "cam16ucs_distance",
    "cam16ucs_to_srgb",
    "categorical_palette",
    "colormap_rgba_lut",
    "colormap_table",
    "colormap_table_from_stops",
    "contour_lines",
    "contourf_image",
    "cube_screen_bbox",
    "cvd_safety_ratio",
    "data_range",
    "gaussian_kde",
    "get_mathtext_fontset",
    "get_sans_serif",
    "hexbin",
    "hist2d",
    "histogram",
    "lab_to_srgb",
    "linear_to_srgb",
    "list_colormaps",
    "list_palettes",
    "map_colors",
    "nice_ticks",
    "offset_range",
    "oklab_to_srgb",
    "oklch_to_srgb",
    "paired_range",
    "perceptual_uniformity",
    "positive_range",
    "project3d",
    "resolved_font_name",
    "resolved_font_variants",
    "scenes_to_apng",
    "scenes_to_gif",
    "set_mathtext_fontset",
    "set_sans_serif",
    "simulate_cvd",
    "solve_layout",
    "srgb_to_cam16ucs",
    "srgb_to_lab",
    "srgb_to_linear",
    "srgb_to_oklab",
    "srgb_to_oklch",
    "srgb_to_xyz",
    "xyz_to_srgb",
]

@disjoint_base
class Scene:
    """A retained scene of vector drawing commands, in points, y down."""

    def __new__(cls, width: float, height: float) -> Self: ...
    def add_path(
        self,
        /,
        points: Sequence[tuple[float, float]],
        stroke_color: _Color | None = None,
        stroke_width: float = 1.0,
        fill_color: _Color | None = None,
        close: bool = False,
        dash: _Floats | None = None,
        cap: _Cap = "butt",
        join: _Join = "round",
        fill_rule: _FillRule = "nonzero",
    ) -> None: ...
    def add_image(
        self,
        /,
        rgba: _ByteList,
        width: int,
        height: int,
        x: float,
        y: float,
        w: float,
        h: float,
        flip_x: bool = False,
        flip_y: bool = False,
    ) -> None: ...
    def add_colormapped_image(
        self,
        /,
        values: _Floats,
        width: int,
        height: int,
        vmin: float,
        vmax: float,
        lut: _ByteList,
        origin_upper: bool,
        x: float,
        y: float,
        w: float,
        h: float,
        norm: _Scale = "linear",
        flip_x: bool = False,
    ) -> None: ...
    def begin_group(
        self,
        /,
        a: float,
        b: float,
        c: float,
        d: float,
        e: float,
        f: float,
        clip: tuple[float, float, float, float] | None = None,
        opacity: float = 1.0,
        clip_circle: tuple[float, float, float] | None = None,
    ) -> None: ...
    def end_group(self, /) -> None: ...
    def add_line_xform(
        self,
        /,
        xs: _Floats,
        ys: _Floats,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        stroke_color: _Color,
        stroke_width: float = 1.0,
        dash: _Floats | None = None,
        cap: _Cap = "round",
        join: _Join = "round",
        simplify: bool = True,
        simplify_threshold: float = 0.1,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None: ...
    def add_band_xform(
        self,
        /,
        seq: _Floats,
        lo: _Floats,
        hi: _Floats,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        fill_color: _Color,
        swap_axes: bool = False,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None: ...
    def add_markers_xform(
        self,
        /,
        xs: _Floats,
        ys: _Floats,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: _Marker,
        diameter: float,
        fill_color: _Color,
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None: ...
    def add_markers_xform_colored(
        self,
        /,
        xs: _Floats,
        ys: _Floats,
        ax: float,
        bx: float,
        ay: float,
        by: float,
        marker: _Marker,
        diameter: float,
        colors: Sequence[_Color],
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: _Scale = "linear",
        y_scale: _Scale = "linear",
    ) -> None: ...
    def add_text(
        self, /, x: float, y: float, text: str, size: float, color: _Color = ..., font: _FontSelector = "body"
    ) -> None: ...
    def add_math(
        self,
        /,
        x: float,
        y: float,
        text: str,
        size: float,
        color: _Color = ...,
        font: _BodyFontSelector = "body",
    ) -> None: ...
    def measure_text(self, /, text: str, size: float, font: _FontSelector = "body") -> float: ...
    def measure_math(self, /, text: str, size: float, font: _BodyFontSelector = "body") -> _Float3:
        """(width, ascent, depth)"""
    def math_unknown_commands(
        self, /, text: str, size: float, font: _BodyFontSelector = "body"
    ) -> list[str]: ...
    def font_vmetrics(self, /, size: float, font: _FontSelector = "body") -> _Float3:
        """(ascent, descent, line_gap)"""
    def text_decorations(
        self, /, size: float, font: _FontSelector = "body"
    ) -> tuple[float, float, float, float]:
        """(underline_offset, underline_thickness, strikeout_offset, strikeout_thickness)"""
    def missing_glyphs(self, /, text: str, font: _FontSelector = "body") -> list[str]: ...
    def to_png(self, /, dpi: float = 200.0, transparent: bool = False) -> bytes: ...
    def to_svg(self, /, dpi: float = ...) -> str: ...
    def to_pdf(
        self, /, tagged: bool = False, title: str | None = None, alt: str | None = None, dpi: float = ...
    ) -> bytes: ...

@final
class Rect:
    """A rectangle in points: top-left corner (x, y) and size (w, h)."""

    @property
    def x(self) -> float: ...
    @property
    def y(self) -> float: ...
    @property
    def w(self) -> float: ...
    @property
    def h(self) -> float: ...
    @property
    def x1(self) -> float: ...
    @property
    def y1(self) -> float: ...

@final
class AxesLayout:
    """The rectangles of one axes: cell, plot, title, xlabel, ylabel, x_tick, y_tick and cbar."""

    @property
    def cell(self) -> Rect: ...
    @property
    def plot(self) -> Rect: ...
    @property
    def title(self) -> Rect: ...
    @property
    def xlabel(self) -> Rect: ...
    @property
    def ylabel(self) -> Rect: ...
    @property
    def x_tick(self) -> Rect: ...
    @property
    def y_tick(self) -> Rect: ...
    @property
    def cbar(self) -> Rect: ...

@final
class Layout:
    """A solved figure layout: the suptitle and legend areas and every axes layout."""

    @property
    def suptitle(self) -> Rect: ...
    @property
    def legend(self) -> Rect: ...
    @property
    def axes(self) -> list[AxesLayout]: ...

# Ranges, histograms, densities, contours, projection.
def data_range(values: _Floats) -> _Range | None: ...
def positive_range(values: _Floats) -> _Range | None: ...
def paired_range(xs: _Floats, ys: _Floats) -> tuple[_Range, _Range] | None: ...
def offset_range(values: _Floats, offsets: _Floats, two_sided: bool = True) -> _Range | None: ...
def histogram(
    values: _Floats, bins: int, range: _Range | None = None, density: bool = False
) -> tuple[list[float], list[float]]:
    """(edges, counts)"""
def hist2d(
    xs: _Floats, ys: _Floats, nx: int, ny: int, xlo: float, xhi: float, ylo: float, yhi: float
) -> list[float]: ...
def hexbin(
    xs: _Floats, ys: _Floats, gridsize: int, xlo: float, xhi: float, ylo: float, yhi: float
) -> tuple[list[_Float3], float, float]:
    """([(x, y, count), ...], sx, sy)"""
def gaussian_kde(samples: _Floats, grid: _Floats, bandwidth: float) -> list[float]: ...
def contour_lines(
    values: _Floats, w: int, h: int, levels: _Floats
) -> list[tuple[int, bool, list[tuple[float, float]]]]:
    """[(level_index, closed, [(x, y), ...]), ...]"""
def contourf_image(
    values: _Floats, w: int, h: int, edges: _Floats, band_lut: _ByteList, upsample: int
) -> tuple[bytes, int, int]:
    """(rgba pixels, width, height)"""
def project3d(
    xs: _Floats,
    ys: _Floats,
    zs: _Floats,
    elev: float,
    azim: float,
    xmin: float,
    xspan: float,
    ymin: float,
    yspan: float,
    zmin: float,
    zspan: float,
    ccx: float,
    ccy: float,
    scx: float,
    scy: float,
    scale: float,
) -> tuple[list[float], list[float], list[float]]:
    """(device_x, device_y, depth)"""
def cube_screen_bbox(elev: float, azim: float) -> tuple[float, float, float, float]:
    """(min_x, max_x, min_y, max_y)"""

# Ticks and layout.
def nice_ticks(vmin: float, vmax: float, max_ticks: int = 7) -> list[tuple[float, str]]: ...
def solve_layout(
    width: float,
    height: float,
    nrows: int,
    ncols: int,
    cells: Sequence[_CellBands],
    outer_margin: float = 5.0,
    hspace: float = 0.0,
    wspace: float = 0.0,
    suptitle_h: float = 0.0,
    legend_w: float = 0.0,
    spans: Sequence[tuple[int, int, int, int]] | None = None,
    width_ratios: _Floats | None = None,
    height_ratios: _Floats | None = None,
) -> Layout: ...

# Colour.
def srgb_to_linear(rgb: _Rgb) -> _Float3: ...
def linear_to_srgb(rgb: _Float3) -> _Rgb: ...
def srgb_to_xyz(rgb: _Rgb) -> _Float3: ...
def xyz_to_srgb(xyz: _Float3) -> _Rgb: ...
def srgb_to_lab(rgb: _Rgb) -> _Float3: ...
def lab_to_srgb(lab: _Float3) -> _Rgb: ...
def srgb_to_oklab(rgb: _Rgb) -> _Float3: ...
def oklab_to_srgb(lab: _Float3) -> _Rgb: ...
def srgb_to_oklch(rgb: _Rgb) -> _Float3: ...
def oklch_to_srgb(lch: _Float3) -> _Rgb: ...
def srgb_to_cam16ucs(rgb: _Rgb) -> _Float3: ...
def cam16ucs_to_srgb(ucs: _Float3) -> _Rgb: ...
def cam16ucs_distance(a: _Rgb, b: _Rgb) -> float: ...
def simulate_cvd(rgb: _Rgb, kind: _CvdKind) -> _Rgb: ...
def cvd_safety_ratio(table: Sequence[_Rgb], kind: _CvdKind) -> float: ...
def perceptual_uniformity(table: Sequence[_Rgb]) -> float: ...

# Colormaps and palettes.
# A built-in name gives its table; colormap_table("viridis") is a list, not None.
@overload
def colormap_table(name: _ColormapName) -> list[_Rgb]: ...
@overload
def colormap_table(name: str) -> list[_Rgb] | None: ...
def list_colormaps(category: _ColormapCategory | None = None) -> list[str]: ...
def list_palettes() -> list[str]: ...
@overload
def categorical_palette(name: _PaletteName) -> list[_Rgb]: ...
@overload
def categorical_palette(name: str) -> list[_Rgb] | None: ...
def colormap_table_from_stops(stops: Sequence[tuple[float, _Rgb]], space: _ColorSpace) -> list[_Rgb]: ...
def colormap_rgba_lut(table: Sequence[_Rgb], alpha: float) -> bytes: ...
def map_colors(values: _Floats, lut: _ByteList, vmin: float, vmax: float, norm: _Scale) -> list[_Color]: ...

# Fonts.
def set_sans_serif(families: Sequence[str]) -> None: ...
def get_sans_serif() -> list[str]: ...
def resolved_font_name() -> str: ...
def resolved_font_variants() -> list[tuple[str, str]]:
    """[(selector, PostScript name), ...]"""
def body_font_bytes() -> bytes: ...
def set_mathtext_fontset(name: _MathFontSet) -> None: ...
def get_mathtext_fontset() -> _MathFontSet: ...

# Animations.
def scenes_to_apng(
    scenes: Sequence[Scene], dpi: float, delay_num: int, delay_den: int, infinite: bool = True
) -> bytes: ...
def scenes_to_gif(scenes: Sequence[Scene], scale: float, delay_cs: int, infinite: bool = True) -> bytes: ...
