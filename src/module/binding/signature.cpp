/*
 * Renders a Signature as the callable's name used in error messages, and as the text signature
 * placed before a docstring's "--" line.
 */
#include "module/binding/signature.h"

namespace quenlark::binding {

std::string Signature::callable_name() const {
    std::string s;
    if (owner) {
        s += owner;
        s += '.';
    }
    s += name;
    s += "()";
    return s;
}

// For example, name "f" with owner "Scene" and params a and b with default "1.0" gives "f($self,
// a, b=1.0)".
std::string Signature::text_signature() const {
    std::string s = name;
    s += '(';
    bool first = true;
    if (owner) {
        s += "$self";
        first = false;
    }
    for (const Param& p : params) {
        if (!first) s += ", ";
        first = false;
        s += p.name;
        if (p.default_text) {
            s += '=';
            s += p.default_text;
        }
    }
    s += ')';
    return s;
}

// Counts the parameters that have no default, wherever they stand in the list.
std::size_t Signature::required_count() const {
    std::size_t n = 0;
    for (const Param& p : params)
        if (!p.default_text) ++n;
    return n;
}

std::string make_docstring(const std::string& signature, const char* prose) {
    return signature + "\n--\n\n" + (prose ? prose : "");
}

}  // namespace quenlark::binding
