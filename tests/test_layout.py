"""solve_layout and its read-only result classes Rect, AxesLayout, Layout."""

import math
import re
from decimal import Decimal

import numpy as np
import pytest

import _quenlark_core as q

ZERO = (0.0,) * 9
U32_MAX = 2**32 - 1
RECTS = ("cell", "plot", "title", "xlabel", "ylabel", "x_tick", "y_tick", "cbar")


def rect(r):
    return (r.x, r.y, r.w, r.h)


def bands(title_h=0.0, xlabel_h=0.0, ylabel_w=0.0, x_tick_h=0.0, y_tick_w=0.0, cbar_w=0.0, cbar_h=0.0,
          y_tick_min_w=0.0, right_w=0.0):
    return (title_h, xlabel_h, ylabel_w, x_tick_h, y_tick_w, cbar_w, cbar_h, y_tick_min_w, right_w)


def test_single_cell_with_defaults():
    layout = q.solve_layout(640, 480, 1, 1, [ZERO])
    assert rect(layout.suptitle) == (5, 5, 630, 0)
    assert rect(layout.legend) == (635, 5, 0, 470)
    [axes] = layout.axes
    assert rect(axes.cell) == rect(axes.plot) == (5, 5, 630, 470)


@pytest.mark.parametrize(
    "kwargs, xs, widths",
    [
        (dict(width=220, wspace=10), [5, 115], [100, 100]),
        (dict(width=410, width_ratios=[1, 3]), [5, 105], [100, 300]),
        (dict(width=410, width_ratios=(1.0, 0.0)), [5, 205], [200, 200]),
        (dict(width=410, width_ratios=[1, 2, 3]), [5, 205], [200, 200]),
        (dict(width=410, width_ratios=[1, math.nan]), [5, 205], [200, 200]),
        (dict(width=410, width_ratios=[math.inf, 1]), [5, 205], [200, 200]),
        (dict(width=410, width_ratios=[-1, 3]), [5, 205], [200, 200]),
        (dict(width=430, legend_w=20, width_ratios=[3, 1]), [5, 305], [300, 100]),
        (dict(width=10, wspace=50), [5, 55], [0, 0]),
        (dict(width=math.nan), [5, 5], [0, 0]),
    ],
)
def test_column_tracks(kwargs, xs, widths):
    kwargs = dict(height=100, nrows=1, ncols=2, cells=[ZERO, ZERO]) | kwargs
    layout = q.solve_layout(**kwargs)
    assert [a.cell.x for a in layout.axes] == xs
    assert [a.cell.w for a in layout.axes] == widths


def test_row_tracks_follow_suptitle_hspace_and_ratios():
    layout = q.solve_layout(100, 150, 2, 1, [], suptitle_h=20, hspace=10, height_ratios=[2, 3], outer_margin=0)
    assert [rect(a.cell) for a in layout.axes] == [(0, 20, 100, 48), (0, 78, 100, 72)]
    assert rect(layout.suptitle) == (0, 0, 100, 20)
    assert rect(layout.legend) == (100, 20, 0, 130)


def test_grid_without_rows_or_columns():
    assert q.solve_layout(640, 480, 0, 3, [ZERO] * 3).axes == []
    assert q.solve_layout(640, 480, 3, 0, [ZERO] * 3).axes == []
    layout = q.solve_layout(640, 480, 0, 0, [], spans=[(3, 7, 1, 1), (0, 0, 0, 0)])
    assert [rect(a.cell) for a in layout.axes] == [(5, 5, 630, 470)] * 2
    assert q.solve_layout(640, 480, 2, 2, [], spans=[]).axes == []


@pytest.mark.parametrize(
    "span, cell",
    [
        ((0, 0, 2, 2), (5, 5, 210, 120)),
        ((5, 5, 0, 0), (120, 70, 95, 55)),
        ((0, 1, 1, 9), (120, 5, 95, 55)),
        ((1, 0, 1, 2), (5, 70, 210, 55)),
        ((0, 0, U32_MAX, U32_MAX), (5, 5, 210, 120)),
        ((U32_MAX, U32_MAX, U32_MAX, U32_MAX), (120, 70, 95, 55)),
        ((1, 1, U32_MAX, 1), (120, 70, 95, 55)),
    ],
)
def test_spans_are_clamped_into_the_grid_and_include_gaps(span, cell):
    # Columns (220 - 10 - 20) / 2 = 95 wide, rows (130 - 10 - 10) / 2 = 55 high.
    layout = q.solve_layout(220, 130, 2, 2, [ZERO], hspace=10, wspace=20, spans=[span])
    assert rect(layout.axes[0].cell) == cell


def test_spans_take_their_own_cells_in_order():
    layout = q.solve_layout(220, 130, 2, 2, [bands(title_h=7), bands(title_h=9)], hspace=10, wspace=20,
                            spans=[(1, 1, 1, 1), (0, 0, 1, 2), (1, 0, 1, 1)])
    assert [a.title.h for a in layout.axes] == [7, 9, 0]
    assert [a.cell.y for a in layout.axes] == [70, 5, 70]


def test_cells_fill_row_by_row_and_missing_entries_are_zero():
    cells = [bands(title_h=i + 1) for i in range(5)]
    layout = q.solve_layout(310, 300, 2, 3, cells)
    assert [a.title.h for a in layout.axes] == [1, 2, 3, 4, 5, 0]
    assert [a.title.h for a in q.solve_layout(300, 300, 1, 2, cells).axes] == [1, 2]
    assert [(a.cell.x, a.cell.y) for a in layout.axes] == [(5, 5), (105, 5), (205, 5), (5, 150), (105, 150), (205, 150)]


BANDS = dict(title_h=10, xlabel_h=12, ylabel_w=14, x_tick_h=8, y_tick_w=25, right_w=6)


@pytest.mark.parametrize(
    "extra, expected",
    [
        (
            dict(cbar_h=20),
            dict(cell=(5, 5, 630, 470), plot=(44, 15, 585, 420), title=(5, 5, 630, 10), xlabel=(44, 443, 585, 12),
                 ylabel=(5, 5, 14, 470), x_tick=(44, 435, 585, 8), y_tick=(19, 15, 25, 420),
                 cbar=(44, 455, 585, 20)),
        ),
        (
            dict(cbar_w=15),
            dict(cell=(5, 5, 630, 470), plot=(44, 15, 570, 440), title=(5, 5, 630, 10), xlabel=(44, 463, 570, 12),
                 ylabel=(5, 5, 14, 470), x_tick=(44, 455, 570, 8), y_tick=(19, 15, 25, 440),
                 cbar=(620, 5, 15, 470)),
        ),
        (
            dict(cbar_w=15, cbar_h=20),
            dict(plot=(44, 15, 570, 420), cbar=(44, 455, 570, 20)),
        ),
        (
            dict(y_tick_min_w=40),
            dict(plot=(59, 15, 570, 440), y_tick=(19, 15, 25, 440), x_tick=(59, 455, 570, 8),
                 cbar=(635, 5, 0, 470)),
        ),
        (
            dict(y_tick_min_w=math.nan),
            dict(plot=(44, 15, 585, 440)),
        ),
        (
            dict(title_h=1000, ylabel_w=1000),
            dict(plot=(1030, 1005, 0, 0), x_tick=(1030, 1005, 0, 8)),
        ),
        (
            dict(title_h=-10),
            dict(plot=(44, -5, 585, 460), title=(5, 5, 630, -10)),
        ),
    ],
)
def test_bands_around_the_plot(extra, expected):
    [axes] = q.solve_layout(640, 480, 1, 1, [bands(**(BANDS | extra))]).axes
    for name, value in expected.items():
        assert rect(getattr(axes, name)) == value, name


def test_figure_with_ratios_spans_colorbar_suptitle_and_legend():
    """A 3 x 4 grid: tracks tile the grid area in proportion, bands stack around every plot."""
    wr, hr = [1.0, 2.0, 1.5, 0.5], [3.0, 1.0, 2.0]
    cell = bands(title_h=11, xlabel_h=9, ylabel_w=13, x_tick_h=7, y_tick_w=21, cbar_w=4, cbar_h=0,
                 y_tick_min_w=30, right_w=3)
    width, height, m, sup, leg, hs, ws = 900.0, 700.0, 8.0, 25.0, 60.0, 12.0, 16.0
    layout = q.solve_layout(width, height, 3, 4, [cell] * 12, outer_margin=m, hspace=hs, wspace=ws,
                            suptitle_h=sup, legend_w=leg, width_ratios=wr, height_ratios=hr)
    cells = np.array([rect(a.cell) for a in layout.axes]).reshape(3, 4, 4)
    gw, gh = width - 2 * m - leg, height - 2 * m - sup
    np.testing.assert_allclose(cells[0, :, 2], (gw - 3 * ws) * np.array(wr) / sum(wr))
    np.testing.assert_allclose(cells[:, 0, 3], (gh - 2 * hs) * np.array(hr) / sum(hr))
    np.testing.assert_allclose(cells[:, 1:, 0], cells[:, :-1, 0] + cells[:, :-1, 2] + ws)
    np.testing.assert_allclose(cells[1:, :, 1], cells[:-1, :, 1] + cells[:-1, :, 3] + hs)
    np.testing.assert_allclose(cells[0, 0, :2], (m, m + sup))
    np.testing.assert_allclose(cells[0, -1, 0] + cells[0, -1, 2], layout.legend.x)
    assert rect(layout.legend) == pytest.approx((width - m - leg, m + sup, leg, gh))
    assert rect(layout.suptitle) == pytest.approx((m, m, width - 2 * m, sup))
    for a in layout.axes:
        p = a.plot
        assert p.x == pytest.approx(a.cell.x + 13 + 30) and p.y == pytest.approx(a.cell.y + 11)
        assert p.x1 == pytest.approx(a.cell.x1 - 4 - 3) and p.y1 == pytest.approx(a.cell.y1 - 9 - 7)
        assert a.x_tick.y == p.y1 and a.xlabel.y == pytest.approx(a.x_tick.y1)
        assert a.y_tick.x1 == pytest.approx(p.x - 9)
        assert rect(a.cbar) == pytest.approx((a.cell.x1 - 4, a.cell.y, 4, a.cell.h))

    spanned = q.solve_layout(width, height, 3, 4, [cell], outer_margin=m, hspace=hs, wspace=ws, suptitle_h=sup,
                             legend_w=leg, width_ratios=wr, height_ratios=hr, spans=[(1, 1, 2, 3)])
    corner = spanned.axes[0].cell
    assert (corner.x, corner.y) == (cells[1, 1, 0], cells[1, 1, 1])
    assert (corner.x1, corner.y1) == pytest.approx((cells[2, 3, 0] + cells[2, 3, 2], cells[2, 3, 1] + cells[2, 3, 3]))


@pytest.mark.parametrize(
    "nrows, ncols, spans",
    [(U32_MAX, U32_MAX, None), (100_000, 100_000, None), (U32_MAX, 1, []), (1, U32_MAX, [(0, 0, 1, 1)])],
)
def test_huge_grids_raise_memory_error(nrows, ncols, spans):
    with pytest.raises(MemoryError, match="limit 4 GB"):
        q.solve_layout(640, 480, nrows, ncols, [], spans=spans)


def test_huge_grid_message_says_what_was_asked_for():
    with pytest.raises(MemoryError) as info:
        q.solve_layout(640, 480, 100_000, 100_000, [])
    assert re.fullmatch(r"solve_layout would allocate 100000 rows by 100000 columns with 10000000000 axes "
                        r"\(\d+\.\d GB, limit 4 GB\); reduce the number of rows or columns", str(info.value))


def test_large_grid_is_solved():
    layout = q.solve_layout(10_000, 10_000, 100, 200, [])
    axes = layout.axes
    assert len(axes) == 20_000
    assert rect(axes[-1].cell) == pytest.approx((5 + 199 * 49.95, 5 + 99 * 99.9, 49.95, 99.9))


# ---- result classes


def fixed2(v):
    if math.isnan(v):
        return "NaN"
    if math.isinf(v):
        return "-inf" if v < 0 else "inf"
    return format(Decimal(v), ".2f")


def test_rect_from_worked_example():
    r = q.solve_layout(5, 7.75, 1, 1, [], outer_margin=1, suptitle_h=1.5, legend_w=3).legend
    assert repr(r) == "Rect(x=1.00, y=2.50, w=3.00, h=4.25)"
    assert (r.x1, r.y1) == (4.0, 6.75)


@pytest.mark.parametrize(
    "m, sup",
    [(0.125, 0.375), (2.675, 1.005), (-0.0, -0.0), (0.0, math.nan), (1.0, math.inf), (0.5, -math.inf),
     (-0.001, 1e20), (0.004999, -0.005)],
)
def test_rect_repr(m, sup):
    r = q.solve_layout(100.0, 50.0, 1, 1, [], outer_margin=m, suptitle_h=sup).suptitle
    wi = max(100.0 - 2.0 * m, 0.0)
    assert (r.x, r.y, r.w) == (m, m, wi)
    assert repr(r) == f"Rect(x={fixed2(m)}, y={fixed2(m)}, w={fixed2(wi)}, h={fixed2(sup)})"


def test_rect_repr_special_values():
    r = q.solve_layout(100.0, 50.0, 1, 1, [], outer_margin=0.125, suptitle_h=math.nan).suptitle
    assert repr(r) == "Rect(x=0.12, y=0.12, w=99.75, h=NaN)"
    r = q.solve_layout(100.0, 50.0, 1, 1, [], outer_margin=-0.0, suptitle_h=-math.inf).suptitle
    assert repr(r) == "Rect(x=-0.00, y=-0.00, w=100.00, h=-inf)"
    assert math.isinf(r.y1) and r.y1 < 0


def test_attributes_hand_out_new_objects():
    layout = q.solve_layout(640, 480, 1, 2, [ZERO, bands(title_h=3)])
    first = layout.axes
    assert first is not layout.axes and len(first) == 2
    first.clear()
    assert len(layout.axes) == 2
    assert layout.axes[1] is not layout.axes[1]
    assert layout.suptitle is not layout.suptitle
    axes = layout.axes[1]
    assert axes.title is not axes.title and axes.title.h == 3
    assert [type(getattr(axes, name)) for name in RECTS] == [q.Rect] * 8
    assert type(layout.axes[0]) is q.AxesLayout and type(layout) is q.Layout


@pytest.mark.parametrize(
    "get, names",
    [
        (lambda: q.solve_layout(10, 10, 1, 1, []).suptitle, ["x", "y", "w", "h", "x1", "y1"]),
        (lambda: q.solve_layout(10, 10, 1, 1, []).axes[0], list(RECTS)),
        (lambda: q.solve_layout(10, 10, 1, 1, []), ["axes", "suptitle", "legend"]),
    ],
)
def test_attributes_are_read_only(get, names):
    obj = get()
    before = repr(obj) if isinstance(obj, q.Rect) else None
    for name in names:
        with pytest.raises(AttributeError):
            setattr(obj, name, 1.0)
        with pytest.raises(AttributeError):
            delattr(obj, name)
    with pytest.raises(AttributeError):
        obj.other = 1
    if before is not None:
        assert repr(obj) == before


@pytest.mark.parametrize("cls", [q.Rect, q.AxesLayout, q.Layout])
def test_classes_cannot_be_created_from_python(cls):
    with pytest.raises(TypeError, match="cannot create"):
        cls()
    with pytest.raises(TypeError):
        cls(1.0, 2.0, 3.0, 4.0)
    with pytest.raises(TypeError):
        cls.__new__(cls)
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__
    doc = cls.__doc__
    assert doc and "\n" not in doc and "--" not in doc
    assert cls.__text_signature__ is None


def test_classes_are_registered_before_the_functions():
    assert q.__all__[:4] == ["Scene", "Rect", "AxesLayout", "Layout"]
    assert q.__all__.index("nice_ticks") == 4
    assert q.__all__.index("solve_layout") < q.__all__.index("data_range") < q.__all__.index("offset_range")


def test_text_signature():
    assert q.solve_layout.__text_signature__ == (
        "(width, height, nrows, ncols, cells, outer_margin=5.0, hspace=0.0, wspace=0.0, suptitle_h=0.0, "
        "legend_w=0.0, spans=None, width_ratios=None, height_ratios=None)"
    )


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        (dict(cells="abc"), TypeError, "^argument 'cells': "),
        (dict(cells=5), TypeError, "^argument 'cells': 'int' object is not an instance of 'Sequence'$"),
        (dict(cells=[[0.0] * 9]), TypeError, "^argument 'cells': 'list' object is not an instance of 'tuple'$"),
        (dict(cells=[(0.0,) * 8]), ValueError, "^expected tuple of length 9, but got tuple of length 8$"),
        (dict(cells=[(0.0,) * 8 + ("a",)]), TypeError, "^argument 'cells': "),
        (dict(spans="x"), TypeError, "^argument 'spans': "),
        (dict(spans=[(0, 0, 1)]), ValueError, "^expected tuple of length 4, but got tuple of length 3$"),
        (dict(spans=[(0, 0, -1, 1)]), OverflowError, None),
        (dict(spans=[(0, 0, 2**32, 1)]), OverflowError, None),
        (dict(spans=[(0, 0, 1.0, 1)]), TypeError, "^argument 'spans': "),
        (dict(nrows=-1), OverflowError, None),
        (dict(ncols=2**32), OverflowError, None),
        (dict(width_ratios="ab"), TypeError, "^argument 'width_ratios': "),
        (dict(height_ratios=[1, None]), TypeError, "^argument 'height_ratios': "),
        (dict(hspace=None), TypeError, "^argument 'hspace': "),
    ],
)
def test_conversion_errors(kwargs, error, message):
    kwargs = dict(width=100, height=100, nrows=1, ncols=1, cells=[ZERO]) | kwargs
    with pytest.raises(error, match=message):
        q.solve_layout(**kwargs)
