#include "module/binding/convert.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "common/format_number.h"
#include "common/numeric.h"
#include "module/binding/pyref.h"

namespace quenlark::binding {

void F64Free::operator()(double* p) const noexcept { std::free(p); }

// "cannot allocate 300000000 float64 values (2.4 GB)"; the argument binder adds the argument's name.
[[noreturn]] static void throw_f64_alloc_failure(std::size_t n) {
    throw quenlark::MemoryError("cannot allocate " + std::to_string(n) + " float64 values (" +
                                quenlark::format_fixed(static_cast<double>(n) * 8.0 / 1e9, 1) + " GB)");
}

std::unique_ptr<double[], F64Free> allocate_f64(std::size_t n) {
    if (n == 0) return nullptr;
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const auto bytes = quenlark::checked_mul(n, sizeof(double));
    if (!bytes || *bytes > (std::size_t{1} << 62)) throw_f64_alloc_failure(n);
    void* p = nullptr;
    if (*bytes >= 2 * kHugePage) {
        const std::size_t rounded = (*bytes + kHugePage - 1) / kHugePage * kHugePage;
        p = std::aligned_alloc(kHugePage, rounded);
        if (p) madvise(p, rounded, MADV_HUGEPAGE);  // advice only: failure changes nothing
    } else {
        p = std::malloc(*bytes);
    }
    if (!p) throw_f64_alloc_failure(n);
    return std::unique_ptr<double[], F64Free>(static_cast<double*>(p));
}

void throw_string_refusal() { throw_type_error("a str cannot be taken as a list"); }

double Converter<double>::convert(PyObject* o) {
    if (PyFloat_CheckExact(o)) return PyFloat_AS_DOUBLE(o);
    const double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) throw PyErrorSet{};
    return v;
}

// Integer conversion as CPython's long conversion does it, then a range check of our own.
static long as_long(PyObject* o) {
    const long v = PyLong_AsLong(o);
    if (v == -1 && PyErr_Occurred()) throw PyErrorSet{};
    return v;
}

template <class U>
static U as_unsigned(PyObject* o) {
    const long v = as_long(o);
    if (v < 0 || static_cast<unsigned long>(v) > static_cast<unsigned long>(std::numeric_limits<U>::max()))
        throw_overflow_error("out of range integral type conversion attempted");
    return static_cast<U>(v);
}

std::uint8_t Converter<std::uint8_t>::convert(PyObject* o) { return as_unsigned<std::uint8_t>(o); }
std::uint16_t Converter<std::uint16_t>::convert(PyObject* o) { return as_unsigned<std::uint16_t>(o); }
std::uint32_t Converter<std::uint32_t>::convert(PyObject* o) { return as_unsigned<std::uint32_t>(o); }

// NumPy's boolean scalar is accepted beside True and False; an int is not.
static bool is_numpy_bool(PyObject* o) {
    PyTypeObject* t = Py_TYPE(o);
    const char* name = t->tp_name;  // "numpy.bool" (NumPy 2) or "numpy.bool_" (NumPy 1)
    return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

bool Converter<bool>::convert(PyObject* o) {
    if (o == Py_True) return true;
    if (o == Py_False) return false;
    if (is_numpy_bool(o)) {
        const int v = PyObject_IsTrue(o);
        if (v < 0) throw PyErrorSet{};
        return v != 0;
    }
    throw_not_an_instance(o, "bool");
}

std::string Converter<std::string>::convert(PyObject* o) {
    if (!PyUnicode_Check(o)) throw_not_an_instance(o, "str");
    Py_ssize_t len = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(o, &len);
    if (!utf8) {
        if (PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw UnencodableString{};
        throw PyErrorSet{};
    }
    return std::string(utf8, static_cast<std::size_t>(len));
}

void check_tuple(PyObject* o, std::size_t n) {
    if (!PyTuple_Check(o)) throw_not_an_instance(o, "tuple");
    const std::size_t len = static_cast<std::size_t>(PyTuple_GET_SIZE(o));
    if (len != n)
        throw_value_error("expected tuple of length " + std::to_string(n) + ", but got tuple of length " +
                          std::to_string(len));
}

quenlark_core::Color Converter<quenlark_core::Color>::convert(PyObject* o) {
    check_tuple(o, 4);
    quenlark_core::Color c;
    c.r = Converter<std::uint8_t>::convert(PyTuple_GET_ITEM(o, 0));
    c.g = Converter<std::uint8_t>::convert(PyTuple_GET_ITEM(o, 1));
    c.b = Converter<std::uint8_t>::convert(PyTuple_GET_ITEM(o, 2));
    c.a = Converter<std::uint8_t>::convert(PyTuple_GET_ITEM(o, 3));
    return c;
}

void for_each_sequence_item(PyObject* o, void (*reserve)(void*, std::size_t), void* ctx,
                            void (*each)(void*, PyObject*)) {
    if (PyUnicode_Check(o)) throw_string_refusal();
    if (!PySequence_Check(o)) throw_not_an_instance(o, "Sequence");
    const Py_ssize_t n = PySequence_Size(o);
    if (n < 0) {
        PyErr_Clear();  // the length only reserves room
    } else {
        // A lying __len__ must not reserve unbounded memory; growth past this is incremental.
        reserve(ctx, std::min<std::size_t>(static_cast<std::size_t>(n), std::size_t{1} << 24));
    }
    PyRef it = PyRef::steal(check(PyObject_GetIter(o)));
    while (PyObject* raw = PyIter_Next(it.get())) {
        PyRef item = PyRef::steal(raw);
        each(ctx, item.get());
    }
    throw_if_py_error();
}

ByteList Converter<ByteList>::convert(PyObject* o) {
    ByteList out;
    if (PyBytes_Check(o)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(o));
        out.bytes.assign(p, p + PyBytes_GET_SIZE(o));
        return out;
    }
    if (PyByteArray_Check(o)) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(o));
        out.bytes.assign(p, p + PyByteArray_GET_SIZE(o));
        return out;
    }
    out.bytes = Converter<std::vector<std::uint8_t>>::convert(o);
    return out;
}

// Format "d", or "d" behind "@", "=" or the host's own byte-order character.
static bool is_host_f64_format(const char* f) {
    if (!f) return false;
    if (std::strcmp(f, "d") == 0) return true;
    if (std::strlen(f) != 2 || f[1] != 'd') return false;
    const char order = f[0];
    if (order == '@' || order == '=') return true;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return order == '<';
#else
    return order == '>' || order == '!';
#endif
}

// The one-copy path; returns false (with no error pending) when the object offers no usable buffer.
static bool try_buffer(PyObject* o, F64Data& out) {
    Py_buffer view;
    if (PyObject_GetBuffer(o, &view, PyBUF_FULL_RO) != 0) {
        PyErr_Clear();
        return false;
    }
    struct Release {
        Py_buffer* v;
        ~Release() { PyBuffer_Release(v); }
    } release{&view};
    const bool usable = view.shape && view.strides && view.itemsize == 8 && is_host_f64_format(view.format) &&
                        reinterpret_cast<std::uintptr_t>(view.buf) % 8 == 0 && view.ndim == 1 &&
                        PyBuffer_IsContiguous(&view, 'C');
    if (!usable) return false;
    F64Data data(static_cast<std::size_t>(view.len) / 8);
    if (data.size() && PyBuffer_ToContiguous(data.mutable_values().data(), &view, view.len, 'C') != 0)
        throw PyErrorSet{};
    data.from_buffer = true;
    out = std::move(data);
    return true;
}

F64Data Converter<F64Data>::convert(PyObject* o) {
    F64Data out;
    if (try_buffer(o, out)) return out;
    std::vector<double> values = Converter<std::vector<double>>::convert(o);
    F64Data data(values.size());
    std::copy(values.begin(), values.end(), data.mutable_values().begin());
    return data;
}

}  // namespace quenlark::binding
