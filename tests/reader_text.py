"""How the text a PDF reader extracts compares with the text drawn, where readers may legitimately differ."""
import unicodedata


def drawn_characters(text):
    """The characters of a text as a multiset: compatibility-decomposed, white space left out."""
    return sorted(c for c in unicodedata.normalize("NFKD", text) if not c.isspace())


def in_order(expected, got):
    """Whether the characters of `expected` (white space left out) come back in order among those of `got`."""
    rest = iter(c for c in got if not c.isspace())
    return all(c in rest for c in expected if not c.isspace())


MIRRORED = str.maketrans("()[]{}<>", ")(][}{><")

# Characters that draw nothing: joiners, variation selectors, bidi and other format controls.
INVISIBLE = set("\u00ad\u034f\u061c\u200b\u200c\u200d\u200e\u200f\u2060\ufe0e\ufe0f\ufeff")


def visible(text):
    return "".join(c for c in text if c not in INVISIBLE)


# How a reader's text must compare with the text drawn:
#   same   exactly;
#   nfd    the same once canonically decomposed: the shaper draws a letter's marks in canonical order (by
#          combining class), and a reader that takes glyphs in showing order gives them so;
#   drawn  the same characters, compatibility-decomposed, in any order: a reader that takes glyphs in
#          showing order, or orders them by place, gives a vowel drawn before its consonant, or the marks of
#          a right-to-left letter, in drawing order, and the parts of a vowel the face draws in two glyphs
#          by their own characters (Thai sara am as nikhahit and sara aa, its compatibility decomposition);
#          poppler also breaks words around the marks of pointed Hebrew;
#   visible  as drawn, without the characters that draw nothing: a reader that takes a cluster's text from
#          its glyphs alone has no glyph for a joiner inside it;
#   mirrored  the same with every bracket turned round: a reader that takes each glyph's own character gives
#          a bracket of right-to-left text as the glyph drawn, its mirror (for lines whose brackets all stand
#          in right-to-left text);
#   order  no glyph reads as U+FFFD, and the characters come back in order among what the reader gives: in
#          Nastaliq a letter is drawn in several glyphs (a body shared with other letters, dots, spacers)
#          that one map entry each cannot all name, so MuPDF repeats letters and poppler breaks words.
def check_reading(mode, expected, got):
    if mode == "same":
        assert got == expected
    elif mode == "nfd":
        assert unicodedata.normalize("NFD", got) == unicodedata.normalize("NFD", expected)
    elif mode == "mirrored":
        assert got == expected.translate(MIRRORED)
    elif mode == "drawn":
        assert drawn_characters(got) == drawn_characters(expected)
    elif mode == "visible":
        assert drawn_characters(got) == drawn_characters(visible(expected))
    else:
        assert "\ufffd" not in got and in_order(expected, got), got
