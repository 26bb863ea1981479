/*
 * Keeps process-wide tables of module functions, Scene methods and class factories, keyed by name,
 * and hands them back in an order the caller chooses. Registration runs from static initialisers
 * in other files. The tables therefore sit behind a function-local static, which exists before its
 * first use whatever the initialisation order. Each record holds the C function pointer cast to
 * void*, its calling-convention flags and a docstring that opens with the text signature.
 */
#include "module/binding/registry.h"

#include <map>

namespace quenlark::binding {

namespace {

struct Tables {
    std::map<std::string, Record> functions;
    std::map<std::string, Record> methods;
    std::map<std::string, PyObject* (*)()> classes;
};

// Filled by static initialisers of the entry-point files; read-only once the module is imported.
Tables& tables() {
    // The static is built on the first call, so registrations from other translation units never
    // touch a table that has not been constructed.
    static Tables t;
    return t;
}

Record make_record(const std::string& name, void* fn, int flags, const std::string& signature, const char* prose) {
    return Record{name, fn, flags, make_docstring(signature, prose)};
}

// The result follows the order list, not the map's sorted order. Names missing from the table are
// skipped, so an entry point that was not built leaves no gap or null entry.
std::vector<const Record*> in_order(const std::map<std::string, Record>& table, const std::vector<const char*>& order) {
    std::vector<const Record*> out;
    for (const char* name : order) {
        auto it = table.find(name);
        if (it != table.end()) out.push_back(&it->second);
    }
    return out;
}

}  // namespace

Registration register_function(const Signature& sig, PyCFunctionFastWithKeywords fn, const char* prose) {
    // Registering the same name again replaces the earlier record; only the last one is kept.
    tables().functions[sig.name] = make_record(sig.name, reinterpret_cast<void*>(fn),
                                               METH_FASTCALL | METH_KEYWORDS | METH_STATIC, sig.text_signature(), prose);
    return {};
}

Registration register_method(const Signature& sig, PyCFunctionFastWithKeywords fn, const char* prose) {
    tables().methods[sig.name] =
        make_record(sig.name, reinterpret_cast<void*>(fn), METH_FASTCALL | METH_KEYWORDS, sig.text_signature(), prose);
    return {};
}

Registration register_noargs_function(const char* name, PyCFunction fn, const char* prose) {
    tables().functions[name] = make_record(name, reinterpret_cast<void*>(fn), METH_NOARGS | METH_STATIC,
                                           std::string(name) + "()", prose);
    return {};
}

Registration register_noargs_method(const char* name, const char* owner, PyCFunction fn, const char* prose) {
    (void)owner;
    tables().methods[name] =
        make_record(name, reinterpret_cast<void*>(fn), METH_NOARGS, std::string(name) + "($self)", prose);
    return {};
}

Registration register_class(const char* name, PyObject* (*create)()) {
    tables().classes[name] = create;
    return {};
}

std::vector<const Record*> functions_in_order(const std::vector<const char*>& order) {
    return in_order(tables().functions, order);
}

std::vector<const Record*> methods_in_order(const std::vector<const char*>& order) {
    return in_order(tables().methods, order);
}

// Gives null for a class name that was never registered.
PyObject* (*class_factory(const char* name))() {
    auto it = tables().classes.find(name);
    return it == tables().classes.end() ? nullptr : it->second;
}

}  // namespace quenlark::binding
