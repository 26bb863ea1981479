#!/usr/bin/env python3
"""Writes src/color/colormap_data.cpp: the built-in colormap tables and categorical palettes.

The colours are the published colormaps and palettes of the same names, taken from the packages that carry
them (matplotlib for the ColorBrewer, Tableau and classic maps, colorcet for cet_, cmocean for cmo_, seaborn
for sns_). Those packages are needed only to regenerate; install them into a throw-away environment:

    python3.13 -m venv /tmp/cmapgen
    /tmp/cmapgen/bin/pip install matplotlib colorcet cmocean seaborn
    /tmp/cmapgen/bin/python tools/gen_colormaps.py

Each continuous map is sampled at 256 evenly spaced points (0, 1/255, ..., 1) and each channel is rounded
to 8 bits, halves away from zero.
"""

from __future__ import annotations

import math
import pathlib
import sys

CATEGORIES = {
    "perceptually_uniform": "cividis inferno magma plasma viridis",
    "sequential": (
        "Blues BuGn BuPu GnBu Grays Greens Greys OrRd Oranges PuBu PuBuGn PuRd Purples RdPu Reds Wistia YlGn "
        "YlGnBu YlOrBr YlOrRd afmhot autumn binary bone cet_bgy cet_bgyw cet_blues cet_bmw cet_bmy cet_dimgray "
        "cet_fire cet_gouldian cet_gray cet_kb cet_kbc cet_kbgyw cet_kg cet_kgy cet_kr cmo_algae cmo_amp cmo_deep "
        "cmo_dense cmo_gray cmo_haline cmo_ice cmo_matter cmo_oxy cmo_rain cmo_solar cmo_speed cmo_tempo "
        "cmo_thermal cmo_turbid cool copper gist_gray gist_grey gist_heat gist_yarg gist_yerg gray grays grey "
        "hot pink spring summer winter"
    ),
    "diverging": (
        "BrBG PRGn PiYG PuOr RdBu RdGy RdYlBu RdYlGn Spectral berlin bwr cet_bjy cet_bkr cet_bky cet_bwy "
        "cet_coolwarm cet_cwr cet_gwv cmo_balance cmo_curl cmo_delta cmo_diff cmo_tarn coolwarm managua seismic "
        "vanimo"
    ),
    "cyclic": "cet_colorwheel cet_isolum cmo_phase hsv twilight twilight_shifted",
    "miscellaneous": (
        "CMRmap brg cet_rainbow cet_rainbow4 cmo_topo cubehelix flag gist_earth gist_ncar gist_rainbow "
        "gist_stern gnuplot gnuplot2 jet nipy_spectral ocean prism rainbow terrain turbo"
    ),
}
CATEGORY_ENUM = {
    "perceptually_uniform": "PerceptuallyUniform",
    "sequential": "Sequential",
    "diverging": "Diverging",
    "cyclic": "Cyclic",
    "miscellaneous": "Miscellaneous",
}

# Names that share the table of another name.
ALIASES = {"Grays": "Greys", "grays": "Greys", "gist_grey": "gist_gray", "gist_yerg": "gist_yarg", "grey": "gray"}

PALETTES = [
    "Accent", "Dark2", "Paired", "Pastel1", "Pastel2", "Set1", "Set2", "Set3",
    "cet_glasbey", "cet_glasbey_cool", "cet_glasbey_dark", "cet_glasbey_hv", "cet_glasbey_light", "cet_glasbey_warm",
    "okabe_ito",
    "sns_bright", "sns_colorblind", "sns_dark", "sns_deep", "sns_muted", "sns_pastel",
    "tab10", "tab20", "tab20b", "tab20c",
]

# Okabe and Ito (2008), "Color Universal Design", published as 8-bit values; no package above carries it.
OKABE_ITO = [(0, 0, 0), (230, 159, 0), (86, 180, 233), (0, 158, 115),
             (240, 228, 66), (0, 114, 178), (213, 94, 0), (204, 121, 167)]

OUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "color" / "colormap_data.cpp"


def to_byte(x: float) -> int:
    v = min(max(float(x), 0.0), 1.0) * 255.0
    return int(math.floor(v + 0.5))


def continuous_map(name: str):
    import numpy as np

    if name.startswith("cet_"):
        import colorcet

        cmap = colorcet.cm[name[4:]]
    elif name.startswith("cmo_"):
        import cmocean

        cmap = cmocean.cm.cmap_d[name[4:]]
    else:
        import matplotlib

        cmap = matplotlib.colormaps[name]
    rgba = cmap(np.linspace(0.0, 1.0, 256))
    return [tuple(to_byte(c) for c in row[:3]) for row in rgba]


def palette(name: str):
    if name == "okabe_ito":
        return OKABE_ITO
    if name.startswith("sns_"):
        import seaborn

        colors = seaborn.color_palette(name[4:])
    elif name.startswith("cet_"):
        import colorcet

        colors = colorcet.cm[name[4:]].colors
    else:
        import matplotlib

        colors = matplotlib.colormaps[name].colors
    return [tuple(to_byte(c) for c in color[:3]) for color in colors]


def registry_order():
    entries = []
    for category, names in CATEGORIES.items():
        entries += [(name, category) for name in names.split()]
    entries.sort(key=lambda e: e[0].encode())
    return entries


def byte_rows(values, per_line=24):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ",".join(str(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main() -> int:
    entries = registry_order()
    assert len(entries) == 127
    table_of = {}
    tables = []
    for name, _ in entries:
        source = ALIASES.get(name, name)
        if source in table_of:
            table_of[name] = table_of[source]
            continue
        table_of[name] = table_of[source] = len(tables)
        tables.append(continuous_map(source))
    assert len(tables) == 122, len(tables)

    palettes = [(name, palette(name)) for name in PALETTES]
    assert [p[0] for p in palettes] == sorted(PALETTES, key=str.encode)

    table_bytes = [c for table in tables for rgb in table for c in rgb]
    palette_bytes = []
    palette_records = []
    for name, colors in palettes:
        palette_records.append(f'    {{"{name}", {len(palette_bytes) // 3}, {len(colors)}}},')
        palette_bytes += [c for rgb in colors for c in rgb]

    colormap_records = [
        f'    {{"{name}", {table_of[name]}, ColormapCategory::{CATEGORY_ENUM[category]}}},' for name, category in entries
    ]
    text = f"""// Generated by tools/gen_colormaps.py from the published colormaps and palettes; do not edit by hand.
#include "color/registry_data.h"

namespace quenlark_color::registry::data {{

const std::uint8_t kTableBytes[{len(table_bytes)}] = {{
{byte_rows(table_bytes)}
}};

const ColormapRecord kColormapRecords[{len(colormap_records)}] = {{
{chr(10).join(colormap_records)}
}};

const std::uint8_t kPaletteBytes[{len(palette_bytes)}] = {{
{byte_rows(palette_bytes)}
}};

const PaletteRecord kPaletteRecords[{len(palette_records)}] = {{
{chr(10).join(palette_records)}
}};

}}  // namespace quenlark_color::registry::data
"""
    OUT.write_text(text)
    print(f"wrote {OUT} ({len(tables)} tables, {len(palettes)} palettes)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
