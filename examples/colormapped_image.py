"""Colormapped images: a scalar field through linear and log norms, both origins, NaN cells transparent."""
import numpy as np

from _common import PLOT, figure, label, rgba_lut, run_single

NEEDS = ("Scene.add_colormapped_image",)


def field(w, h):
    x, y = np.meshgrid(np.linspace(-3, 3, w), np.linspace(-2, 2, h))
    z = np.exp(-(x**2 + y**2)) * 10 + np.exp(-((x - 1.5) ** 2 + (y + 1) ** 2) * 3) * 5 + 0.01
    z[(np.abs(x) < 0.3) & (np.abs(y - 1.2) < 0.3)] = np.nan
    return z


def figures():
    scene = figure("Colormapped images (NaN cells are transparent)")
    w, h = 300, 200
    values = field(w, h).ravel()
    x0, y0, pw, ph = PLOT
    half = (pw - 20) / 2
    lut = rgba_lut("viridis")
    panels = [("linear, origin upper", "linear", True), ("log, origin lower", "log", False)]
    for i, (text, norm, upper) in enumerate(panels):
        x = x0 + i * (half + 20)
        scene.add_colormapped_image(values, w, h, 0.01, 15.0, lut, upper, x, y0 + 40, half, half * h / w, norm)
        label(scene, x, y0 + 30, text, 10)
    label(scene, x0, y0 + 80 + half * h / w, "1000 x 1000 field below, flipped in x, magma colormap", 10)
    big = np.sin(np.linspace(0, 20, 1000))[None, :] * np.cos(np.linspace(0, 14, 1000))[:, None]
    scene.add_colormapped_image(big.ravel(), 1000, 1000, -1.0, 1.0, rgba_lut("magma"), True,
                                x0, y0 + 90 + half * h / w, pw, 110, "linear", True)
    return [("colormapped_image", scene)]


if __name__ == "__main__":
    run_single(__file__)
