"""Text labels: sizes, weights and slants, colours, centred and right-aligned labels measured by the
module, underline and strikeout from the font's decoration metrics, and fallback faces."""
from _common import BLACK, PALETTE, figure, has, label, run_single

NEEDS = ("Scene.add_text",)


def decorated(scene, x, y, text, size):
    scene.add_text(x, y, text, size)
    if not (has("Scene.measure_text") and has("Scene.text_decorations")):
        return
    width = scene.measure_text(text, size)
    under, thick, strike, strike_thick = scene.text_decorations(size)
    scene.add_path([(x, y + under), (x + width, y + under)], stroke_color=PALETTE[3], stroke_width=thick)
    scene.add_path([(x, y + strike), (x + width, y + strike)], stroke_color=PALETTE[0], stroke_width=strike_thick)


def figures():
    scene = figure("Text labels")
    y = 70
    for size in (8, 10, 12, 16, 20, 28):
        scene.add_text(40, y + size, f"Liberation Sans {size} pt: The quick brown fox", size)
        y += size + 10
    for i, font in enumerate(("body", "bold", "italic", "bold italic")):
        scene.add_text(40 + i * 140, 300, font, 18, PALETTE[i], font)
    centre = 320
    scene.add_path([(centre, 320), (centre, 400)], stroke_color=(200, 200, 200, 255))
    for i, anchor in enumerate(("left", "center", "right")):
        label(scene, centre, 340 + i * 22, f"anchored {anchor}", 14, BLACK, anchor=anchor)
    decorated(scene, 40, 440, "underline (red) and strikeout (blue)", 16)
    sample = "Grüße, naïve café, Ω ≈ π, → ✓"
    scene.add_text(380, 440, sample, 14)
    if has("Scene.missing_glyphs"):
        lacking = scene.missing_glyphs(sample)
        label(scene, 380, 462, "no face draws: " + (" ".join(lacking) if lacking else "(none)"), 9)
    return [("text_labels", scene)]


if __name__ == "__main__":
    run_single(__file__)
