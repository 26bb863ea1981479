// Commands that stand for one character: the symbol table, the named operators and the spacing commands.
#pragma once

#include <optional>
#include <string_view>

#include "math/layout.h"

namespace quenlark_math::layout {

struct Symbol {
    char32_t code_point;
    AtomClass cls;
    bool large_operator;  // drawn by the large-operator path
};

std::optional<Symbol> find_symbol(std::string_view name);
bool is_operator_name(std::string_view name);
// The width factor of a spacing command, relative to the size.
std::optional<float> space_factor(std::string_view name);

}  // namespace quenlark_math::layout
