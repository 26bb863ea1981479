"""scenes_to_apng and scenes_to_gif: frames decoded with Pillow, the APNG chunks checked with zlib, the GIF
blocks walked by hand (each frame's LZW data decoded by Pillow on its own), argument and borrow errors."""
import io
import math
import struct
import threading
import zlib

import numpy as np
import pytest
from PIL import Image, ImageSequence

import _quenlark_core as q
from raises_exactly import raises_exactly
from test_png_export import chunks, reference_filtered

RNG = np.random.default_rng(1212)


def image_scene(px):
    """A scene whose raster at 1 pixel per point is exactly px (an opaque RGBA array)."""
    height, width = px.shape[:2]
    s = q.Scene(width, height)
    s.add_image(np.ascontiguousarray(px).tobytes(), width, height, 0, 0, width, height)
    return s


def opaque(width, height, colours=None):
    """Random opaque pixels, drawn from a list of colours when given."""
    if colours is None:
        px = RNG.integers(0, 256, size=(height, width, 4), dtype=np.uint8)
    else:
        colours = np.asarray(colours, dtype=np.uint8)
        px = colours[RNG.integers(0, len(colours), size=(height, width))]
        px = np.concatenate([px[..., :3], np.zeros((height, width, 1), np.uint8)], axis=2)
    px[..., 3] = 255
    return px


def line_scene(width=40, height=30, shade=0):
    s = q.Scene(width, height)
    s.add_path([(2, 2), (width - 3, height - 5), (5, height - 2)], stroke_color=(shade, 90, 200, 255),
               stroke_width=2.5)
    return s


def is_internal_error(exc):
    return isinstance(exc, BaseException) and not isinstance(exc, Exception)


EXPORTS = {
    "apng": lambda scenes, **kw: q.scenes_to_apng(scenes, 72.0, 1, 10, **kw),
    "gif": lambda scenes, **kw: q.scenes_to_gif(scenes, 1.0, 10, **kw),
}


def decoded_frames(data):
    with Image.open(io.BytesIO(data)) as im:
        return [np.asarray(f.convert("RGBA")).copy() for f in ImageSequence.Iterator(im)]


# ------------------------------------------------------------------------------------------------- APNG


def apng_layout(data):
    """Chunk kinds with the sequence numbers of the animation chunks."""
    out = []
    for kind, body in chunks(data):
        out.append((kind, struct.unpack(">I", body[:4])[0]) if kind in ("fcTL", "fdAT") else kind)
    return out


@pytest.mark.parametrize("count, layout", [
    (1, ["IHDR", "pHYs", "acTL", ("fcTL", 0), "IDAT", "IEND"]),
    (3, ["IHDR", "pHYs", "acTL", ("fcTL", 0), "IDAT", ("fcTL", 1), ("fdAT", 2), ("fcTL", 3), ("fdAT", 4), "IEND"]),
])
def test_apng_chunk_order_and_sequence_numbers(count, layout):
    data = q.scenes_to_apng([line_scene(shade=40 * k) for k in range(count)], 72.0, 1, 10)
    assert apng_layout(data) == layout
    actl = dict(chunks(data))["acTL"]
    assert struct.unpack(">II", actl) == (count, 0)


def test_apng_frames_decode_to_the_rendered_pixels():
    pxs = [opaque(23, 17) for _ in range(4)]
    data = q.scenes_to_apng([image_scene(p) for p in pxs], 72.0, 1, 10)
    frames = decoded_frames(data)
    assert len(frames) == 4
    for got, want in zip(frames, pxs):
        np.testing.assert_array_equal(got, want)
    # Frame 0 is also the default image a viewer without animation support shows.
    with Image.open(io.BytesIO(data)) as im:
        np.testing.assert_array_equal(np.asarray(im.convert("RGBA")), pxs[0])


def test_apng_frame_streams_are_complete_zlib_streams():
    w, h = 31, 12
    pxs = [opaque(w, h) for _ in range(3)]
    data = q.scenes_to_apng([image_scene(p) for p in pxs], 72.0, 1, 10)
    streams = [body for kind, body in chunks(data) if kind == "IDAT"]
    streams += [body[4:] for kind, body in chunks(data) if kind == "fdAT"]
    assert len(streams) == 3
    for z, px in zip(streams, pxs):
        raw = zlib.decompress(z)
        assert len(raw) == h * (w * 4 + 1)
        # Each stream holds its own frame's rows, filtered as a still PNG filters them.
        assert raw == reference_filtered(px.reshape(h, w * 4))


@pytest.mark.parametrize("num, den, infinite, duration_ms, plays", [
    (1, 10, None, 100.0, 0),
    (1, 10, True, 100.0, 0),
    (3, 0, False, 30.0, 1),  # a zero denominator stays 0 in the file; readers take it as 100
    (0, 7, False, 0.0, 1),
    (65535, 65535, True, 1000.0, 0),
])
def test_apng_timing_and_plays(num, den, infinite, duration_ms, plays):
    kw = {} if infinite is None else {"infinite": infinite}
    data = q.scenes_to_apng([line_scene(), line_scene(shade=200)], 72.0, num, den, **kw)
    parts = chunks(data)
    assert struct.unpack(">II", dict(parts)["acTL"]) == (2, plays)
    w, h = 40, 30
    for kind, body in parts:
        if kind == "fcTL":
            assert len(body) == 26
            assert body[4:] == struct.pack(">IIIIHHBB", w, h, 0, 0, num, den, 0, 0)
    with Image.open(io.BytesIO(data)) as im:
        infos = [dict(f.info) for f in ImageSequence.Iterator(im)]
        assert im.info.get("loop") == plays
    assert [i["duration"] for i in infos] == [duration_ms] * 2
    assert [(i["disposal"], i["blend"]) for i in infos] == [(0, 0)] * 2


def test_apng_delay_fields_bytes():
    data = q.scenes_to_apng([line_scene()], 72.0, 1, 10)
    fctl = dict(chunks(data))["fcTL"]
    assert fctl[20:24] == bytes([0x00, 0x01, 0x00, 0x0A])


@pytest.mark.parametrize("dpi, scale, ppm", [
    (72.0, 1.0, 2835), (0.0, 1.0, 2835), (-3.0, 1.0, 2835), (math.nan, 1.0, 2835), (math.inf, 1.0, 2835),
    (144, 2.0, 5669), (36.0, 0.5, 1417),
])
def test_apng_dpi_sets_size_and_phys(dpi, scale, ppm):
    data = q.scenes_to_apng([q.Scene(40, 30), q.Scene(40, 30)], dpi, 1, 10)
    parts = dict(chunks(data))
    assert struct.unpack(">II", parts["IHDR"][:8]) == (round(40 * scale), round(30 * scale))
    assert parts["pHYs"] == struct.pack(">IIB", ppm, ppm, 1)


def test_apng_frames_of_different_sizes_name_the_first_odd_frame():
    scenes = [q.Scene(640, 480), q.Scene(640, 480), q.Scene(800, 600), q.Scene(10, 10)]
    raises_exactly(ValueError, "every animation frame must be 640 x 480 px, got 800 x 600 at frame 2",
                   q.scenes_to_apng, scenes, 72.0, 1, 10)


# -------------------------------------------------------------------------------------------------- GIF


def gif_blocks(data):
    """The logical screen, the global table and the blocks of a GIF stream, walked by hand."""
    assert data[:6] == b"GIF89a"
    width, height, packed, background, aspect = struct.unpack("<HHBBB", data[6:13])
    at = 13
    table = b""
    if packed & 0x80:
        table = data[at:at + 3 * (2 << (packed & 7))]
        at += len(table)

    def sub_blocks():
        nonlocal at
        parts = []
        while data[at]:
            parts.append(data[at + 1:at + 1 + data[at]])
            at += 1 + data[at]
        at += 1
        return parts

    blocks = []
    while data[at] != 0x3B:
        if data[at] == 0x21:
            label = data[at + 1]
            at += 2
            blocks.append(("ext", label, sub_blocks()))
        else:
            assert data[at] == 0x2C
            left, top, w, h, fp = struct.unpack("<HHHHB", data[at + 1:at + 10])
            at += 10
            local = b""
            if fp & 0x80:
                local = data[at:at + 3 * (2 << (fp & 7))]
                at += len(local)
            min_code = data[at]
            at += 1
            lzw = sub_blocks()
            blocks.append(("image", (left, top, w, h, fp), local, min_code, lzw))
    assert at == len(data) - 1
    return (width, height, packed, background, aspect), table, blocks


def frame_indices(image_block):
    """Palette and indices of one image block, decoded by Pillow from a one-frame GIF built around it."""
    _, (_, _, w, h, fp), local, min_code, lzw = image_block
    data = b"".join(bytes([len(p)]) + p for p in lzw)
    one = (b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80 | (fp & 7), 0, 0) + local + b"\x2c" +
           struct.pack("<HHHHB", 0, 0, w, h, 0) + bytes([min_code]) + data + b"\x00\x3b")
    with Image.open(io.BytesIO(one)) as im:
        assert im.mode == "P"
        return np.frombuffer(local, np.uint8).reshape(-1, 3), np.asarray(im).copy()


def images_of(blocks):
    return [b for b in blocks if b[0] == "image"]


@pytest.mark.parametrize("infinite", [None, True, False])
def test_gif_stream_layout(infinite):
    kw = {} if infinite is None else {"infinite": infinite}
    data = q.scenes_to_gif([line_scene(shade=60 * k) for k in range(3)], 1.0, 5, **kw)
    screen, table, blocks = gif_blocks(data)
    assert screen == (40, 30, 0x80, 0, 0)
    assert table == bytes(6)
    looping = [("ext", 0xFF, [b"NETSCAPE2.0", b"\x01\x00\x00"])]
    assert blocks[:1] == looping if infinite in (None, True) else blocks[0][1] != 0xFF
    if infinite is False:
        assert not [b for b in blocks if b[0] == "ext" and b[1] == 0xFF]
    frames = blocks[1:] if infinite in (None, True) else blocks
    assert len(frames) == 6
    for control, image in zip(frames[0::2], frames[1::2]):
        assert control == ("ext", 0xF9, [bytes([0x04, 0x05, 0x00, 0x00])])
        _, (left, top, w, h, fp), local, _, lzw = image
        assert (left, top, w, h) == (0, 0, 40, 30)
        assert fp & 0xF8 == 0x80  # local table, not interlaced, not sorted
        assert all(1 <= len(p) <= 255 for p in lzw)
    with Image.open(io.BytesIO(data)) as im:
        assert im.n_frames == 3
        assert im.info.get("loop") == (0 if infinite in (None, True) else None)
        for f in ImageSequence.Iterator(im):
            assert f.info["duration"] == 50
            assert f.disposal_method == 1


def test_gif_frames_with_few_colours_keep_them_exactly():
    colours = RNG.integers(0, 256, size=(40, 3))
    pxs = [opaque(37, 21, colours[: 5 + 10 * k]) for k in range(4)]
    data = q.scenes_to_gif([image_scene(p) for p in pxs], 1.0, 10)
    for got, want in zip(decoded_frames(data), pxs):
        np.testing.assert_array_equal(got, want)
    _, _, blocks = gif_blocks(data)
    for image, px in zip(images_of(blocks), pxs):
        palette, indices = frame_indices(image)
        distinct = np.unique(px[..., :3].reshape(-1, 3), axis=0)  # sorted by R, then G, then B
        s = max(0, math.ceil(math.log2(len(distinct))) - 1)
        assert len(palette) == 2 << s
        np.testing.assert_array_equal(palette[:len(distinct)], distinct)
        assert not palette[len(distinct):].any()
        np.testing.assert_array_equal(palette[indices], px[..., :3])


def test_gif_white_frame_has_a_one_colour_table():
    data = q.scenes_to_gif([q.Scene(9, 4)], 1.0, 0)
    (image,) = images_of(gif_blocks(data)[2])
    palette, indices = frame_indices(image)
    assert palette.tolist() == [[255, 255, 255], [0, 0, 0]]
    assert indices.shape == (4, 9) and not indices.any()


@pytest.mark.parametrize("count, exact", [(256, True), (257, False)])
def test_gif_palette_exact_up_to_256_colours_then_quantised(count, exact):
    # `count` distinct colours, each used once, the rest of the frame repeating them.
    colours = np.unique(RNG.integers(0, 256, size=(count * 2, 3)), axis=0)[:count]
    assert len(colours) == count
    flat = np.concatenate([colours, colours[RNG.integers(0, count, size=40 * 20 - count)]])
    px = np.concatenate([flat, np.full((len(flat), 1), 255)], axis=1).astype(np.uint8).reshape(20, 40, 4)
    data = q.scenes_to_gif([image_scene(px)], 1.0, 10)
    (image,) = images_of(gif_blocks(data)[2])
    palette, indices = frame_indices(image)
    assert len(palette) == 256
    got = palette[indices].astype(int)
    if exact:
        np.testing.assert_array_equal(palette, colours)
        np.testing.assert_array_equal(got, px[..., :3])
    else:
        # Every pixel takes a palette colour nearest to it (sum of channel differences).
        dist = np.abs(px[..., None, :3].astype(int) - palette[None, None].astype(int)).sum(axis=-1)
        np.testing.assert_array_equal(np.abs(got - px[..., :3]).sum(axis=-1), dist.min(axis=-1))


def test_gif_rendered_figure_decodes_close_to_the_raster():
    s = q.Scene(120, 80)
    for k in range(12):
        s.add_path([(5 + 9 * k, 75), (60, 4 + 3 * k), (115 - 7 * k, 70)], stroke_color=(20 * k, 255 - 20 * k, 128, 255),
                   stroke_width=1.3 + 0.4 * k)
    want = np.asarray(Image.open(io.BytesIO(s.to_png(72.0))).convert("RGBA")).astype(int)
    (got,) = decoded_frames(q.scenes_to_gif([s], 1.0, 10))
    assert got.shape == want.shape
    assert (got[..., 3] == 255).all()
    assert np.abs(got.astype(int) - want).mean() < 6


@pytest.mark.parametrize("scale, size", [
    (1.0, (40, 30)), (2.0, (80, 60)), (0.0, (40, 30)), (-2.0, (40, 30)), (math.nan, (40, 30)), (math.inf, (40, 30)),
    (1, (40, 30)),
])
def test_gif_scale(scale, size):
    screen, _, _ = gif_blocks(q.scenes_to_gif([q.Scene(40, 30)], scale, 1))
    assert screen[:2] == size


def test_gif_side_of_65535_pixels_is_accepted():
    data = q.scenes_to_gif([q.Scene(65535, 1)], 1.0, 1)
    screen, _, blocks = gif_blocks(data)
    assert screen[:2] == (65535, 1)
    assert images_of(blocks)[0][1][2:4] == (65535, 1)
    (frame,) = decoded_frames(data)
    assert frame.shape == (1, 65535, 4) and (frame == 255).all()


GIF_LIMIT = ("a GIF frame can be at most 65535 x 65535 px; this animation is {} x {}. Reduce the figure size or the "
             "dpi, or save an APNG (`.png`), which has no such limit.")


@pytest.mark.parametrize("sizes, message", [
    ([(65536, 1)], GIF_LIMIT.format(65536, 1)),
    ([(1, 65536), (5, 5)], GIF_LIMIT.format(1, 65536)),
    ([(10, 10), (70000, 1)], "every animation frame must be 10 x 10 px, got 70000 x 1"),
    ([(640, 480), (800, 600)], "every animation frame must be 640 x 480 px, got 800 x 600"),
])
def test_gif_size_errors(sizes, message):
    raises_exactly(ValueError, message, q.scenes_to_gif, [q.Scene(w, h) for w, h in sizes], 1.0, 1)


# ------------------------------------------------------------------------------------------------- both


@pytest.mark.parametrize("export", EXPORTS.values(), ids=EXPORTS.keys())
def test_sequences_and_repeated_scenes(export):
    a, b = line_scene(), line_scene(shade=250)
    as_list = export([a, b, a])
    assert export((a, b, a)) == as_list
    frames = decoded_frames(as_list)
    assert len(frames) == 3
    np.testing.assert_array_equal(frames[0], frames[2])
    assert (frames[0] != frames[1]).any()


@pytest.mark.parametrize("export", EXPORTS.values(), ids=EXPORTS.keys())
def test_render_failure_is_a_value_error_and_releases_the_borrows(export):
    scenes = [q.Scene(10, 10), q.Scene(70000, 70000)]
    raises_exactly(ValueError,
                   "raster would be 70000 x 70000 px (19.6 GB, limit 4 GB); reduce the figure size or the dpi",
                   export, scenes)
    for s in scenes:
        s.add_path([(0.0, 0.0), (1.0, 1.0)])  # a drawing call takes the exclusive borrow


@pytest.mark.parametrize("call, exc, message", [
    (lambda: q.scenes_to_apng([], 72.0, 1, 10), ValueError, "animation needs at least one frame"),
    (lambda: q.scenes_to_gif((), 1.0, 1), ValueError, "animation needs at least one frame"),
    (lambda: q.scenes_to_apng("ab", 72.0, 1, 10), TypeError, "argument 'scenes': a str cannot be taken as a list"),
    (lambda: q.scenes_to_gif(5, 1.0, 1), TypeError, "argument 'scenes': 'int' object is not an instance of 'Sequence'"),
    (lambda: q.scenes_to_gif({q.Scene(1, 1)}, 1.0, 1), TypeError,
     "argument 'scenes': 'set' object is not an instance of 'Sequence'"),
    (lambda: q.scenes_to_apng(iter([q.Scene(1, 1)]), 72.0, 1, 10), TypeError,
     "argument 'scenes': 'list_iterator' object is not an instance of 'Sequence'"),
    (lambda: q.scenes_to_apng([q.Scene(1, 1), 3], 72.0, 1, 10), TypeError,
     "argument 'scenes': 'int' object is not an instance of 'Scene'"),
    (lambda: q.scenes_to_apng([q.Scene(1, 1)], "x", 1, 10), TypeError, "argument 'dpi': must be real number, not str"),
    (lambda: q.scenes_to_gif([q.Scene(1, 1)], None, 1), TypeError,
     "argument 'scale': must be real number, not NoneType"),
    (lambda: q.scenes_to_apng([q.Scene(1, 1)], 72.0, 70000, 10), OverflowError, None),
    (lambda: q.scenes_to_apng([q.Scene(1, 1)], 72.0, 1, -1), OverflowError, None),
    (lambda: q.scenes_to_gif([q.Scene(1, 1)], 1.0, 65536), OverflowError, None),
    (lambda: q.scenes_to_gif([q.Scene(1, 1)], 1.0, 1.5), TypeError, None),
    (lambda: q.scenes_to_apng([q.Scene(1, 1)], 72.0, 1, 10, 5, 6), TypeError, None),
    (lambda: q.scenes_to_gif([q.Scene(1, 1)], 1.0), TypeError, None),
])
def test_argument_errors(call, exc, message):
    with pytest.raises(BaseException) as info:
        call()
    assert type(info.value) is exc
    if message is not None:
        assert str(info.value) == message


def test_integer_argument_errors_name_the_argument():
    with pytest.raises(TypeError, match="^argument 'delay_cs': "):
        q.scenes_to_gif([q.Scene(1, 1)], 1.0, 1.5)
    with pytest.raises(TypeError, match="^argument 'delay_den': "):
        q.scenes_to_apng([q.Scene(1, 1)], 72.0, 1, "10")
    with pytest.raises(TypeError, match="^argument 'infinite': "):
        q.scenes_to_gif([q.Scene(1, 1)], 1.0, 1, infinite="yes")


def test_signatures():
    assert q.scenes_to_apng.__text_signature__ == "(scenes, dpi, delay_num, delay_den, infinite=True)"
    assert q.scenes_to_gif.__text_signature__ == "(scenes, scale, delay_cs, infinite=True)"


@pytest.mark.parametrize("export", EXPORTS.values(), ids=EXPORTS.keys())
def test_scene_under_a_drawing_call_is_an_internal_error(export):
    busy, other = q.Scene(10, 10), q.Scene(10, 10)

    class Sneaky:
        def __float__(self):
            export([other, busy])
            return 1.0

    with pytest.raises(BaseException) as info:
        busy.add_path([(Sneaky(), 0.0)])
    assert is_internal_error(info.value)
    assert str(info.value).startswith("Already mutably borrowed")
    # Every borrow was released: both scenes draw and export again.
    busy.add_path([(0.0, 0.0), (5.0, 5.0)])
    other.add_path([(0.0, 0.0), (5.0, 5.0)])
    assert len(decoded_frames(export([other, busy]))) == 2


@pytest.mark.parametrize("name", ["apng", "gif"])
def test_scenes_are_borrowed_only_after_the_arguments_are_converted(name):
    s = q.Scene(20, 20)

    class DrawsWhileConverted:
        def __init__(self, value):
            self.value = value

        def __float__(self):
            s.add_path([(0, 0), (20, 0), (20, 20), (0, 20)], fill_color=(255, 0, 0, 255))
            return self.value

    if name == "apng":
        data = q.scenes_to_apng([s], DrawsWhileConverted(72.0), 1, 10)
    else:
        data = q.scenes_to_gif([s], DrawsWhileConverted(1.0), 1)
    (frame,) = decoded_frames(data)
    assert (frame[8:12, 8:12] == [255, 0, 0, 255]).all()


@pytest.mark.parametrize("export", EXPORTS.values(), ids=EXPORTS.keys())
def test_exports_from_several_threads(export):
    scenes = [line_scene(shade=30 * k) for k in range(5)]
    orders = [scenes, scenes[::-1]]
    expected = [export(order) for order in orders]
    results = [[] for _ in range(4)]
    errors = []

    def work(i):
        try:
            for _ in range(3):
                results[i].append(export(orders[i % 2]))
        except BaseException as e:  # noqa: BLE001 - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert expected[0] != expected[1]
    for i, got in enumerate(results):
        assert got == [expected[i % 2]] * 3
