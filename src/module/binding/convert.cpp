#include "module/binding/convert.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cstring>
#include <optional>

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

namespace {

// Exporters whose items, read one by one as a sequence, give exactly the numbers of their buffer, so that
// reading the buffer is a pure speed-up: NumPy arrays (the class itself: subclasses such as masked arrays
// read their items otherwise), array.array, memoryview, bytes and bytearray (exact types: subclasses may
// override item access). memoryview and array.array read items only in the host's native format; a NumPy
// array reads any byte order.
enum class ItemReading { Unknown, NativeFormats, AnyFormat };

// A type whose objects are read in place, recorded the first time an object of it is seen and compared by
// pointer from then on. Only a type made in C is taken: a class written in Python is a heap type made by no
// extension module, whatever name it gives itself, and its buffer would run Python code. Nothing is imported
// and no module is looked up; the interpreter lock guards the record, and the recorded type is held for good.
class KnownType {
public:
    KnownType(const char* name, bool (*made_in_c)(PyTypeObject*)) : name_(name), made_in_c_(made_in_c) {}

    bool is_type_of(PyObject* o) {
        PyTypeObject* t = Py_TYPE(o);
        if (type_) return t == type_;
        if (std::strcmp(t->tp_name, name_) != 0 || !made_in_c_(t)) return false;
        Py_INCREF(t);
        type_ = t;
        return true;
    }

private:
    const char* name_;
    bool (*made_in_c_)(PyTypeObject*);
    PyTypeObject* type_ = nullptr;
};

// NumPy's array type is a static type.
bool is_static_type(PyTypeObject* t) { return !PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE); }

// The array module makes its type from a spec, as a heap type tied to the module.
bool is_type_of_array_module(PyTypeObject* t) {
    if (!PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE)) return false;
    PyObject* module = PyType_GetModule(t);  // borrowed; an error for a type no extension module made
    if (!module) {
        PyErr_Clear();
        return false;
    }
    const PyModuleDef* def = PyModule_GetDef(module);
    return def && def->m_name && std::strcmp(def->m_name, "array") == 0;
}

ItemReading item_reading(PyObject* o) {
    static KnownType numpy_array("numpy.ndarray", is_static_type);
    static KnownType array_array("array.array", is_type_of_array_module);
    if (PyMemoryView_Check(o) || PyBytes_CheckExact(o) || PyByteArray_CheckExact(o)) return ItemReading::NativeFormats;
    if (numpy_array.is_type_of(o)) return ItemReading::AnyFormat;
    if (array_array.is_type_of(o)) return ItemReading::NativeFormats;
    return ItemReading::Unknown;
}

// Format "d", or "d" behind "@", "=" or the host's own byte-order character.
bool is_host_f64_format(const char* f) {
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

// The one-copy buffer: one dimension, C-contiguous, 8-byte aligned host-order float64, from any exporter.
bool is_one_copy_buffer(const Py_buffer& view) {
    return view.shape && view.strides && view.itemsize == 8 && is_host_f64_format(view.format) &&
           reinterpret_cast<std::uintptr_t>(view.buf) % 8 == 0 && view.ndim == 1 &&
           PyBuffer_IsContiguous(&view, 'C');
}

// The buffer's elements as numbers, when an exporter that reads its items as its buffer (`reading`) offers
// one dimension of numbers in a format it iterates. Half-precision NaNs are left to the sequence reading:
// NumPy keeps their payload and memoryview does not.
std::optional<quenlark::NumberArray> numbers_of(const Py_buffer& view, ItemReading reading) {
    if (reading == ItemReading::Unknown || view.ndim != 1 || !view.shape || !view.strides || view.suboffsets ||
        !view.format || view.itemsize <= 0)
        return std::nullopt;
    const auto format = quenlark::parse_number_format(view.format, static_cast<std::size_t>(view.itemsize));
    if (!format || (reading == ItemReading::NativeFormats && !format->native)) return std::nullopt;
    const quenlark::NumberArray numbers{static_cast<const std::byte*>(view.buf), static_cast<std::size_t>(view.shape[0]),
                                        view.strides[0], *format};
    if (format->kind == quenlark::NumberKind::Float && format->size == 2 && numbers.has_nan()) return std::nullopt;
    return numbers;
}

// What F64Data reads from a buffer: the one-copy buffer of any exporter, or the numbers of a known one.
std::optional<quenlark::NumberArray> f64_numbers_of(const Py_buffer& view, ItemReading reading) {
    if (is_one_copy_buffer(view))
        return quenlark::NumberArray{static_cast<const std::byte*>(view.buf), static_cast<std::size_t>(view.len) / 8,
                                     8, {}};
    return numbers_of(view, reading);
}

F64Data copy_of(const quenlark::NumberArray& numbers) {
    F64Data data(numbers.size);
    numbers.convert(0, numbers.size, data.mutable_values().data());
    data.from_buffer = true;
    return data;
}

// The buffer of a 1-D array of unsigned bytes from an exporter that reads its items as its buffer.
bool read_byte_buffer(PyObject* o, quenlark_core::ByteBuffer& out) {
    const ItemReading reading = item_reading(o);
    if (reading == ItemReading::Unknown) return false;
    HeldBuffer held;
    if (!held.acquire(o)) return false;
    const auto numbers = numbers_of(held.view, reading);
    if (!numbers || numbers->format.kind != quenlark::NumberKind::Unsigned || numbers->format.size != 1) return false;
    const auto* first = reinterpret_cast<const std::uint8_t*>(numbers->first);
    if (numbers->stride == 1) {
        out.assign(first, first + numbers->size);
    } else {
        out.resize(numbers->size);
        for (std::size_t i = 0; i < numbers->size; ++i) out[i] = first[static_cast<std::ptrdiff_t>(i) * numbers->stride];
    }
    return true;
}

}  // namespace

bool HeldBuffer::acquire(PyObject* o) {
    held = PyObject_GetBuffer(o, &view, PyBUF_FULL_RO) == 0;
    if (!held) PyErr_Clear();
    return held;
}

HeldBuffer::~HeldBuffer() {
    if (held) PyBuffer_Release(&view);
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
    if (read_byte_buffer(o, out.bytes)) return out;
    const std::vector<std::uint8_t> items = Converter<std::vector<std::uint8_t>>::convert(o);
    out.bytes.assign(items.begin(), items.end());
    return out;
}

F64Data Converter<F64Data>::convert(PyObject* o) {
    {
        HeldBuffer held;
        if (held.acquire(o)) {
            if (const auto numbers = f64_numbers_of(held.view, item_reading(o))) return copy_of(*numbers);
        }
    }
    std::vector<double> values = Converter<std::vector<double>>::convert(o);
    F64Data data(values.size());
    std::copy(values.begin(), values.end(), data.mutable_values().begin());
    return data;
}

void F64View::own() {
    if (!buffer_) return;
    owned_ = copy_of(numbers_);
    numbers_ = quenlark::NumberArray::of(owned_.values());
    buffer_.reset();
}

F64View F64View::of(PyObject* o, std::initializer_list<F64View*> earlier) {
    F64View out;
    // Only the known exporters export without running Python code; their buffers are read in place.
    const ItemReading reading = item_reading(o);
    if (reading != ItemReading::Unknown) {
        auto held = std::make_unique<HeldBuffer>();
        if (held->acquire(o)) {
            if (const auto numbers = f64_numbers_of(held->view, reading)) {
                out.numbers_ = *numbers;
                out.buffer_ = std::move(held);
                return out;
            }
        }
    }
    for (F64View* view : earlier) view->own();
    out.owned_ = Converter<F64Data>::convert(o);
    out.numbers_ = quenlark::NumberArray::of(out.owned_.values());
    return out;
}

}  // namespace quenlark::binding
