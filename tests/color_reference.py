"""Independent NumPy reference implementations of the colour formulas, from their publications.

sRGB: IEC 61966-2-1. CIELAB: CIE 15 (D65). Oklab: Ottosson (2020). CAM16 and CAM16-UCS: Li et al. (2017),
written the published way (with the 0.1 offset of the post-adapted responses). Vision deficiency: Machado,
Oliveira and Fernandes (2009), severity 1.0.
"""
import numpy as np

SRGB_TO_XYZ = np.array([[0.4124564, 0.3575761, 0.1804375],
                        [0.2126729, 0.7151522, 0.0721750],
                        [0.0193339, 0.1191920, 0.9503041]])
XYZ_TO_SRGB = np.array([[3.2404542, -1.5371385, -0.4985314],
                        [-0.9692660, 1.8760108, 0.0415560],
                        [0.0556434, -0.2040259, 1.0572252]])
WHITE = np.array([0.95047, 1.0, 1.08883])

MACHADO = {
    "protanopia": np.array([[0.152286, 1.052583, -0.204868],
                            [0.114503, 0.786281, 0.099216],
                            [-0.003882, -0.048116, 1.051998]]),
    "deuteranopia": np.array([[0.367322, 0.860646, -0.227968],
                              [0.280085, 0.672501, 0.047413],
                              [-0.011820, 0.042940, 0.968881]]),
    "tritanopia": np.array([[1.255528, -0.076749, -0.178779],
                            [-0.078411, 0.930809, 0.147602],
                            [0.004733, 0.691367, 0.303900]]),
}


def decode(rgb):
    c = np.asarray(rgb, dtype=np.float64) / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def encode(v):
    v = np.asarray(v, dtype=np.float64)
    with np.errstate(invalid="ignore"):
        return np.where(v <= 0.0031308, 12.92 * v, 1.055 * np.abs(v) ** (1 / 2.4) - 0.055)


def to_bytes(v):
    """Clamp to [0, 1], scale, round halves away from zero; NaN gives 0."""
    v = np.nan_to_num(np.clip(np.asarray(v, dtype=np.float64), 0.0, 1.0), nan=0.0)
    return np.floor(v * 255.0 + 0.5).astype(int)


def xyz(rgb):
    return decode(rgb) @ SRGB_TO_XYZ.T


def lab(rgb):
    t = xyz(rgb) / WHITE
    d = 6.0 / 29.0
    f = np.where(t > d ** 3, np.cbrt(t), t / (3 * d * d) + 4.0 / 29.0)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], axis=-1)


OKLAB_M1 = np.array([[0.4122214708, 0.5363325363, 0.0514459929],
                     [0.2119034982, 0.6806995451, 0.1073969566],
                     [0.0883024619, 0.2817188376, 0.6299787005]])
OKLAB_M2 = np.array([[0.2104542553, 0.7936177850, -0.0040720468],
                     [1.9779984951, -2.4285922050, 0.4505937099],
                     [0.0259040371, 0.7827717662, -0.8086757660]])


def oklab_of_linear(lin):
    return np.cbrt(np.asarray(lin) @ OKLAB_M1.T) @ OKLAB_M2.T


def linear_of_oklab(ok):
    lms = (np.asarray(ok) @ np.linalg.inv(OKLAB_M2).T) ** 3
    return lms @ np.linalg.inv(OKLAB_M1).T


def oklab(rgb):
    return oklab_of_linear(decode(rgb))


def simulate_cvd(rgb, kind):
    return to_bytes(encode(decode(rgb) @ MACHADO[kind].T))


# CAM16 viewing conditions: D65 (Y_w = 100), L_A = 40 cd/m^2, Y_b = 20, average surround.
M16 = np.array([[0.401288, 0.650173, -0.051461],
                [-0.250268, 1.204414, 0.045854],
                [-0.002079, 0.048952, 0.953127]])
L_A, Y_B, Y_W = 40.0, 20.0, 100.0
F, C_SURROUND, N_C = 1.0, 0.69, 1.0


def _post_adapt(rgb_c, f_l):
    p = (f_l * np.abs(rgb_c) / 100.0) ** 0.42
    return 400.0 * np.sign(rgb_c) * p / (p + 27.13) + 0.1


def _conditions():
    rgb_w = M16 @ (WHITE * 100.0)
    d = np.clip(F * (1 - (1 / 3.6) * np.exp((-L_A - 42) / 92)), 0, 1)
    d_rgb = d * Y_W / rgb_w + 1 - d
    k = 1 / (5 * L_A + 1)
    f_l = 0.2 * k ** 4 * (5 * L_A) + 0.1 * (1 - k ** 4) ** 2 * (5 * L_A) ** (1 / 3)
    n = Y_B / Y_W
    z = 1.48 + np.sqrt(n)
    n_bb = 0.725 * (1 / n) ** 0.2
    rgb_aw = _post_adapt(d_rgb * rgb_w, f_l)
    a_w = (2 * rgb_aw[0] + rgb_aw[1] + rgb_aw[2] / 20 - 0.305) * n_bb
    return dict(d=d, d_rgb=d_rgb, f_l=f_l, n=n, z=z, n_bb=n_bb, a_w=a_w)


CAM16 = _conditions()


def cam16ucs(rgb):
    """(J', M', h) of byte colours; XYZ clamped to the white's box first, as the module's conversion does."""
    v = CAM16
    xyz100 = np.clip(xyz(rgb), 0.0, WHITE) * 100.0
    rgb_a = _post_adapt(v["d_rgb"] * (xyz100 @ M16.T), v["f_l"])
    r, g, b = rgb_a[..., 0], rgb_a[..., 1], rgb_a[..., 2]
    a = r - 12 * g / 11 + b / 11
    bb = (r + g - 2 * b) / 9
    h = np.degrees(np.arctan2(bb, a)) % 360
    e_t = 0.25 * (np.cos(np.radians(h) + 2) + 3.8)
    big_a = (2 * r + g + b / 20 - 0.305) * v["n_bb"]
    j = 100 * (big_a / v["a_w"]) ** (C_SURROUND * v["z"])
    t = (50000 / 13 * N_C * v["n_bb"] * e_t * np.sqrt(a * a + bb * bb)) / (r + g + 21 / 20 * b)
    c = t ** 0.9 * np.sqrt(j / 100) * (1.64 - 0.29 ** v["n"]) ** 0.73
    m = c * v["f_l"] ** 0.25
    j_ucs = 1.7 * j / (1 + 0.007 * j)
    m_ucs = np.log(1 + 0.0228 * m) / 0.0228
    return np.stack([j_ucs, m_ucs, h], axis=-1)


def cam16ucs_jab(rgb):
    jmh = cam16ucs(rgb)
    hr = np.radians(jmh[..., 2])
    return np.stack([jmh[..., 0], jmh[..., 1] * np.cos(hr), jmh[..., 1] * np.sin(hr)], axis=-1)


def distance(p, q):
    return float(np.linalg.norm(cam16ucs_jab(p) - cam16ucs_jab(q)))
