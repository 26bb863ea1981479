"""Colormap strips of the built-in registry, reversed variants, and tables built from colour stops in each
interpolation space."""
import _quenlark_core as q
from _common import WIDTH, figure, has, label, run_single, strip_rgba

NEEDS = ("colormap_table", "list_colormaps")
PER_PAGE = 32


def strip(scene, table, y, name):
    scene.add_image(strip_rgba(table), len(table), 1, 150, y, WIDTH - 180, 10)
    label(scene, 140, y + 8, name, 7, anchor="right")


def registry_pages():
    names = q.list_colormaps()
    pages = []
    for start in range(0, len(names), PER_PAGE):
        scene = figure(f"Colormaps {start + 1} to {min(start + PER_PAGE, len(names))} of {len(names)}")
        for i, name in enumerate(names[start:start + PER_PAGE]):
            strip(scene, q.colormap_table(name), 50 + i * 13, name)
        pages.append((f"colormaps_{start // PER_PAGE + 1}", scene))
    return pages


def stops_page():
    scene = figure("Reversed tables and tables from stops")
    y = 60
    for name in ("viridis", "viridis_r", "magma_r"):
        table = q.colormap_table(name)
        if table is not None:
            strip(scene, table, y, name)
            y += 20
    if has("colormap_table_from_stops"):
        stops = [(0.0, (0, 0, 255)), (0.5, (255, 255, 255)), (1.0, (255, 0, 0))]
        for space in ("oklab", "lab", "srgb", "linear"):
            strip(scene, q.colormap_table_from_stops(stops, space), y, f"stops in {space}")
            y += 20
    return ("colormaps_stops", scene)


def figures():
    return registry_pages() + [stops_page()]


if __name__ == "__main__":
    run_single(__file__)
