#!/usr/bin/env python3
"""Writes src/text/bidi_class_data.cpp: the bidi class and paired-bracket tables of the bidirectional algorithm.

The tables come from the Unicode Character Database files of Debian's unicode-data package:

    apt-get install unicode-data
    python3 tools/gen_bidi_tables.py            # reads /usr/share/unicode
    python3 tools/gen_bidi_tables.py UCD_DIR    # or another copy of the same files

- extracted/DerivedBidiClass.txt gives the class of every code point, unassigned ones included (its @missing
  lines give the defaults of the right-to-left and currency blocks); the class it lists for each assigned
  character is checked against field 4 of UnicodeData.txt.
- BidiBrackets.txt gives the paired brackets. A bracket's pairing identity is its opening bracket after
  canonical decomposition (UnicodeData.txt field 5), so that U+2329/U+232A pair with U+3008/U+3009.

The class table has two stages: kBidiBlockIndex maps each block of 128 code points to one of the distinct
blocks in kBidiBlockData, which holds one byte per code point: the class in the low five bits, bit 5 set on an
opening bracket and bit 6 on a closing one (src/text/bidi_class.h reads them). kBidiBrackets lists every
bracket with its pairing identity, sorted by code point.
"""

from __future__ import annotations

import pathlib
import re
import sys

# The order of the BidiClass enumerators in src/text/bidi_class.h.
CLASSES = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "B", "S", "WS", "ON",
           "LRE", "LRO", "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"]
LONG_NAMES = {
    "Left_To_Right": "L", "Right_To_Left": "R", "Arabic_Letter": "AL", "European_Number": "EN",
    "European_Separator": "ES", "European_Terminator": "ET", "Arabic_Number": "AN", "Common_Separator": "CS",
    "Nonspacing_Mark": "NSM", "Boundary_Neutral": "BN", "Paragraph_Separator": "B", "Segment_Separator": "S",
    "White_Space": "WS", "Other_Neutral": "ON",
}
OPENING_BIT = 0x20
CLOSING_BIT = 0x40
BLOCK_SHIFT = 7  # src/text/bidi_class.h relies on it
CODE_POINTS = 0x110000

OUT = pathlib.Path(__file__).resolve().parent.parent / "src" / "text" / "bidi_class_data.cpp"


def code_range(field: str) -> range:
    first, _, last = field.strip().partition("..")
    return range(int(first, 16), int(last or first, 16) + 1)


def file_version(path: pathlib.Path) -> str:
    """The version in the first line of a UCD file, e.g. "# BidiBrackets-15.0.0.txt"."""
    first = path.read_text(encoding="utf-8").splitlines()[0]
    m = re.match(r"# \w+-(\d+\.\d+\.\d+)\.txt", first)
    if not m:
        sys.exit(f"{path}: no version in the first line")
    return m.group(1)


def bidi_classes(ucd: pathlib.Path) -> list[str]:
    classes: list[str | None] = [None] * CODE_POINTS
    for line in (ucd / "extracted" / "DerivedBidiClass.txt").read_text(encoding="utf-8").splitlines():
        m = re.match(r"# @missing: ([0-9A-F.]+); (\w+)", line)
        if m:  # defaults, each later line more specific than the ones before it
            for c in code_range(m.group(1)):
                classes[c] = LONG_NAMES.get(m.group(2), m.group(2))
            continue
        data = line.split("#")[0].strip()
        if not data:
            continue
        cps, value = (f.strip() for f in data.split(";"))
        for c in code_range(cps):
            classes[c] = value
    missing = [c for c in range(CODE_POINTS) if classes[c] not in CLASSES]
    if missing:
        sys.exit(f"DerivedBidiClass.txt: no known class for U+{missing[0]:04X} ({classes[missing[0]]})")
    return classes  # type: ignore[return-value]


def unicode_data(ucd: pathlib.Path) -> tuple[dict[int, str], dict[int, int]]:
    """Field 4 (bidi class) of every listed character, and the singleton canonical decompositions."""
    listed: dict[int, str] = {}
    singletons: dict[int, int] = {}
    lines = (ucd / "UnicodeData.txt").read_text(encoding="utf-8").splitlines()
    for i, line in enumerate(lines):
        fields = line.split(";")
        c = int(fields[0], 16)
        if fields[1].endswith(", First>"):  # a range given by its two ends
            last = int(lines[i + 1].split(";")[0], 16)
            for d in range(c, last + 1):
                listed[d] = fields[4]
            continue
        listed[c] = fields[4]
        decomposition = fields[5].split()
        if len(decomposition) == 1 and not decomposition[0].startswith("<"):
            singletons[c] = int(decomposition[0], 16)
    return listed, singletons


def brackets(ucd: pathlib.Path, singletons: dict[int, int]) -> list[tuple[int, int, bool]]:
    """(code point, pairing identity, opening) for every paired bracket, by code point."""
    out = []
    for line in (ucd / "BidiBrackets.txt").read_text(encoding="utf-8").splitlines():
        data = line.split("#")[0].strip()
        if not data:
            continue
        cp, pair, kind = (f.strip() for f in data.split(";"))
        c, p = int(cp, 16), int(pair, 16)
        opening = c if kind == "o" else p
        out.append((c, singletons.get(opening, opening), kind == "o"))
    return sorted(out)


def main() -> None:
    ucd = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode")
    version = file_version(ucd / "extracted" / "DerivedBidiClass.txt")
    if file_version(ucd / "BidiBrackets.txt") != version:
        sys.exit("DerivedBidiClass.txt and BidiBrackets.txt are of different Unicode versions")

    classes = bidi_classes(ucd)
    listed, singletons = unicode_data(ucd)
    for c, value in listed.items():
        if classes[c] != value:
            sys.exit(f"U+{c:04X}: DerivedBidiClass.txt says {classes[c]}, UnicodeData.txt says {value}")
    pairs = brackets(ucd, singletons)

    values = [CLASSES.index(v) for v in classes]
    for c, _, opening in pairs:
        if classes[c] != "ON":
            sys.exit(f"U+{c:04X}: a paired bracket of class {classes[c]}")
        values[c] |= OPENING_BIT if opening else CLOSING_BIT

    size = 1 << BLOCK_SHIFT
    blocks: dict[tuple[int, ...], int] = {}
    index = []
    for start in range(0, CODE_POINTS, size):
        index.append(blocks.setdefault(tuple(values[start:start + size]), len(blocks)))
    if len(blocks) > 256:
        sys.exit(f"{len(blocks)} distinct blocks: the block index no longer fits a byte")

    out = [
        f"// Generated by tools/gen_bidi_tables.py from the Unicode Character Database {version}",
        "// (extracted/DerivedBidiClass.txt, UnicodeData.txt, BidiBrackets.txt). Do not edit.",
        "// Unicode data: Copyright (C) 1991-2022 Unicode, Inc.; licenses/unicode.txt.",
        '#include "text/bidi_class.h"',
        "",
        "namespace quenlark_text::bidi_data {",
        "",
        f'const char kUnicodeVersion[] = "{version}";',
        "",
        f"const std::uint8_t kBidiBlockIndex[{len(index)}] = {{",
    ]
    for i in range(0, len(index), 24):
        out.append("    " + ", ".join(str(v) for v in index[i:i + 24]) + ",")
    out += ["};", "", f"const std::uint8_t kBidiBlockData[{len(blocks) * size}] = {{"]
    for block in blocks:  # in order of first appearance, as numbered
        for i in range(0, size, 32):
            out.append("    " + ", ".join(str(v) for v in block[i:i + 32]) + ",")
    out += ["};", "", f"const std::size_t kBidiBracketCount = {len(pairs)};",
            f"const BidiBracketEntry kBidiBrackets[{len(pairs)}] = {{"]
    for c, identity, opening in pairs:
        out.append(f"    {{0x{c:04X}, 0x{identity:04X}, {'true' if opening else 'false'}}},")
    out += ["};", "", "}  // namespace quenlark_text::bidi_data", ""]
    OUT.write_text("\n".join(out), encoding="utf-8")
    print(f"wrote {OUT}: Unicode {version}, {len(blocks)} blocks of {size}, {len(pairs)} brackets")


if __name__ == "__main__":
    main()
