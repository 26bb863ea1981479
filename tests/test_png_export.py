"""Scene.to_png: the rendered pixels (read back with Pillow) and the PNG byte stream (parsed by hand, checked
with zlib)."""
import hashlib
import io
import math
import os
import struct
import subprocess
import sys
import threading
import zlib

import numpy as np
import pytest
from PIL import Image

import _quenlark_core as q

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
RNG = np.random.default_rng(2024)


def chunks(png):
    assert png[:8] == PNG_SIGNATURE
    out, at = [], 8
    while at < len(png):
        (length,) = struct.unpack(">I", png[at:at + 4])
        kind = png[at + 4:at + 8]
        data = png[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", png[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + data), kind
        out.append((kind.decode("ascii"), data))
        at += 12 + length
    assert at == len(png)
    return out


def pixels(png):
    image = Image.open(io.BytesIO(png))
    assert image.mode == "RGBA"
    return np.asarray(image).astype(int)


def half_away(x):
    return math.floor(x + 0.5)


def reference_filtered(rows):
    """The filter-method-0 choice by the sum of absolute signed bytes, ties to the lower type."""
    height, stride = rows.shape
    prev = np.zeros(stride, dtype=np.int64)
    out = []
    for r in range(height):
        cur = rows[r].astype(np.int64)
        a = np.concatenate([np.zeros(4, np.int64), cur[:-4]])
        c = np.concatenate([np.zeros(4, np.int64), prev[:-4]])
        b = prev
        p = a + b - c
        pa, pb, pc = np.abs(p - a), np.abs(p - b), np.abs(p - c)
        paeth = np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))
        candidates = [cur, cur - a, cur - b, cur - (a + b) // 2, cur - paeth]
        candidates = [(x % 256).astype(np.uint8) for x in candidates]
        scores = [int(np.abs(x.view(np.int8).astype(np.int64)).sum()) for x in candidates]
        best = min(range(5), key=lambda k: (scores[k], k))
        out.append(bytes([best]) + candidates[best].tobytes())
        prev = cur
    return b"".join(out)


def opaque_noise_image(width, height):
    px = RNG.integers(0, 256, size=(height, width, 4), dtype=np.uint8)
    px[..., 3] = 255
    # Smooth rows and repeated rows next to the noise, so that every filter type has rows to win.
    px[: height // 3, :, :3] = (np.arange(width)[None, :, None] * np.array([1, 2, 3])) % 256
    px[height // 3: height // 2] = px[height // 3]
    return px


def scene_with_image(px, transparent_alpha=False):
    height, width = px.shape[:2]
    s = q.Scene(width, height)
    s.add_image(px.tobytes(), width, height, 0, 0, width, height)
    return s


# ---------------------------------------------------------------------------------------------- resolution


@pytest.mark.parametrize(
    "dpi, effective",
    [(None, 200.0), (72.0, 72.0), (300, 300.0), (0.0, 72.0), (-5.0, 72.0), (math.nan, 72.0), (math.inf, 72.0),
     (5e-324, 5e-324), (144.5, 144.5)],
)
def test_dpi_sets_the_pixel_size_and_phys(dpi, effective):
    s = q.Scene(100, 50)
    png = s.to_png() if dpi is None else s.to_png(dpi=dpi)
    scale = effective / 72
    scale = scale if scale > 0 else 1.0  # a subnormal dpi divides to 0: drawn at 1 pixel per point
    width, height = (max(1, half_away(v * scale)) for v in (100, 50))
    kinds = chunks(png)
    assert struct.unpack(">II", kinds[0][1][:8]) == (width, height)
    ppm = min(half_away(effective / 0.0254), 2**32 - 1)
    assert kinds[1] == ("pHYs", struct.pack(">IIB", ppm, ppm, 1))


def test_default_dpi_writes_7874_pixels_per_metre():
    phys = chunks(q.Scene(10, 10).to_png())[1]
    assert phys == ("pHYs", struct.pack(">IIB", 7874, 7874, 1))


def test_empty_page_at_huge_dpi_is_one_pixel():
    kinds = chunks(q.Scene(0, 0).to_png(1e12))
    assert struct.unpack(">II", kinds[0][1][:8]) == (1, 1)
    assert kinds[1][1] == struct.pack(">IIB", 4294967295, 4294967295, 1)


@pytest.mark.parametrize(
    "size, message",
    [((70000, 70000), "raster would be 70000 x 70000 px (19.6 GB, limit 4 GB); reduce the figure size or the dpi"),
     ((50000, 20000.5), "raster would be 50000 x 20001 px (4.0 GB, limit 4 GB); reduce the figure size or the dpi")],
)
def test_raster_limit_message(size, message):
    with pytest.raises(ValueError) as info:
        q.Scene(*size).to_png(dpi=72)
    assert str(info.value) == message


def test_sides_beyond_the_rasterizer_are_refused():
    with pytest.raises(ValueError, match=r"^cannot allocate a 9000000 x 3 px raster$"):
        q.Scene(9e6, 3).to_png(dpi=72)


@pytest.mark.parametrize("width, height", [(8388607, 1), (1, 8388607)])
def test_longest_side_draws_to_its_far_end(width, height):
    # A line the whole length of the raster and a mark at its far end.
    s = q.Scene(width, height)
    horizontal = width > height
    if horizontal:
        s.add_path([(0, 0.5), (width, 0.5)], stroke_color=(0, 0, 0, 255), stroke_width=0.5)
        s.add_path([(width - 3, 0), (width - 2, 0), (width - 2, 1), (width - 3, 1)], fill_color=(255, 0, 0, 255),
                   close=True)
    else:
        s.add_path([(0.5, 0), (0.5, height)], stroke_color=(0, 0, 0, 255), stroke_width=0.5)
        s.add_path([(0, height - 3), (1, height - 3), (1, height - 2), (0, height - 2)], fill_color=(255, 0, 0, 255),
                   close=True)
    line = pixels(s.to_png(72)).reshape(-1, 4)
    assert tuple(line[-3]) == (255, 0, 0, 255)
    assert (line[:-3, 0] < 255).all() and (line[:-3, 1] < 255).all()


# ---------------------------------------------------------------------------------------------- byte stream


def test_chunk_layout_and_header():
    png = q.Scene(30, 20).to_png(dpi=72)
    kinds = chunks(png)
    assert [k for k, _ in kinds] == ["IHDR", "pHYs", "IDAT", "IEND"]
    assert kinds[0][1] == struct.pack(">IIBBBBB", 30, 20, 8, 6, 0, 0, 0)
    assert png[-12:] == bytes.fromhex("0000000049454E44AE426082")


@pytest.mark.parametrize("size", [(1, 1), (37, 5), (400, 300)])
def test_filter_bytes_and_adler32(size):
    px = opaque_noise_image(*size)
    png = scene_with_image(px).to_png(dpi=72)
    idat = [data for kind, data in chunks(png) if kind == "IDAT"]
    assert len(idat) == 1
    stream = idat[0]
    assert stream[:2] == b"\x78\x9c"
    filtered = zlib.decompress(stream)
    assert struct.unpack(">I", stream[-4:])[0] == zlib.adler32(filtered)
    rows = pixels(png).astype(np.uint8).reshape(size[1], size[0] * 4)
    assert np.array_equal(rows, px.reshape(size[1], size[0] * 4))
    assert filtered == reference_filtered(rows)
    if size == (400, 300):
        assert len({filtered[r * 1601] for r in range(300)}) >= 3


@pytest.mark.parametrize("height, chunk_inputs", [(255, [261375]), (256, [262144, 256]), (600, [262144, 262144, 90712])])
def test_stream_is_cut_into_independent_256_kib_chunks(height, chunk_inputs):
    # Every row is the same noise, so a compressor that kept its history across chunks would reach back.
    row = RNG.integers(0, 256, size=(1, 256, 4), dtype=np.uint8)
    row[..., 3] = 255
    px = np.repeat(row, height, axis=0)
    stream = [data for kind, data in chunks(scene_with_image(px).to_png(dpi=72)) if kind == "IDAT"][0]
    body = stream[2:-4]
    # Each chunk but the last ends on a sync flush (an empty stored block, 00 00 FF FF) and inflates alone,
    # with an empty history, to exactly its share of the filtered rows.
    cuts, at = [0], 0
    for n in chunk_inputs[:-1]:
        at = next(p + 4 for p in range(at, len(body)) if body[p:p + 4] == b"\x00\x00\xff\xff"
                  and len(zlib.decompressobj(-15).decompress(body[cuts[-1]:p + 4])) == n)
        cuts.append(at)
    cuts.append(len(body))
    filtered = zlib.decompress(stream)
    done = 0
    for (begin, end), n in zip(zip(cuts, cuts[1:]), chunk_inputs):
        inflater = zlib.decompressobj(-15)
        part = inflater.decompress(body[begin:end])
        assert part == filtered[done:done + n]
        done += n
    assert inflater.eof and done == len(filtered)


@pytest.mark.parametrize(
    "width, height",
    [(1, 52429), (1, 262144), (64, 1024), (300, 200)],
    ids=["last-chunk-one-byte", "chunks-of-exactly-256-kib", "last-chunk-1024-bytes", "one-chunk-of-noise"],
)
def test_noise_at_chunk_edges_is_a_valid_png(width, height, tmp_path):
    # Noise does not compress, so the compressor ends every chunk with a stored block (on a byte boundary);
    # the filtered rows are 52429 x 5 = 262,145 bytes (a last chunk of one byte), 262144 x 5 = 5 x 256 KiB,
    # and 1024 x 257 = 256 KiB + 1024. pngcheck, zlib and Pillow each read the file.
    px = RNG.integers(0, 256, size=(height, width, 4), dtype=np.uint8)
    px[..., 3] = 255
    png = scene_with_image(px).to_png(dpi=72)
    path = tmp_path / "noise.png"
    path.write_bytes(png)
    check = subprocess.run(["pngcheck", "-q", str(path)], capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    stream = b"".join(data for kind, data in chunks(png) if kind == "IDAT")
    filtered = zlib.decompress(stream)
    assert len(filtered) == height * (4 * width + 1)
    assert struct.unpack(">I", stream[-4:])[0] == zlib.adler32(filtered)
    assert np.array_equal(pixels(png).astype(np.uint8), px)


# ---------------------------------------------------------------------------------------------- pixels


def test_empty_page_background():
    assert (pixels(q.Scene(640, 480).to_png(72)) == 255).all()
    assert (pixels(q.Scene(640, 480).to_png(72, transparent=True)) == 0).all()


def test_transparent_page_writes_straight_alpha():
    colours = [(128, 0, 0, 128), (200, 100, 50, 128), (10, 250, 90, 200), (255, 255, 255, 3), (90, 60, 30, 255)]
    s = q.Scene(10 * len(colours), 10)
    for i, c in enumerate(colours):
        s.add_path([(10 * i, 0), (10 * i + 10, 0), (10 * i + 10, 10), (10 * i, 10)], fill_color=c, close=True)
    img = pixels(s.to_png(72, transparent=True))
    assert tuple(img[5, 5]) == (128, 0, 0, 128)  # premultiplied (64, 0, 0, 128)
    for i, (r, g, b, a) in enumerate(colours):
        got = img[5, 10 * i + 5]
        assert got[3] == a
        # One premultiplied step of 1/255 shows as at most 255 / (2a) in straight colour.
        assert np.abs(got[:3] - (r, g, b)).max() <= 255 / (2 * a) + 0.5


def test_nested_clips_intersect():
    s = q.Scene(100, 100)
    s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(50, 50, 30))
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(40, 10, 50, 50))
    s.add_path([(0, 0), (100, 0), (100, 100), (0, 100)], fill_color=(0, 0, 0, 255), close=True)
    s.end_group()
    s.end_group()
    img = pixels(s.to_png(72))
    ys, xs = np.mgrid[0:100, 0:100] + 0.5
    in_circle = (xs - 50) ** 2 + (ys - 50) ** 2 <= 29**2
    in_rect = (xs > 41) & (xs < 89) & (ys > 11) & (ys < 59)
    assert (img[in_circle & in_rect][:, 0] == 0).all()
    outside = ((xs - 50) ** 2 + (ys - 50) ** 2 >= 31**2) | (xs < 39) | (xs > 91) | (ys < 9) | (ys > 61)
    assert (img[outside][:, 0] == 255).all()
    edge = img[:, :, 0][~(in_circle & in_rect) & ~outside]
    assert ((edge > 0) & (edge < 255)).any()


@pytest.mark.parametrize("opacity, shown", [(0.5, 0.5), (0.25, 0.25), (-1.0, 0.0), (2.0, 1.0), (math.nan, 1.0)])
def test_group_opacity_composes_one_layer(opacity, shown):
    s = q.Scene(40, 40)
    s.begin_group(1, 0, 0, 1, 0, 0, opacity=opacity)
    s.add_path([(0, 0), (30, 0), (30, 30), (0, 30)], fill_color=(255, 0, 0, 255), close=True)
    s.add_path([(10, 10), (40, 10), (40, 40), (10, 40)], fill_color=(255, 0, 0, 255), close=True)
    s.end_group()
    img = pixels(s.to_png(72))
    single, overlap = img[5, 5], img[20, 20]
    assert tuple(single) == tuple(overlap)
    assert tuple(single[[0, 3]]) == (255, 255)
    assert abs(single[1] - 255 * (1 - shown)) <= 1
    assert (img[35, 2] == 255).all()


def test_open_group_is_not_drawn():
    s = q.Scene(20, 20)
    s.begin_group(1, 0, 0, 1, 0, 0)
    s.add_path([(0, 0), (20, 0), (20, 20)], fill_color=(0, 0, 0, 255), close=True)
    assert (pixels(s.to_png(72)) == 255).all()


def test_group_matrix_composes():
    s = q.Scene(60, 60)
    s.begin_group(2, 0, 0, 2, 10, 5)
    s.add_path([(0, 0), (10, 0), (10, 10), (0, 10)], fill_color=(0, 0, 255, 255), close=True)
    s.end_group()
    img = pixels(s.to_png(72))
    blue = (img[:, :, 0] == 0) & (img[:, :, 2] == 255)
    ys, xs = np.nonzero(blue)
    assert (xs.min(), xs.max(), ys.min(), ys.max()) == (10, 29, 5, 24)


@pytest.mark.parametrize("extent, block", [(50, 5), (100, 10)])
def test_image_is_drawn_through_its_rectangle(extent, block):
    px = RNG.integers(0, 256, size=(10, 10, 4), dtype=np.uint8)
    px[..., 3] = 255
    s = q.Scene(extent + 20, extent + 20)
    s.add_image(px.tobytes(), 10, 10, 10, 10, extent, extent)
    img = pixels(s.to_png(72))
    drawn = img[10:10 + extent, 10:10 + extent]
    expected = np.repeat(np.repeat(px.astype(int), block, axis=0), block, axis=1)
    assert np.array_equal(drawn, expected)
    assert (img[:10] == 255).all() and (img[:, 10 + extent:] == 255).all()


def test_short_image_buffer_draws_nothing():
    s = q.Scene(40, 40)
    s.add_image(bytes(10 * 10 * 4 - 3), 10, 10, 0, 0, 10, 10)
    s.add_image(bytes(10 * 10 * 4 - 3), 10, 10, 0, 0, 40, 40)
    assert (pixels(s.to_png(72)) == 255).all()


@pytest.mark.parametrize("bad", [math.nan, math.inf, -math.inf])
def test_non_finite_points_draw_nothing(bad):
    s = q.Scene(30, 30)
    s.add_path([(1, 1), (bad, 20), (20, 25)], fill_color=(0, 0, 0, 255), stroke_color=(0, 0, 0, 255),
               stroke_width=3, close=True)
    s.begin_group(bad, 0, 0, 1, 0, 0)
    s.add_path([(1, 1), (20, 1), (20, 20)], fill_color=(0, 0, 0, 255), close=True)
    s.end_group()
    # A translation that is not finite sends markers nowhere, stamped (64 and more) or drawn one by one.
    s.begin_group(1, 0, 0, 1, bad, 0)
    for n in (10, 64, 200):
        s.add_markers_xform([5.0] * n, [5.0] * n, 1, 0, 1, 0, "o", 4.0, (0, 0, 0, 255))
        s.add_markers_xform_colored([5.0] * n, [5.0] * n, 1, 0, 1, 0, "s", 4.0, [(0, 0, 0, 255)] * n)
    s.end_group()
    assert (pixels(s.to_png(72)) == 255).all()


@pytest.mark.parametrize("width", [10000, 20000, 100000])
def test_long_shallow_edges_cover_their_exact_area(width):
    # One edge runs across the whole raster, 100 rows down: wider than the rasterizer's cell steps.
    s = q.Scene(width, 100)
    s.add_path([(0, 0), (width, 100), (0, 100)], fill_color=(0, 0, 0, 255), close=True)
    drawn = (255 - pixels(s.to_png(72))[:, :, 0]) / 255
    xs = np.arange(width)[None, :]
    for row in (10, 50, 90):
        ys = row + (np.arange(64) + 0.5) / 64
        exact = np.clip((ys * width / 100)[:, None] - xs, 0, 1).mean(axis=0)
        assert np.abs(drawn[row] - exact).max() < 0.05, row


@pytest.mark.parametrize("shear", [0.0, 0.5])
@pytest.mark.parametrize("size", [1e15, 1e20])
def test_absurdly_large_curves_and_pens_are_drawn(shear, size):
    # Shapes far larger than the page: each covers all of it (these once took hours to flatten or stroke).
    def page(draw):
        s = q.Scene(60, 40)
        s.begin_group(1, 0, shear, 1, 0, 0)
        draw(s)
        s.end_group()
        return pixels(s.to_png(72))

    def clipped_triangle(s):
        s.begin_group(1, 0, 0, 1, 0, 0, clip_circle=(30, 20, size))
        s.add_path([(0, 0), (60, 0), (0, 40)], fill_color=(0, 0, 255, 255), close=True)
        s.end_group()

    clipped = page(clipped_triangle)
    plain = page(lambda s: s.add_path([(0, 0), (60, 0), (0, 40)], fill_color=(0, 0, 255, 255), close=True))
    assert np.array_equal(clipped, plain) and (plain[2, 2] == (0, 0, 255, 255)).all()
    marker = page(lambda s: s.add_markers_xform([30.0], [20.0], 1, 0, 1, 0, "o", size, (200, 0, 0, 255),
                                                 edge_color=(0, 0, 0, 255), edge_width=3.0))
    assert (marker == (200, 0, 0, 255)).all()
    pen = page(lambda s: s.add_path([(10, 10), (50, 15), (20, 30)], stroke_color=(0, 0, 0, 255), stroke_width=size,
                                    cap="round"))
    assert (pen == (0, 0, 0, 255)).all()


def test_tiny_dash_period_strokes_at_the_share_it_covers():
    def line(dash):
        s = q.Scene(100, 20)
        s.add_path([(5, 10), (95, 10)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=dash)
        return s.to_png(72)

    # Too fine to dash: solid, at half coverage (butt caps, on and off equal): black over white gives 127/128.
    fine = pixels(line([1e-30, 1e-30]))[8:12, 10:90, 0]
    assert (np.abs(fine - 127.5) <= 1).all()
    assert line([3, -1]) == line(None)
    assert line([4, 4]) != line(None)


def test_long_dash_array_is_kept_whole():
    dash = [v for i in range(1, 21) for v in (float(i), 3.0)]
    s = q.Scene(300, 10)
    s.add_path([(0, 5), (300, 5)], stroke_color=(0, 0, 0, 255), stroke_width=4, dash=dash)
    row = pixels(s.to_png(72))[5, :, 0]
    at = 0.0
    for on, off in zip(dash[::2], dash[1::2]):
        if at + on + off > 295:
            break
        assert row[int(at + on / 2)] == 0
        assert row[int(at + on + off / 2)] == 255
        at += on + off


def busy_line(n):
    x = np.linspace(20, 620, n)
    y = 240 + 150 * np.sin(x / 23.0) + 20 * np.cos(x * 1.7)
    return list(zip(x.tolist(), y.tolist()))


def light_scene(extra_work):
    s = q.Scene(640, 480)
    s.add_path([(40, 40), (600, 40), (600, 440), (40, 440)], stroke_color=(0, 0, 0, 255), stroke_width=1.5,
               close=True, join="miter")
    s.begin_group(1, 0, 0, 1, 0, 0, clip=(60, 60, 500, 360), opacity=0.7)
    s.add_path(busy_line(400), stroke_color=(31, 119, 180, 255), stroke_width=2.0, dash=[6, 2, 1, 2])
    px = np.random.default_rng(7).integers(0, 256, size=(16, 24, 4), dtype=np.uint8)
    s.add_image(px.tobytes(), 24, 16, 300, 100, 150, 100)
    s.end_group()
    rng = np.random.default_rng(5)
    s.add_markers_xform(rng.uniform(50, 590, 300), rng.uniform(50, 430, 300), 1, 0, 1, 0, "o", 5.0, (255, 127, 14, 200),
                        edge_color=(0, 0, 0, 255), edge_width=0.7)
    s.add_markers_xform_colored(rng.uniform(50, 590, 100), rng.uniform(50, 430, 100), 1, 0, 1, 0, "s", 4.0,
                                [(int(v), 80, 200, 255) for v in rng.integers(0, 256, 100)])
    s.begin_group(0.8, 0.6, -0.6, 0.8, 400, 50, clip_circle=(60, 60, 55))  # rotated, circle clip
    s.add_path(busy_line(200), stroke_color=(200, 30, 30, 255), stroke_width=3.0, join="miter")
    s.end_group()
    s.begin_group(2.5, 0, 0, 0.7, -200, 300, opacity=0.6)  # stretched: the pen stretches with it
    s.add_path([(100, 10), (180, 120), (220, 20)], stroke_color=(20, 20, 20, 255), stroke_width=4.0, dash=[5, 3])
    s.end_group()
    if extra_work:
        # Tall and long but neither filled nor stroked: it only raises the estimated work.
        s.add_path(busy_line(3000) + [(300, 0), (300, 480)])
    return s


def test_banded_and_unbanded_renders_are_identical():
    # 640 x 480 points at 72 dpi: the light scene stays under the work threshold; the extra invisible path
    # lifts it over, so the same drawing is split into 15 bands.
    assert light_scene(False).to_png(72) == light_scene(True).to_png(72)
    assert light_scene(False).to_png(150) == light_scene(True).to_png(150)


def test_threads_export_one_scene_at_once():
    s = light_scene(True)
    expected = s.to_png(100)
    results = [None] * 8
    start = threading.Barrier(len(results))

    def export(i):
        start.wait()
        results[i] = s.to_png(100)

    threads = [threading.Thread(target=export, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert all(r == expected for r in results)


# ---------------------------------------------------------------------------------------------- arguments


def test_signature_and_argument_errors():
    assert q.Scene.to_png.__text_signature__ == "($self, dpi=200.0, transparent=False)"
    s = q.Scene(1, 1)
    with pytest.raises(TypeError, match="^argument 'dpi': must be real number, not str$"):
        s.to_png("72")
    with pytest.raises(TypeError, match="^argument 'transparent': 'int' object is not an instance of 'bool'$"):
        s.to_png(72, 1)


# ---------------------------------------------------------------------------------------------- markers


def marker_positions(n, on_eighths):
    rng = np.random.default_rng(11)
    frac = np.floor(rng.uniform(0, 8, size=(n, 2))) / 8 if on_eighths else rng.uniform(0, 1, size=(n, 2))
    i = np.arange(n)
    return 10 + (i % 12) * 15 + frac[:, 0], 10 + (i // 12) * 15 + frac[:, 1]


def markers_png(xs, ys, colors=None, one_call=True, marker="o"):
    s = q.Scene(200, 100)
    calls = [(xs, ys, colors)] if one_call else [
        ([x], [y], None if colors is None else [colors[i]]) for i, (x, y) in enumerate(zip(xs, ys))]
    for cx, cy, cc in calls:
        if cc is None:
            s.add_markers_xform(list(cx), list(cy), 1, 0, 1, 0, marker, 9.0, (30, 120, 200, 255),
                                edge_color=(0, 0, 0, 255), edge_width=1.0)
        else:
            s.add_markers_xform_colored(list(cx), list(cy), 1, 0, 1, 0, marker, 9.0, cc,
                                        edge_color=(0, 0, 0, 255), edge_width=1.5)
    return pixels(s.to_png(72))


@pytest.mark.parametrize("on_eighths, max_diff, mean_diff", [(True, 4, 0.1), (False, 64, 2.0)])
@pytest.mark.parametrize("colored", [False, True])
@pytest.mark.parametrize("marker", ["o", "s", "^"])
def test_marker_stamps_match_per_position_drawing(on_eighths, max_diff, mean_diff, colored, marker):
    # 72 markers in one call are stamped from 1/8-pixel tiles; one call per marker draws each outline. On the
    # 1/8 grid only rounding differs; elsewhere each edge may move by up to 1/16 pixel.
    xs, ys = marker_positions(72, on_eighths)
    colors = [(int(i * 3), 200, 50, 255) for i in range(72)] if colored else None
    stamped = markers_png(xs, ys, colors, one_call=True, marker=marker)
    drawn = markers_png(xs, ys, colors, one_call=False, marker=marker)
    diff = np.abs(stamped - drawn)
    assert diff.max() <= max_diff
    assert diff.mean() < mean_diff
    assert (stamped[:, :, 0] < 128).sum() > 72 * 4  # markers were drawn at all


# ---------------------------------------------------------------------------------------------- memory


LOW_MEMORY_EXPORT = """
import resource, sys
import _quenlark_core as q
resource.setrlimit(resource.RLIMIT_AS, (1_500_000_000, 1_500_000_000))
w, h = (float(v) for v in sys.argv[1:3])
try:
    q.Scene(w, h).to_png(72)
except (ValueError, MemoryError) as e:
    print(type(e).__name__, e)
"""


@pytest.mark.skipif(bool(os.environ.get("QUENLARK_TEST_ASAN")), reason="the sanitizer reserves address space")
@pytest.mark.parametrize(
    "size, expected",
    [((25000, 20000), "ValueError cannot allocate a 25000 x 20000 px raster"),
     ((20000, 15000), "MemoryError")],
)
def test_allocation_failure_is_a_python_exception(size, expected):
    proc = subprocess.run([sys.executable, "-c", LOW_MEMORY_EXPORT, *map(str, size)], capture_output=True, text=True,
                          timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.startswith(expected)


def tall_scene():
    """A page of more bands (139 at 160 dpi) than the pieces of work one or two threads draw them in, so that
    each thread count groups the bands into pieces differently."""
    s = q.Scene(100, 2000)
    s.begin_group(0.15, 0, 0, 4.0, 2, 40, clip=(30, 20, 560, 440), opacity=0.8)
    s.add_path(busy_line(3000), stroke_color=(31, 119, 180, 255), stroke_width=1.5, dash=[6, 2, 1, 2])
    s.add_path(busy_line(500), stroke_color=(200, 30, 30, 255), stroke_width=4.0, join="miter")
    s.end_group()
    rng = np.random.default_rng(3)
    s.add_markers_xform(rng.uniform(0, 100, 400), rng.uniform(0, 2000, 400), 1, 0, 1, 0, "o", 4.0, (255, 127, 14, 200),
                        edge_color=(0, 0, 0, 255), edge_width=0.5)
    for i in range(20):
        s.add_text(5, 50 + i * 97, f"row {i}", 9.0, (0, 0, 0, 255), "body")
    return s


SCENES_BY_THREADS = {"light": (lambda: light_scene(True), 100), "tall": (tall_scene, 160)}

# Prints the PNG's hash and the threads the export started (the pool's, besides the calling thread).
THREADED_EXPORT = """
import hashlib, os, sys
sys.path.insert(0, sys.argv[1])
from test_png_export import SCENES_BY_THREADS
make, dpi = SCENES_BY_THREADS[sys.argv[2]]
scene = make()
before = len(os.listdir("/proc/self/task"))
print(hashlib.sha256(scene.to_png(dpi)).hexdigest())
print(len(os.listdir("/proc/self/task")) - before)
"""


@pytest.mark.parametrize("scene", list(SCENES_BY_THREADS))
def test_bytes_do_not_depend_on_the_thread_count(scene):
    """Also with more threads than processors: the pool has as many as asked for, and says nothing."""
    make, dpi = SCENES_BY_THREADS[scene]
    expected = hashlib.sha256(make().to_png(dpi)).hexdigest()
    here = os.path.dirname(os.path.abspath(__file__))
    for threads in (1, 2, 3, 3 * os.cpu_count() + 1):
        env = dict(os.environ, QUENLARK_NUM_THREADS=str(threads))
        proc = subprocess.run([sys.executable, "-c", THREADED_EXPORT, here, scene], capture_output=True, text=True,
                              env=env, timeout=120)
        assert proc.returncode == 0, proc.stderr
        assert proc.stderr == "", threads
        assert proc.stdout.split() == [expected, str(threads - 1)], threads
