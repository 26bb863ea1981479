// Composition of group matrices, in the order of the Group convention.
#pragma once

#include "core/geometry.h"

namespace quenlark::pdf {

// t x m: m's space seen through t (m applied first).
inline quenlark_core::Affine multiply(const quenlark_core::Affine& t, const quenlark_core::Affine& m) {
    return quenlark_core::compose(t, m);
}

}  // namespace quenlark::pdf
