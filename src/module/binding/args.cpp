/*
 * Binds Python call arguments to a Signature's parameter slots, and reports binding failures in
 * CPython's wording. Both binders fill one borrowed pointer per parameter: positional arguments in
 * order, then keywords by name, then a check that each parameter without a default got a value.
 * Nothing is converted here. rethrow_naming_argument runs later, inside the catch of a failed
 * conversion, and rewrites the error so that it names the argument.
 */
#include "module/binding/args.h"

#include <cstring>
#include <string>

#include "module/binding/pyref.h"

namespace quenlark::binding {

namespace {

// 'a'; 'a' and 'b'; 'a', 'b', and 'c' — CPython's list of parameter names.
std::string quoted_list(const std::vector<const char*>& names) {
    std::string s;
    const std::size_t n = names.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0) {
            // The comma appears only with three or more names. Two names give 'a' and 'b'; three
            // give 'a', 'b', and 'c'.
            if (n > 2) s += ',';
            s += (i == n - 1) ? " and " : " ";
        }
        s += '\'';
        s += names[i];
        s += '\'';
    }
    return s;
}

[[noreturn]] void too_many_positional(const Signature& sig, std::size_t given) {
    const std::size_t max = sig.params.size();
    const std::size_t min = sig.required_count();
    std::string m = sig.callable_name();
    // When the required count and the parameter count differ, the range form is used. For example,
    // min 2, max 3 and 4 given yield "takes from 2 to 3 positional arguments but 4 were given".
    if (min != max)
        m += " takes from " + std::to_string(min) + " to " + std::to_string(max);
    else
        m += " takes " + std::to_string(max);
    m += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
    throw_type_error(m);
}

// Places a keyword argument; refuses unknown names and parameters already filled.
void place_keyword(const Signature& sig, std::vector<PyObject*>& values, PyObject* key, PyObject* value) {
    if (!PyUnicode_Check(key)) throw_type_error(sig.callable_name() + " keywords must be strings");
    Py_ssize_t len = 0;
    const char* name = PyUnicode_AsUTF8AndSize(key, &len);
    if (!name) {
        // Any other encoding failure stays pending and propagates unchanged.
        if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw PyErrorSet{};
        // A name that cannot be encoded (a lone surrogate) names no parameter either.
        PyErr_Clear();
        // %U formats the key object itself, so the message can show a name that has no UTF-8 form.
        PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", sig.callable_name().c_str(), key);
        throw PyErrorSet{};
    }
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
        const char* p = sig.params[i].name;
        // Comparing lengths first keeps a prefix of a parameter name, or a key with an embedded
        // NUL, from matching.
        if (std::strlen(p) == static_cast<std::size_t>(len) && std::memcmp(p, name, len) == 0) {
            // A slot already filled, by position or by an earlier keyword, is a repeated argument.
            if (values[i])
                throw_type_error(sig.callable_name() + " got multiple values for argument '" + std::string(name, len) +
                                 "'");
            values[i] = value;
            return;
        }
    }
    throw_type_error(sig.callable_name() + " got an unexpected keyword argument '" + std::string(name, len) + "'");
}

void check_missing(const Signature& sig, const std::vector<PyObject*>& values) {
    std::vector<const char*> missing;
    for (std::size_t i = 0; i < sig.params.size(); ++i)
        if (!values[i] && !sig.params[i].default_text) missing.push_back(sig.params[i].name);
    if (missing.empty()) return;
    throw_type_error(sig.callable_name() + " missing " + std::to_string(missing.size()) + " required positional argument" +
                     (missing.size() == 1 ? "" : "s") + ": " + quoted_list(missing));
}

}  // namespace

Args Args::bind_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    Args a;
    a.sig_ = &sig;
    a.values_.assign(sig.params.size(), nullptr);
    // PyVectorcall_NARGS masks off the flag bit that vectorcall callers may set in nargs.
    const std::size_t npos = static_cast<std::size_t>(PyVectorcall_NARGS(nargs));
    if (npos > sig.params.size()) too_many_positional(sig, npos);
    for (std::size_t i = 0; i < npos; ++i) a.values_[i] = args[i];
    if (kwnames) {
        const Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k)
            place_keyword(sig, a.values_, PyTuple_GET_ITEM(kwnames, k), args[npos + k]);
    }
    check_missing(sig, a.values_);
    return a;
}

Args Args::bind_tuple(const Signature& sig, PyObject* args, PyObject* kwargs) {
    Args a;
    a.sig_ = &sig;
    a.values_.assign(sig.params.size(), nullptr);
    // A null args tuple counts as no positional arguments.
    const std::size_t npos = args ? static_cast<std::size_t>(PyTuple_GET_SIZE(args)) : 0;
    if (npos > sig.params.size()) too_many_positional(sig, npos);
    for (std::size_t i = 0; i < npos; ++i) a.values_[i] = PyTuple_GET_ITEM(args, i);
    if (kwargs) {
        Py_ssize_t pos = 0;
        PyObject* key;
        PyObject* value;
        while (PyDict_Next(kwargs, &pos, &key, &value)) place_keyword(sig, a.values_, key, value);
    }
    check_missing(sig, a.values_);
    return a;
}

namespace {

// Replaces the pending exception by a new one of type `type` whose message is "argument '<name>': " and
// the message of the replaced one; the replaced one becomes its cause.
void raise_naming_argument(PyObject* type, const char* name) {
    // This takes the pending exception and leaves none set. On each early return below, the error
    // of the step that failed is the one left pending instead.
    PyRef exc = PyRef::steal(PyErr_GetRaisedException());
    PyRef str = PyRef::steal(PyObject_Str(exc.get()));
    if (!str) return;  // str() failed: that error stands
    const char* utf8 = PyUnicode_AsUTF8(str.get());
    if (!utf8) return;
    const std::string m = std::string("argument '") + name + "': " + utf8;
    PyRef fresh = PyRef::steal(PyObject_CallFunction(type, "s", m.c_str()));
    if (!fresh) return;
    // The cause takes over the old exception's reference, so exc must release it.
    PyException_SetCause(fresh.get(), exc.release());
    PyErr_SetRaisedException(fresh.release());
}

constexpr const char* kConversionOutOfMemory = "out of memory while converting the value";

}  // namespace

void rethrow_naming_argument(const char* name) {
    try {
        // A bare throw rethrows the exception being handled, so this must run inside a catch
        // block; its type picks the branch.
        throw;
    } catch (const UnencodableString&) {
        raise_naming_argument(PyExc_ValueError, name);
        throw PyErrorSet{};
    } catch (const PyErrorSet&) {
        // Only a TypeError gets the argument prefix; other pending Python errors pass unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError)) raise_naming_argument(PyExc_TypeError, name);
        throw;
    } catch (const quenlark::MemoryError& e) {
        // Exhausting memory while copying an argument aborts the call with the internal error; the message
        // says which argument and how much.
        throw quenlark::InternalError(std::string("argument '") + name + "': " + e.what());
    } catch (const std::bad_alloc&) {
        // A std::bad_alloc carries no size, so a fixed message stands in its place.
        throw quenlark::InternalError(std::string("argument '") + name + "': " + kConversionOutOfMemory);
    }
}

}  // namespace quenlark::binding
