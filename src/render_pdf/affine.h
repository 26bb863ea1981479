// Composition of group matrices, in the order of the Group convention.
#pragma once

#include "core/scene.h"

namespace quenlark::pdf {

// t x m: m's space seen through t (m applied first).
inline quenlark_core::Affine multiply(const quenlark_core::Affine& t, const quenlark_core::Affine& m) {
    return {t[0] * m[0] + t[2] * m[1], t[1] * m[0] + t[3] * m[1], t[0] * m[2] + t[2] * m[3],
            t[1] * m[2] + t[3] * m[3], t[0] * m[4] + t[2] * m[5] + t[4], t[1] * m[4] + t[3] * m[5] + t[5]};
}

}  // namespace quenlark::pdf
