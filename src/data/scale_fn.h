// Axis scales: the function applied to a data value before the affine data-to-device map, and the norm of
// value-to-colour mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenlark::data {

struct ScaleFn {
    enum class Kind : std::uint8_t { Linear = 0, Log = 1, SymLog = 2, Logit = 3 };

    Kind kind = Kind::Linear;
    double linthresh = 1.0;  // SymLog only

    // "linear", "log", "logit", "symlog" or "symlog:<threshold>"; exact names, anything else is Linear.
    // A threshold that is not a plain decimal number, or not finite and positive, gives 1.0.
    static ScaleFn parse(std::string_view name);

    // Log and Logit give NaN outside their domain. The linear scale is applied inline (the fast paths call
    // this twice per point).
    double operator()(double x) const { return kind == Kind::Linear ? x : apply(x); }

private:
    double apply(double x) const;
};

// A strict decimal number: optional sign, digits with an optional point (a digit on at least one side),
// optional exponent. No spaces, no hexadecimal, no words. Correctly rounded (subnormals included);
// nullopt when the text does not have that form or its magnitude overflows or underflows to zero.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace quenlark::data
