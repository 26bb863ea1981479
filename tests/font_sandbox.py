"""Runs a snippet in a fresh interpreter whose font database sees only a folder of our choosing.

The host font database is built once per process, so each scenario needs its own process. The snippet gets
`q` (the module) and `emit(value)`, which hands a JSON value back to the test.
"""

import json
import os
import shutil
import subprocess
import sys
import textwrap
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
EMBEDDED = REPO / "fonts"
DEJAVU = Path("/usr/share/fonts/truetype/dejavu")
FREEFONT = Path("/usr/share/fonts/truetype/freefont")

PRELUDE = """
import json, sys
import _quenlark_core as q
def emit(value):
    sys.stdout.write("@@RESULT@@" + json.dumps(value) + "\\n")
"""


def write_config(path: Path, dirs, cache: Path) -> Path:
    entries = "".join(f"<dir>{d}</dir>" for d in dirs)
    path.write_text(
        '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
        f"<fontconfig>{entries}<cachedir>{cache}</cachedir></fontconfig>\n"
    )
    return path


def font_folder(tmp_path: Path, fonts=()) -> Path:
    """A folder holding copies of the given files (paths) or (name, bytes) pairs."""
    folder = tmp_path / "fonts"
    folder.mkdir(exist_ok=True)
    for f in fonts:
        if isinstance(f, tuple):
            (folder / f[0]).write_bytes(f[1])
        else:
            shutil.copy(f, folder / Path(f).name)
    return folder


def run(tmp_path: Path, snippet: str, fonts=(), dirs=None, env=None):
    """Runs the snippet with FONTCONFIG_FILE naming `dirs` (default: one folder with `fonts`); returns the
    emitted values in order."""
    if dirs is None:
        dirs = [font_folder(tmp_path, fonts)]
    conf = write_config(tmp_path / "fonts.conf", dirs, tmp_path / "fc-cache")
    full_env = dict(os.environ)
    full_env["FONTCONFIG_FILE"] = str(conf)
    full_env["HOME"] = str(tmp_path / "home")
    full_env.pop("XDG_CONFIG_HOME", None)
    full_env.pop("XDG_DATA_HOME", None)
    if env:
        full_env.update(env)
    proc = subprocess.run(
        [sys.executable, "-c", PRELUDE + textwrap.dedent(snippet)],
        env=full_env,
        capture_output=True,
        text=True,
        timeout=300,
    )
    assert proc.returncode == 0, proc.stderr
    return [json.loads(line[len("@@RESULT@@"):]) for line in proc.stdout.splitlines() if line.startswith("@@RESULT@@")]


def renamed_collection(path: Path, faces) -> Path:
    """Writes a font collection at `path` holding the given (font file, family name) faces in order, each
    face's family names replaced by its given name."""
    from fontTools.ttLib import TTCollection, TTFont

    fonts = []
    for source, family in faces:
        font = TTFont(source)
        for rec in font["name"].names:
            if rec.nameID in (1, 16):
                rec.string = family
        fonts.append(font)
    collection = TTCollection()
    collection.fonts = fonts
    collection.save(path)
    return path


def with_records(data: bytes, face: int, changes) -> bytes:
    """The font file with table records of one face rewritten in place, the tables' bytes unchanged:
    `changes` maps a table tag to a dict of the record fields to replace (`tag`, `offset`, `length`)."""
    import struct

    out = bytearray(data)
    directory = struct.unpack(">I", out[12 + 4 * face:16 + 4 * face])[0] if out[:4] == b"ttcf" else 0
    (count,) = struct.unpack(">H", out[directory + 4:directory + 6])
    for i in range(count):
        at = directory + 12 + 16 * i
        tag, checksum, offset, length = struct.unpack(">4sIII", out[at:at + 16])
        if tag in changes:
            new = {"tag": tag, "offset": offset, "length": length, **changes[tag]}
            out[at:at + 16] = struct.pack(">4sIII", new["tag"], checksum, new["offset"], new["length"])
    return bytes(out)
