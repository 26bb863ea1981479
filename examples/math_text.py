"""TeX-style math: scripts, fractions, radicals, delimiters, operators, in both math font sets."""
import _quenlark_core as q
from _common import figure, has, run_single

NEEDS = ("Scene.add_math",)
FORMULAS = [
    r"$E = mc^2$",
    r"$\alpha_i^2 + \beta_{ij} \leq \gamma$",
    r"$\frac{a + b}{c - d} = \sqrt{x^2 + y^2}$",
    r"$\sum_{k=1}^{n} k = \frac{n(n+1)}{2}$",
    r"$\int_0^\infty e^{-x^2}\,dx = \frac{\sqrt{\pi}}{2}$",
    r"$\left( \frac{1}{1 + e^{-z}} \right)$ and $\sqrt[3]{8} = 2$",
]


def figures():
    result = []
    for fontset in ("sans", "stix"):
        if not has("set_mathtext_fontset"):
            if fontset != "sans":
                break
        else:
            q.set_mathtext_fontset(fontset)
        scene = figure(f"Math text ({fontset} font set)")
        for i, text in enumerate(FORMULAS):
            scene.add_math(40, 90 + i * 60, text, 20)
        scene.add_math(40, 450, r"plain text around math: the area is $\pi r^2$", 14)
        result.append((f"math_text_{fontset}", scene))
    if has("set_mathtext_fontset"):
        q.set_mathtext_fontset("sans")
    return result


if __name__ == "__main__":
    run_single(__file__)
