// Names of value-parameterised test cases. GoogleTest accepts only letters, digits and '_' in them, and
// without a name generator it shows a parameter it cannot print as a dump of its bytes (heap addresses
// included), which changes from build to build. These helpers give every case a readable, stable name.
#pragma once

#include <cctype>
#include <charconv>
#include <string>
#include <string_view>

namespace quenlark_test {

namespace detail {

inline void append_token(std::string& name, std::string_view token) {
    if (!name.empty()) name += '_';
    name += token;
}

inline bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace detail

// A case's description: its words (runs of letters and digits) joined by '_'; other characters only
// separate words. "fine enough: kept" -> "fine_enough_kept".
inline std::string name_from_words(std::string_view text) {
    std::string name, word;
    for (char c : text) {
        if (detail::is_alnum(c)) {
            word += c;
        } else if (!word.empty()) {
            detail::append_token(name, word);
            word.clear();
        }
    }
    if (!word.empty()) detail::append_token(name, word);
    return name.empty() ? "empty" : name;
}

// An exact text under test: every character that is not a letter or digit is spelled out, so that texts
// differing only in punctuation or spaces keep distinct names. "symlog:0.5" -> "symlog_colon_0_dot_5",
// "" -> "empty".
inline std::string name_from_text(std::string_view text) {
    std::string name, word;
    for (char c : text) {
        if (detail::is_alnum(c)) {
            word += c;
            continue;
        }
        if (!word.empty()) detail::append_token(name, word);
        word.clear();
        switch (c) {
            case ' ': detail::append_token(name, "space"); break;
            case '+': detail::append_token(name, "plus"); break;
            case '-': detail::append_token(name, "minus"); break;
            case '.': detail::append_token(name, "dot"); break;
            case ':': detail::append_token(name, "colon"); break;
            case '^': detail::append_token(name, "caret"); break;
            default: {
                constexpr char kHex[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(c);
                detail::append_token(name, std::string("char") + kHex[byte >> 4] + kHex[byte & 0xF]);
            }
        }
    }
    if (!word.empty()) detail::append_token(name, word);
    return name.empty() ? "empty" : name;
}

// A number as its shortest round-trip text, spelled as name_from_text does: -2.5 -> "minus_2_dot_5".
inline std::string name_from_number(double value) {
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return name_from_text(std::string_view(buf, static_cast<std::size_t>(result.ptr - buf)));
}

}  // namespace quenlark_test
