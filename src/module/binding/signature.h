// Parameter tables: one per entry point. The binder reads them and the text signature in the docstring is
// generated from them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace quenlark::binding {

struct Param {
    const char* name;
    // Python source text of the default (e.g. "1.0", "None", "\"butt\""), or null for a required parameter.
    const char* default_text = nullptr;
};

struct Signature {
    const char* name;        // function or method name
    std::vector<Param> params;
    const char* owner = nullptr;  // class name for methods ("Scene"), null for functions

    Signature(const char* n, std::initializer_list<Param> p, const char* owner_class = nullptr)
        : name(n), params(p), owner(owner_class) {}

    // "Scene.add_path()" or "histogram()": the callable as named in binding errors.
    std::string callable_name() const;
    // "name($self, a, b=1.0)" for methods, "name(a, b=1.0)" for functions.
    std::string text_signature() const;
    std::size_t required_count() const;
};

// Docstring whose first lines give the text signature: "<signature>\n--\n\n<prose>".
std::string make_docstring(const std::string& signature, const char* prose);

}  // namespace quenlark::binding
