"""Type stub of the _quenlark_core extension module.

Parameter names, kinds and defaults are those the module reports through inspect.signature
(tests/test_stub.py checks that they agree). A default written `...` has no literal form: add_text and
add_math draw in opaque black, to_svg and to_pdf embed rasters at 200 dpi.
"""

from collections.abc import Buffer, Sequence
from typing import Self, TypeAlias, final

from typing_extensions import disjoint_base

# A numeric array: a sequence of floats, or a one-dimensional C-contiguous float64 buffer such as a
# NumPy array (taken in one copy).
_Floats: TypeAlias = Sequence[float] | Buffer
# Bytes given as bytes, bytearray or a sequence of integers 0-255.
_ByteList: TypeAlias = bytes | bytearray | Sequence[int]
# An RGBA colour, each channel an integer 0-255.
_Color: TypeAlias = tuple[int, int, int, int]
# An sRGB colour, each channel an integer 0-255.
_Rgb: TypeAlias = tuple[int, int, int]
_Float3: TypeAlias = tuple[float, float, float]
_Range: TypeAlias = tuple[float, float]
# The band sizes of one axes cell handed to solve_layout.
_CellBands: TypeAlias = tuple[float, float, float, float, float, float, float, float, float]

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
        dash: Sequence[float] | None = None,
        cap: str = "butt",
        join: str = "round",
        fill_rule: str = "nonzero",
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
        norm: str = "linear",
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
        dash: Sequence[float] | None = None,
        cap: str = "round",
        join: str = "round",
        simplify: bool = True,
        simplify_threshold: float = 0.1,
        x_scale: str = "linear",
        y_scale: str = "linear",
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
        x_scale: str = "linear",
        y_scale: str = "linear",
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
        marker: str,
        diameter: float,
        fill_color: _Color,
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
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
        marker: str,
        diameter: float,
        colors: Sequence[_Color],
        edge_color: _Color | None = None,
        edge_width: float = 1.0,
        x_scale: str = "linear",
        y_scale: str = "linear",
    ) -> None: ...
    def add_text(
        self, /, x: float, y: float, text: str, size: float, color: _Color = ..., font: str = "body"
    ) -> None: ...
    def add_math(
        self, /, x: float, y: float, text: str, size: float, color: _Color = ..., font: str = "body"
    ) -> None: ...
    def measure_text(self, /, text: str, size: float, font: str = "body") -> float: ...
    def measure_math(self, /, text: str, size: float, font: str = "body") -> _Float3:
        """(width, ascent, depth)"""
    def math_unknown_commands(self, /, text: str, size: float, font: str = "body") -> list[str]: ...
    def font_vmetrics(self, /, size: float, font: str = "body") -> _Float3:
        """(ascent, descent, line_gap)"""
    def text_decorations(self, /, size: float, font: str = "body") -> tuple[float, float, float, float]:
        """(underline_offset, underline_thickness, strikeout_offset, strikeout_thickness)"""
    def missing_glyphs(self, /, text: str, font: str = "body") -> list[str]: ...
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
    width_ratios: Sequence[float] | None = None,
    height_ratios: Sequence[float] | None = None,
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
def simulate_cvd(rgb: _Rgb, kind: str) -> _Rgb: ...
def cvd_safety_ratio(table: Sequence[_Rgb], kind: str) -> float: ...
def perceptual_uniformity(table: Sequence[_Rgb]) -> float: ...

# Colormaps and palettes.
def colormap_table(name: str) -> list[_Rgb] | None: ...
def list_colormaps(category: str | None = None) -> list[str]: ...
def list_palettes() -> list[str]: ...
def categorical_palette(name: str) -> list[_Rgb] | None: ...
def colormap_table_from_stops(stops: Sequence[tuple[float, _Rgb]], space: str) -> list[_Rgb]: ...
def colormap_rgba_lut(table: Sequence[_Rgb], alpha: float) -> bytes: ...
def map_colors(values: _Floats, lut: _ByteList, vmin: float, vmax: float, norm: str) -> list[_Color]: ...

# Fonts.
def set_sans_serif(families: Sequence[str]) -> None: ...
def get_sans_serif() -> list[str]: ...
def resolved_font_name() -> str: ...
def resolved_font_variants() -> list[tuple[str, str]]:
    """[(selector, PostScript name), ...]"""
def body_font_bytes() -> bytes: ...
def set_mathtext_fontset(name: str) -> None: ...
def get_mathtext_fontset() -> str: ...

# Animations.
def scenes_to_apng(
    scenes: Sequence[Scene], dpi: float, delay_num: int, delay_den: int, infinite: bool = True
) -> bytes: ...
def scenes_to_gif(scenes: Sequence[Scene], scale: float, delay_cs: int, infinite: bool = True) -> bytes: ...
