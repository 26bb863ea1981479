/*
 * Parses scale names and threshold text, and applies the chosen scale to single values. parse
 * picks the kind from exact names; "symlog:<t>" goes through parse_decimal, which checks the
 * strict grammar with is_plain_decimal and then converts with from_chars. symlog is linear within
 * ±threshold and logarithmic outside it, and the two pieces meet at |x| = t.
 */
#include "data/scale_fn.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quenlark::data {

namespace {

// The slope of symlog's linear part; it is also added to the log part, so both pieces equal t /
// 0.9 at |x| = t.
constexpr double kInvLinScale = 1.1111111111111112;  // nearest f64 to 1 / 0.9
constexpr double kLn10 = 2.302585092994046;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_digits(std::string_view s, std::size_t i) {
    while (i < s.size() && is_digit(s[i])) ++i;
    return i;
}

// Whether s (sign already removed) is digits[.digits][e[sign]digits] with a digit beside the point.
bool is_plain_decimal(std::string_view s) {
    // digits counts the digits on both sides of the point, so "5." and ".5" pass and "." alone is
    // rejected.
    std::size_t i = skip_digits(s, 0);
    std::size_t digits = i;
    if (i < s.size() && s[i] == '.') {
        const std::size_t after = skip_digits(s, i + 1);
        digits += after - (i + 1);
        i = after;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const std::size_t after = skip_digits(s, i);
        // An exponent marker needs at least one digit after it: "1e" and "1e+" are rejected.
        if (after == i) return false;
        i = after;
    }
    return i == s.size();
}

double symlog(double x, double t) {
    // NaN is returned as is; otherwise it would fail the <= test and reach the log branch.
    if (std::isnan(x)) return x;
    if (std::fabs(x) <= t) return x * kInvLinScale;
    const double sign = x < 0.0 ? -1.0 : 1.0;
    // With t = 1 and x = 100: log10(100) = 2, giving 2 + 1.111 = 3.111; x = -100 gives -3.111.
    return sign * t * (std::log(std::fabs(x) / t) / kLn10 + kInvLinScale);
}

}  // namespace

std::optional<double> parse_decimal(std::string_view text) {
    bool negative = false;
    // The sign is removed here and reapplied at the end, because std::from_chars does not accept a
    // leading '+'.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (!is_plain_decimal(text)) return std::nullopt;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (end != text.data() + text.size()) return std::nullopt;
    // from_chars reports result_out_of_range for overflow and underflow, and both become nullopt
    // here.
    if (ec != std::errc{}) return std::nullopt;
    return negative ? -v : v;
}

ScaleFn ScaleFn::parse(std::string_view name) {
    if (name == "log") return {Kind::Log, 1.0};
    if (name == "logit") return {Kind::Logit, 1.0};
    if (name == "symlog") return {Kind::SymLog, 1.0};
    const std::size_t colon = name.find(':');
    // Text without a colon, or with a prefix other than "symlog", is Linear; "linear" itself lands
    // here as well.
    if (colon == std::string_view::npos || name.substr(0, colon) != "symlog") return {Kind::Linear, 1.0};
    const std::optional<double> t = parse_decimal(name.substr(colon + 1));
    // "symlog:0", "symlog:-2" and "symlog:abc" all fall back to a threshold of 1.
    const bool usable = t && std::isfinite(*t) && *t > 0.0;
    return {Kind::SymLog, usable ? *t : 1.0};
}

double ScaleFn::apply(double x) const {
    switch (kind) {
        case Kind::Linear:
            return x;
        case Kind::Log:
            return x > 0.0 ? std::log10(x) : std::numeric_limits<double>::quiet_NaN();
        case Kind::SymLog:
            return symlog(x, linthresh);
        case Kind::Logit:
            // For example, 0.9 gives log10(0.9 / 0.1) = log10(9) ≈ 0.954; 0 and 1 themselves give
            // NaN.
            return (x > 0.0 && x < 1.0) ? std::log10(x / (1.0 - x)) : std::numeric_limits<double>::quiet_NaN();
    }
    return x;
}

}  // namespace quenlark::data
