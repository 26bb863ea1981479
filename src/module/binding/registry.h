// Registration of module functions, Scene methods and classes. Each entry-point file registers its own
// records at load time; module start-up adds them in the module's fixed order, skipping any not built.
#pragma once

#include <Python.h>

#include <string>
#include <vector>

#include "module/binding/signature.h"

namespace quenlark::binding {

struct Registration {};

// A function or method taking arguments (fast call with keywords).
Registration register_function(const Signature& sig, PyCFunctionFastWithKeywords fn, const char* prose);
Registration register_method(const Signature& sig, PyCFunctionFastWithKeywords fn, const char* prose);
// A function or method taking no arguments.
Registration register_noargs_function(const char* name, PyCFunction fn, const char* prose);
Registration register_noargs_method(const char* name, const char* owner, PyCFunction fn, const char* prose);
// A class: `create` builds (once per process) and returns a new reference to the type object.
Registration register_class(const char* name, PyObject* (*create)());

struct Record {
    std::string name;
    void* fn = nullptr;
    int flags = 0;
    std::string doc;  // text signature, "--", prose
};

// Registered records in the given order; names not registered are left out.
std::vector<const Record*> functions_in_order(const std::vector<const char*>& order);
std::vector<const Record*> methods_in_order(const std::vector<const char*>& order);
PyObject* (*class_factory(const char* name))();

}  // namespace quenlark::binding
