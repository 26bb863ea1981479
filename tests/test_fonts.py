"""Host font database, body-face resolution, fallback faces and the math font set.

Each database scenario runs in its own interpreter (the database is built once per process) whose fontconfig
configuration names a temporary font folder.
"""

import os
import subprocess
import sys

import pytest
from fontTools.ttLib import TTFont

import _quenlark_core as q
from font_sandbox import DEJAVU, EMBEDDED, FREEFONT, font_folder, renamed_collection, run, write_config

LIBERATION = [EMBEDDED / f"LiberationSans-{s}.ttf" for s in ("Regular", "Bold", "Italic", "BoldItalic")]
DEJAVU_FACES = [DEJAVU / f"DejaVuSans{s}.ttf" for s in ("", "-Bold", "-Oblique", "-BoldOblique")]


def postscript_name(path):
    return TTFont(path)["name"].getDebugName(6)


def family_name(path):
    names = TTFont(path)["name"]
    return names.getDebugName(16) or names.getDebugName(1)


def covers(path, ch):
    return ord(ch) in TTFont(path).getBestCmap()


def needs(*paths):
    missing = [str(p) for p in paths if not p.exists()]
    return pytest.mark.skipif(bool(missing), reason=f"needs {missing} (scripts/setup installs them)")


RESOLVE = """
emit(q.get_sans_serif())
emit(q.resolved_font_name())
emit(q.resolved_font_variants())
emit(list(q.body_font_bytes()[:0]) == [] and q.body_font_bytes() == q.body_font_bytes())
emit(q.body_font_bytes().hex())
"""


def test_no_host_family_resolves_through_the_embedded_faces(tmp_path):
    default, name, variants, stable, body = run(tmp_path, RESOLVE)
    assert default == ["Arial", "Helvetica", "Liberation Sans"]
    assert name == "Liberation Sans"
    # Found through the database, so the names are those the embedded files record.
    assert variants == [
        ["body", postscript_name(LIBERATION[0])],
        ["body-bold", postscript_name(LIBERATION[1])],
        ["body-italic", postscript_name(LIBERATION[2])],
        ["body-bolditalic", postscript_name(LIBERATION[3])],
    ]
    assert stable
    assert bytes.fromhex(body) == LIBERATION[0].read_bytes()


def test_unknown_families_fall_back_to_the_embedded_faces_directly(tmp_path):
    (name, variants) = run(
        tmp_path,
        """
        q.set_sans_serif(["No Such Family", "Another Missing One"])
        emit(q.resolved_font_name())
        emit(q.resolved_font_variants())
        """,
    )
    assert name == "Liberation Sans"
    assert variants == [
        ["body", "LiberationSans-Regular"],
        ["body-bold", "LiberationSans-Bold"],
        ["body-italic", "LiberationSans-Italic"],
        ["body-bolditalic", "LiberationSans-BoldItalic"],
    ]


@needs(*DEJAVU_FACES)
def test_installed_family_resolves_each_style_case_sensitively(tmp_path):
    name, variants, body, lower_name = run(
        tmp_path,
        """
        q.set_sans_serif(("Missing First", "DejaVu Sans"))
        emit(q.resolved_font_name())
        emit(q.resolved_font_variants())
        emit(q.body_font_bytes().hex())
        q.set_sans_serif(["dejavu sans"])
        emit(q.resolved_font_name())
        """,
        fonts=DEJAVU_FACES,
    )
    assert name == family_name(DEJAVU_FACES[0])
    assert [v[1] for v in variants] == [postscript_name(p) for p in DEJAVU_FACES]
    assert bytes.fromhex(body) == DEJAVU_FACES[0].read_bytes()
    assert lower_name == "Liberation Sans"


@needs(DEJAVU_FACES[0])
def test_family_with_one_upright_face_answers_every_style(tmp_path):
    (variants,) = run(
        tmp_path,
        'q.set_sans_serif(["DejaVu Sans"]); emit(q.resolved_font_variants())',
        fonts=[DEJAVU_FACES[0]],
    )
    assert [v[1] for v in variants] == [postscript_name(DEJAVU_FACES[0])] * 4


@needs(DEJAVU_FACES[0])
def test_setting_the_list_makes_a_fresh_copy_and_empty_restores_default(tmp_path):
    before, after, default, name = run(
        tmp_path,
        """
        q.set_sans_serif(["DejaVu Sans"])
        s = q.Scene(10, 10)
        a = s.font_vmetrics(10.0)
        q.set_sans_serif(["DejaVu Sans"])
        emit(a)
        emit(s.font_vmetrics(10.0))
        q.set_sans_serif([])
        emit(q.get_sans_serif())
        emit(q.resolved_font_name())
        """,
        fonts=[DEJAVU_FACES[0]],
    )
    assert before == after
    assert default == ["Arial", "Helvetica", "Liberation Sans"]
    assert name == "Liberation Sans"


@needs(DEJAVU_FACES[0])
@pytest.mark.parametrize("keep", [0, 40, 5000])
def test_face_that_went_bad_after_the_scan_is_skipped(tmp_path, keep):
    # The file is truncated after the database listed it: reading it must neither crash the process nor
    # leave the family list unusable.
    folder = font_folder(tmp_path, [DEJAVU_FACES[0]])
    victim = folder / DEJAVU_FACES[0].name
    name, width = run(
        tmp_path,
        f"""
        q.resolved_font_name()
        with open({str(victim)!r}, "r+b") as f:
            f.truncate({keep})
        q.set_sans_serif(["DejaVu Sans", "Liberation Sans"])
        emit(q.resolved_font_name())
        emit(q.Scene(1, 1).measure_text("Ab", 10.0))
        """,
        dirs=[folder],
    )
    assert name == "Liberation Sans"
    assert width > 0


@needs(DEJAVU_FACES[0])
@pytest.mark.parametrize("unreadable", [False, True], ids=["names-no-directory", "unreadable"])
def test_configuration_without_directories_scans_the_standard_ones(tmp_path, unreadable):
    home_fonts = tmp_path / "home" / ".fonts"
    home_fonts.mkdir(parents=True)
    font = TTFont(LIBERATION[0])
    for rec in font["name"].names:
        if rec.nameID in (1, 16):
            rec.string = "Quenlark Home Face"
    font.save(home_fonts / "home-face.ttf")
    names = run(
        tmp_path,
        """
        for family in (["DejaVu Sans"], ["Quenlark Home Face"]):
            q.set_sans_serif(family)
            emit(q.resolved_font_name())
        """,
        dirs=[],
        env={"FONTCONFIG_FILE": str(tmp_path / "no-such-fonts.conf")} if unreadable else None,
    )
    assert names == [family_name(DEJAVU_FACES[0]), "Quenlark Home Face"]



def test_a_host_without_any_fontconfig_file_is_quiet_and_draws_with_the_embedded_faces(tmp_path):
    """A slim container: no configuration file anywhere. The first text call says nothing on standard error
    and text is set in the embedded faces."""
    empty = tmp_path / "empty"
    empty.mkdir()
    env = {k: v for k, v in os.environ.items() if not k.startswith(("FONTCONFIG", "XDG_"))}
    env.update(FONTCONFIG_FILE=str(tmp_path / "nonexistent.conf"), FONTCONFIG_PATH=str(empty), HOME=str(empty))
    code = """
import io, sys
import numpy as np
from PIL import Image
import _quenlark_core as q
q.set_sans_serif(["No Such Family"])
s = q.Scene(120, 40)
s.add_text(5, 30, "Hello", 24)
ink = (np.asarray(Image.open(io.BytesIO(s.to_png(72.0))).convert("L")) < 128).sum()
sys.stdout.buffer.write(q.body_font_bytes() if ink > 50 else b"no ink")
"""
    proc = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == b""
    assert proc.stdout == LIBERATION[0].read_bytes()

def test_directory_under_home_is_expanded(tmp_path):
    fonts = tmp_path / "home" / "myfonts"
    fonts.mkdir(parents=True)
    font = TTFont(LIBERATION[1])
    for rec in font["name"].names:
        if rec.nameID in (1, 16):
            rec.string = "Tilde Face"
    font.save(fonts / "tilde.otf.TTF")
    (name,) = run(tmp_path, 'q.set_sans_serif(["Tilde Face"]); emit(q.resolved_font_variants()[0][1])', dirs=["~/myfonts"])
    assert name == postscript_name(LIBERATION[1])


# U+2023 is covered by DejaVu Sans but by neither Liberation Sans nor the math fonts.
TRIANGLE_BULLET = "\u2023"


@needs(DEJAVU_FACES[0])
def test_fallback_faces_come_from_the_listed_host_families(tmp_path):
    assert covers(DEJAVU_FACES[0], TRIANGLE_BULLET)
    for font in LIBERATION[:1] + [EMBEDDED / "FiraMath-Regular.otf"]:
        assert not covers(font, TRIANGLE_BULLET)
    empty = tmp_path / "empty"
    empty.mkdir()
    (without,) = run(empty, f"emit(q.Scene(1, 1).missing_glyphs({TRIANGLE_BULLET!r}))")
    (with_dejavu,) = run(tmp_path, f"emit(q.Scene(1, 1).missing_glyphs({TRIANGLE_BULLET!r}))", fonts=[DEJAVU_FACES[0]])
    assert without == [TRIANGLE_BULLET]
    assert with_dejavu == []


@needs(FREEFONT / "FreeSerif.ttf", FREEFONT / "FreeSerifBold.ttf")
def test_fallback_family_with_only_a_bold_face_contributes_it(tmp_path):
    free_bold = FREEFONT / "FreeSerifBold.ttf"
    ch = next(
        chr(c)
        for c in sorted(TTFont(free_bold).getBestCmap())
        if c > 0x2000
        and not covers(LIBERATION[0], chr(c))
        and not covers(EMBEDDED / "FiraMath-Regular.otf", chr(c))
        and not chr(c).isspace()
    )
    (missing,) = run(tmp_path, f"emit(q.Scene(1, 1).missing_glyphs({ch!r}))", fonts=[free_bold])
    assert missing == []


# U+2070 is in STIX Two Math but not in Fira Math or Liberation Sans.
SUPERSCRIPT_ZERO = "\u2070"


def test_math_font_set_at_first_text_call_fixes_the_first_fallback(tmp_path):
    assert covers(EMBEDDED / "STIXTwoMath-Regular.otf", SUPERSCRIPT_ZERO)
    assert not covers(EMBEDDED / "FiraMath-Regular.otf", SUPERSCRIPT_ZERO)
    stix_first = run(
        tmp_path,
        f"""
        q.set_mathtext_fontset("stix")
        s = q.Scene(1, 1)
        emit(s.missing_glyphs({SUPERSCRIPT_ZERO!r}))
        q.set_mathtext_fontset("sans")
        emit(s.missing_glyphs({SUPERSCRIPT_ZERO!r}))
        """,
    )
    assert stix_first == [[], []]
    sans_first = run(
        tmp_path,
        f"""
        s = q.Scene(1, 1)
        emit(s.missing_glyphs({SUPERSCRIPT_ZERO!r}))
        q.set_mathtext_fontset("stix")
        emit(s.missing_glyphs({SUPERSCRIPT_ZERO!r}))
        emit(s.missing_glyphs({SUPERSCRIPT_ZERO!r}, font="math"))
        """,
    )
    assert sans_first == [[SUPERSCRIPT_ZERO], [SUPERSCRIPT_ZERO], []]


def test_math_selector_follows_the_font_set(tmp_path):
    fira = TTFont(EMBEDDED / "FiraMath-Regular.otf")
    stix = TTFont(EMBEDDED / "STIXTwoMath-Regular.otf")
    widths = run(
        tmp_path,
        """
        s = q.Scene(1, 1)
        emit(s.measure_text("x", 1000.0, font="math"))
        q.set_mathtext_fontset("stix")
        emit(s.measure_text("x", 1000.0, font="math"))
        """,
    )
    expected = [f["hmtx"][f.getBestCmap()[ord("x")]][0] for f in (fira, stix)]
    assert widths == expected


class TestSetSansSerifArguments:
    def teardown_method(self):
        q.set_sans_serif([])

    @pytest.mark.parametrize(
        "value, fragment",
        [
            ("Arial", "argument 'families': "),
            (5, "argument 'families': 'int' object is not an instance of 'Sequence'"),
            (["Arial", 3], "argument 'families': 'int' object is not an instance of 'str'"),
            ([None], "argument 'families': 'None' is not an instance of 'str'"),
        ],
    )
    def test_refused_values_change_nothing(self, value, fragment):
        q.set_sans_serif(["Keep Me"])
        with pytest.raises(TypeError) as err:
            q.set_sans_serif(value)
        assert str(err.value).startswith(fragment)
        assert q.get_sans_serif() == ["Keep Me"]

    def test_any_sequence_of_names_and_keyword(self):
        q.set_sans_serif(families=("A", "B"))
        assert q.get_sans_serif() == ["A", "B"]
        q.set_sans_serif([])
        assert q.get_sans_serif() == ["Arial", "Helvetica", "Liberation Sans"]

    def test_iterator_error_propagates(self):
        class Broken:
            def __len__(self):
                raise RuntimeError("no length")

            def __getitem__(self, i):
                if i == 1:
                    raise KeyError("boom")
                return "Fine"

        import collections.abc

        collections.abc.Sequence.register(Broken)
        with pytest.raises(KeyError):
            q.set_sans_serif(Broken())


class TestMathtextFontset:
    def teardown_method(self):
        q.set_mathtext_fontset("sans")

    def test_round_trip(self):
        assert q.get_mathtext_fontset() in ("sans", "stix")
        q.set_mathtext_fontset("stix")
        assert q.get_mathtext_fontset() == "stix"
        q.set_mathtext_fontset(name="sans")
        assert q.get_mathtext_fontset() == "sans"

    @pytest.mark.parametrize(
        "name, literal",
        [
            ("STIX", '"STIX"'),
            (" stix", '" stix"'),
            ("", '""'),
            ('a"b\\c', '"a\\"b\\\\c"'),
            ("t\tr\rn\nz\0", '"t\\tr\\rn\\nz\\0"'),
            ("bell\x07", '"bell\\u{7}"'),
            ("caf\u00e9", '"caf\u00e9"'),
        ],
    )
    def test_unknown_names_raise(self, name, literal):
        q.set_mathtext_fontset("stix")
        with pytest.raises(ValueError) as err:
            q.set_mathtext_fontset(name)
        assert str(err.value) == f"unknown mathtext fontset {literal}; expected 'sans' or 'stix'"
        assert q.get_mathtext_fontset() == "stix"

    def test_non_string_names_the_argument(self):
        with pytest.raises(TypeError, match="^argument 'name': "):
            q.set_mathtext_fontset(1)


def test_fresh_process_starts_with_sans(tmp_path):
    assert run(tmp_path, "emit(q.get_mathtext_fontset())") == ["sans"]


def test_font_function_signatures():
    assert q.set_sans_serif.__text_signature__ == "(families)"
    assert q.set_mathtext_fontset.__text_signature__ == "(name)"
    for fn in (q.get_sans_serif, q.resolved_font_name, q.resolved_font_variants, q.body_font_bytes,
               q.get_mathtext_fontset):
        assert fn.__text_signature__ == "()"


def test_faces_of_a_collection_resolve_with_the_whole_file(tmp_path):
    path = renamed_collection(tmp_path / "pair.ttc",
                              [(LIBERATION[0], "Collected One"), (LIBERATION[1], "Collected Two")])
    got = run(
        tmp_path,
        """
        for family in ("Collected Two", "Collected One"):
            q.set_sans_serif([family])
            emit([q.resolved_font_name(), q.resolved_font_variants()[0][1], q.body_font_bytes().hex()])
            emit(q.Scene(1, 1).measure_text("r", 2048.0))
        """,
        fonts=[path],
    )
    whole = path.read_bytes().hex()
    assert got[0] == ["Collected Two", postscript_name(LIBERATION[1]), whole]
    assert got[2] == ["Collected One", postscript_name(LIBERATION[0]), whole]
    # The bold face (index 1) is the one measured for the second family.
    widths = [f["hmtx"][f.getBestCmap()[ord("r")]][0] for f in (TTFont(LIBERATION[1]), TTFont(LIBERATION[0]))]
    assert widths[0] != widths[1]
    assert [got[1], got[3]] == widths


# The characters the math symbol face must map, and nothing else.
SYMBOL_FACE_CHARACTERS = (
    "00AC,00B0-00B1,00B7,00D7,00F7,2000-2064,206A-206F,2100-2109,210B-2149,214B,214E,2190-2311,2318-2319,"
    "231C-2321,2324-2328,232B-232C,2373-2375,237A,237D,2387,2394,239B-23AE,23CE-23CF,23E3,23E5,23E8,25A0-25FF,"
    "2660-266F,27C5-27C6,27E0,27E6-27EB,27F0-27FF,2906-2907,290A-290B,2940-2941,2A00-2A02,2A0C-2A1C,2A2F,"
    "2A6A-2A6B,2A7D-2AA0,2AAE-2ABA,2AF9-2AFA"
)


def test_math_symbol_face_maps_exactly_the_listed_characters():
    expected = set()
    for item in SYMBOL_FACE_CHARACTERS.split(","):
        first, _, last = item.partition("-")
        expected.update(range(int(first, 16), int(last or first, 16) + 1))
    assert len(expected) == 838
    font = TTFont(EMBEDDED / "DejaVuSans-Symbols.ttf")
    unicode_tables = [t for t in font["cmap"].tables if t.isUnicode()]
    assert unicode_tables
    for table in unicode_tables:
        assert set(table.cmap) == expected
    assert not any(c < 0x80 or 0x370 <= c <= 0x3FF or 0x1F00 <= c <= 0x1FFF for c in font.getBestCmap())
    assert "MATH" not in font and "glyf" in font and font["head"].unitsPerEm == 2048
    assert font["name"].getDebugName(1) == "DejaVu Sans" and "2.37" in font["name"].getDebugName(5)
