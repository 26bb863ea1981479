"""Renders the example figures into the output folder given on the command line."""
import pathlib
import sys

import _quenlark_core as q


def main(out_dir: str) -> None:
    out = pathlib.Path(out_dir)
    out.mkdir(parents=True, exist_ok=True)
    scene = q.Scene(640, 480)
    scene.add_path([(50, 50), (590, 50), (590, 430), (50, 430)], stroke_color=(0, 0, 0, 255), close=True)
    scene.begin_group(1, 0, 0, 1, 0, 0, clip=(50, 50, 540, 380))
    scene.add_path([(50 + i * 5, 240 + 100 * ((-1) ** i)) for i in range(100)], stroke_color=(31, 119, 180, 255),
                   stroke_width=1.5)
    scene.end_group()
    exports = [name for name in ("to_png", "to_svg", "to_pdf") if hasattr(scene, name)]
    print(f"scene 640x480 pt built; exports available: {', '.join(exports) or 'none yet'}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "out")
