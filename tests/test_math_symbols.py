"""Math glyph choice under the "stix" font set: every alphabet style and every symbol name measured against
the STIX Two Math glyph that Unicode's character names say it stands for (read with unicodedata and
fontTools), the named operators, the spacing commands and which names count as unknown."""

import unicodedata
from xml.etree import ElementTree

import numpy as np
import pytest

from font_sandbox import run
from test_math import SIZE, Face

f32 = np.float32

# Style command -> the word Unicode uses in the names of that alphabet (None: unchanged letters).
STYLES = {
    "": "ITALIC",
    "mathit": "ITALIC",
    "mathrm": None,
    "mathbf": "BOLD",
    "mathbfit": "BOLD ITALIC",
    "mathbb": "DOUBLE-STRUCK",
    "mathcal": "SCRIPT",
    "mathscr": "SCRIPT",
    "mathfrak": "FRAKTUR",
    "mathsf": "SANS-SERIF",
    "mathsfbf": "SANS-SERIF BOLD",
    "mathtt": "MONOSPACE",
}

# Letterlike Symbols that stand in for the letters the math alphabets leave out.
HOLE_NAMES = {"DOUBLE-STRUCK": "DOUBLE-STRUCK CAPITAL {}", "SCRIPT": "SCRIPT {} {}", "FRAKTUR": "BLACK-LETTER CAPITAL {}"}

DIGITS = "ZERO ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE".split()


def styled(ch, word):
    """The code point of ch in the alphabet named by word, by Unicode's character names."""
    if word is None:
        return ord(ch)
    if ch.isdigit():
        try:
            return ord(unicodedata.lookup(f"MATHEMATICAL {word} DIGIT {DIGITS[int(ch)]}"))
        except KeyError:
            return ord(ch)
    if "\u03b1" <= ch <= "\u03c9":
        if word != "ITALIC":
            return ord(ch)
        return ord(unicodedata.lookup(unicodedata.name(ch).replace("GREEK SMALL LETTER", "MATHEMATICAL ITALIC SMALL")))
    if not ("A" <= ch <= "Z" or "a" <= ch <= "z"):
        return ord(ch)
    case = "CAPITAL" if ch.isupper() else "SMALL"
    try:
        return ord(unicodedata.lookup(f"MATHEMATICAL {word} {case} {ch}"))
    except KeyError:
        pass
    if word == "ITALIC" and ch == "h":
        return ord(unicodedata.lookup("PLANCK CONSTANT"))
    if word == "SCRIPT":
        return ord(unicodedata.lookup(HOLE_NAMES[word].format(case, ch)))
    return ord(unicodedata.lookup(HOLE_NAMES[word].format(ch)))


def stix_measure(tmp_path, texts):
    snippet = f"""
    q.set_mathtext_fontset("stix")
    s = q.Scene(1, 1)
    for t in {texts!r}:
        emit(list(s.measure_math(t, 10.0)))
    """
    return run(tmp_path, snippet)


def stix_drawn(tmp_path, texts):
    """The characters drawn for each text, one glyph per text, read back from the SVG export."""
    snippet = f"""
    q.set_mathtext_fontset("stix")
    s = q.Scene(10, 10)
    for i, t in enumerate({texts!r}):
        s.add_math(0.0, 10.0 * (i + 1), t, 10.0)
    emit(s.to_svg())
    """
    (svg,) = run(tmp_path, snippet)
    root = ElementTree.fromstring(svg)
    return [e.text for e in root.iter("{http://www.w3.org/2000/svg}text")]


@pytest.fixture(scope="module")
def stix():
    return Face("STIXTwoMath-Regular.otf")


def expected(face, code_point):
    name = face.cmap.get(code_point, ".notdef")
    m = face.glyph_metrics(name, SIZE)
    return [float(m["adv"]), float(m["asc"]), float(m["dep"])]


LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"


def test_every_alphabet_maps_letters_and_digits_by_their_unicode_names(tmp_path, stix):
    cases = [(cmd, ch) for cmd in STYLES for ch in LETTERS]
    texts = [f"$\\{cmd}{{{ch}}}$" if cmd else f"${ch}$" for cmd, ch in cases]
    want = [styled(ch, STYLES[cmd]) for cmd, ch in cases]
    assert stix_drawn(tmp_path, texts) == [chr(c) for c in want]
    got = stix_measure(tmp_path, texts)
    assert [t for t, g, c in zip(texts, got, want) if g != expected(stix, c)] == []


# The symbol names drawn by the ordinary glyph path, with the character each stands for.
SYMBOLS = {
    "lnot": 0xAC, "neg": 0xAC, "degree": 0xB0, "Gamma": 0x393, "Delta": 0x394, "Theta": 0x398, "Lambda": 0x39B,
    "Xi": 0x39E, "Pi": 0x3A0, "Sigma": 0x3A3, "Upsilon": 0x3A5, "Phi": 0x3A6, "Psi": 0x3A8, "Omega": 0x3A9,
    "alpha": 0x3B1, "beta": 0x3B2, "gamma": 0x3B3, "delta": 0x3B4, "epsilon": 0x3B5, "varepsilon": 0x3B5,
    "zeta": 0x3B6, "eta": 0x3B7, "theta": 0x3B8, "iota": 0x3B9, "kappa": 0x3BA, "lambda": 0x3BB, "mu": 0x3BC,
    "nu": 0x3BD, "xi": 0x3BE, "omicron": 0x3BF, "pi": 0x3C0, "rho": 0x3C1, "varsigma": 0x3C2, "sigma": 0x3C3,
    "tau": 0x3C4, "upsilon": 0x3C5, "phi": 0x3C6, "chi": 0x3C7, "psi": 0x3C8, "omega": 0x3C9, "vartheta": 0x3D1,
    "varphi": 0x3D5, "varpi": 0x3D6, "varrho": 0x3F1, "prime": 0x2032, "hbar": 0x210F, "hslash": 0x210F,
    "Im": 0x2111, "ell": 0x2113, "wp": 0x2118, "Re": 0x211C, "aleph": 0x2135, "beth": 0x2136, "forall": 0x2200,
    "partial": 0x2202, "exists": 0x2203, "nexists": 0x2204, "emptyset": 0x2205, "varnothing": 0x2205,
    "nabla": 0x2207, "surd": 0x221A, "infty": 0x221E, "angle": 0x2220, "measuredangle": 0x2221, "top": 0x22A4,
    "bot": 0x22A5, "Box": 0x25A1, "triangle": 0x25B3, "spadesuit": 0x2660, "heartsuit": 0x2661,
    "diamondsuit": 0x2662, "clubsuit": 0x2663, "flat": 0x266D, "natural": 0x266E, "sharp": 0x266F,
    "checkmark": 0x2713,
    "pm": 0xB1, "times": 0xD7, "div": 0xF7, "dagger": 0x2020, "ddagger": 0x2021, "mp": 0x2213, "setminus": 0x2216,
    "ast": 0x2217, "circ": 0x2218, "bullet": 0x2219, "land": 0x2227, "wedge": 0x2227, "lor": 0x2228, "vee": 0x2228,
    "cap": 0x2229, "cup": 0x222A, "wr": 0x2240, "uplus": 0x228E, "sqcap": 0x2293, "sqcup": 0x2294, "oplus": 0x2295,
    "ominus": 0x2296, "otimes": 0x2297, "oslash": 0x2298, "odot": 0x2299, "diamond": 0x22C4, "cdot": 0x22C5,
    "star": 0x22C6, "bigtriangleup": 0x25B3, "triangleright": 0x25B7, "bigtriangledown": 0x25BD,
    "triangleleft": 0x25C1, "amalg": 0x2A3F,
    "gets": 0x2190, "leftarrow": 0x2190, "uparrow": 0x2191, "rightarrow": 0x2192, "to": 0x2192,
    "downarrow": 0x2193, "leftrightarrow": 0x2194, "updownarrow": 0x2195, "nwarrow": 0x2196, "nearrow": 0x2197,
    "searrow": 0x2198, "swarrow": 0x2199, "mapsto": 0x21A6, "hookleftarrow": 0x21A9, "hookrightarrow": 0x21AA,
    "Leftarrow": 0x21D0, "Rightarrow": 0x21D2, "Leftrightarrow": 0x21D4, "in": 0x2208, "notin": 0x2209,
    "ni": 0x220B, "owns": 0x220B, "propto": 0x221D, "mid": 0x2223, "parallel": 0x2225, "sim": 0x223C,
    "simeq": 0x2243, "cong": 0x2245, "approx": 0x2248, "asymp": 0x224D, "doteq": 0x2250, "ne": 0x2260,
    "neq": 0x2260, "equiv": 0x2261, "le": 0x2264, "leq": 0x2264, "ge": 0x2265, "geq": 0x2265, "ll": 0x226A,
    "gg": 0x226B, "prec": 0x227A, "succ": 0x227B, "subset": 0x2282, "supset": 0x2283, "subseteq": 0x2286,
    "supseteq": 0x2287, "sqsubseteq": 0x2291, "sqsupseteq": 0x2292, "vdash": 0x22A2, "dashv": 0x22A3,
    "perp": 0x22A5, "models": 0x22A8, "bowtie": 0x22C8, "longleftarrow": 0x27F5, "longrightarrow": 0x27F6,
    "Longrightarrow": 0x27F9, "preceq": 0x2AAF, "succeq": 0x2AB0,
    "lceil": 0x2308, "lfloor": 0x230A, "langle": 0x27E8, "rceil": 0x2309, "rfloor": 0x230B, "rangle": 0x27E9,
    "ldots": 0x2026, "dots": 0x2026, "vdots": 0x22EE, "cdots": 0x22EF, "ddots": 0x22F1,
}
LARGE_OPERATORS = ["prod", "coprod", "sum", "int", "iint", "iiint", "oint", "bigwedge", "bigvee", "bigcap",
                   "bigcup", "bigodot", "bigoplus", "bigotimes", "biguplus", "bigsqcup"]
OPERATORS = ["ln", "lg", "Pr", "arg", "cos", "cot", "csc", "deg", "det", "dim", "exp", "gcd", "hom", "inf", "ker",
             "lim", "log", "max", "min", "sec", "sin", "sup", "tan", "cosh", "coth", "sinh", "tanh", "arccos",
             "arcsin", "arctan", "argmax", "argmin", "liminf", "limsup"]


def test_each_symbol_name_draws_its_character_in_the_default_style(tmp_path, stix):
    names = list(SYMBOLS)
    texts = [f"$\\{n}$" for n in names]
    want = [styled(chr(SYMBOLS[n]), "ITALIC") for n in names]
    assert dict(zip(names, stix_drawn(tmp_path, texts))) == {n: chr(c) for n, c in zip(names, want)}
    got = stix_measure(tmp_path, texts)
    assert [n for n, g, c in zip(names, got, want) if g != expected(stix, c)] == []


def test_operator_names_are_set_upright_letter_by_letter(tmp_path, stix):
    got = stix_measure(tmp_path, [f"$\\{n}$" for n in OPERATORS] + [f"$\\operatorname{{{n}}}$" for n in OPERATORS])
    for n, by_name, by_command in zip(OPERATORS, got, got[len(OPERATORS):]):
        parts = [expected(stix, ord(ch)) for ch in n]
        width = f32(0)
        for p in parts:
            width = width + f32(p[0])
        want = [float(width), max(p[1] for p in parts), max(p[2] for p in parts)]
        assert by_name == want, n
        assert by_command == want, n


@pytest.mark.parametrize(
    "command, factor",
    [("\\ ", 0.25), ("\\,", 0.16667), ("\\:", 0.22222), ("\\;", 0.27778), ("\\!", -0.16667), ("\\quad", 1.0),
     ("\\qquad", 2.0)],
)
def test_spacing_commands_are_empty_boxes_of_a_fixed_share_of_the_size(command, factor):
    import _quenlark_core as q

    for size in (10.0, 7.5):
        assert list(q.Scene(1, 1).measure_math(f"${command}$", size)) == [float(f32(size) * f32(factor)), 0.0, 0.0]


def test_only_names_outside_the_tables_are_reported_unknown():
    import _quenlark_core as q

    s = q.Scene(1, 1)
    known = list(SYMBOLS) + LARGE_OPERATORS + OPERATORS + [
        "quad", "qquad", "mathrm", "mathbf", "mathit", "mathbfit", "mathbb", "mathcal", "mathscr", "mathfrak",
        "mathsf", "mathsfbf", "mathtt", "operatorname"]
    assert len(set(SYMBOLS) | set(LARGE_OPERATORS)) == 194
    assert s.math_unknown_commands("$" + " ".join(f"\\{n}" for n in known) + "$", 10.0) == []
    # Delimiter names outside left/right, near misses in case or length, and one-character names.
    strange = ["lbrace", "rbrace", "vert", "Vert", "backslash", "not", "end", "Alpha", "Sum", "INT", "alphax",
               "sums", "bigtriangledowns", "{", "}", "|", "\u00e9"]
    text = "$" + " ".join(f"\\{n}" for n in strange) + "$"
    assert s.math_unknown_commands(text, 10.0) == strange
