// Converters from Python objects to native values, one specialisation per argument kind.
// Each `convert` returns the value or sets a Python error and throws PyErrorSet; the argument-name prefix
// is added by Args::get.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/number_array.h"
#include "core/scene.h"
#include "module/binding/errors.h"

namespace quenlark::binding {

template <class T>
struct Converter;

// A float argument stored as f32 (the f64 value rounded to single precision).
struct F32 {
    float value = 0.0f;
    operator float() const { return value; }
};

// A byte list argument: bytes or bytearray (copied) or a sequence of integers 0-255. The bytes are an image's
// buffer type, so that image pixels are kept without another copy.
struct ByteList {
    quenlark_core::ByteBuffer bytes;
};

// Uninitialised storage for n doubles. Large blocks are aligned to 2 MiB and marked for transparent huge
// pages, so that first-touch page faults do not dominate the one-step copy of a big array.
struct F64Free {
    void operator()(double* p) const noexcept;
};
std::unique_ptr<double[], F64Free> allocate_f64(std::size_t n);

// A numeric array argument, owned by the call. A C-contiguous float64 buffer is taken in one copy; a
// one-dimensional buffer of other numbers whose items read as its buffer does (see convert.cpp) is
// converted in one pass into the values its items give; anything else is read as a sequence of floats.
class F64Data {
public:
    F64Data() = default;
    explicit F64Data(std::size_t n) : data_(allocate_f64(n)), size_(n) {}
    std::span<const double> values() const { return {data_.get(), size_}; }
    std::span<double> mutable_values() { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    double operator[](std::size_t i) const { return data_[i]; }
    // Tells whether the last conversion read a buffer rather than a sequence (for tests of the fast path).
    bool from_buffer = false;

private:
    std::unique_ptr<double[], F64Free> data_;
    std::size_t size_ = 0;
};

// A buffer export, released when the holder is destroyed.
struct HeldBuffer {
    Py_buffer view;
    bool held = false;
    // Asks o for its buffer (strides and format, read-only); an object that offers none leaves no error
    // pending.
    bool acquire(PyObject* o);
    HeldBuffer() = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    ~HeldBuffer();
};

// A numeric array argument read where it lies: the caller's buffer, kept exported (so it can be neither
// resized nor freed) until the view is dropped, when it reads as F64Data would read it; otherwise the
// values of the F64Data conversion. Borrowing is only safe while no Python code runs, so a view must be
// used before anything that may run Python code (further conversions, result objects) or `own` it first.
class F64View {
public:
    const quenlark::NumberArray& numbers() const { return numbers_; }
    // Copies a borrowed buffer's values and releases the buffer.
    void own();

    // The view of o; earlier views of the same call take copies of their values before any conversion
    // that may run Python code (which could change or free their buffers).
    static F64View of(PyObject* o, std::initializer_list<F64View*> earlier);

private:
    std::unique_ptr<HeldBuffer> buffer_;
    F64Data owned_;
    quenlark::NumberArray numbers_;
};

// "a str cannot be taken as a list" refusal, raised before any item is looked at.
[[noreturn]] void throw_string_refusal();

template <>
struct Converter<double> {
    static double convert(PyObject* o);
};
template <>
struct Converter<F32> {
    static F32 convert(PyObject* o) { return F32{static_cast<float>(Converter<double>::convert(o))}; }
};
template <>
struct Converter<std::uint8_t> {
    static std::uint8_t convert(PyObject* o);
};
template <>
struct Converter<std::uint16_t> {
    static std::uint16_t convert(PyObject* o);
};
template <>
struct Converter<std::uint32_t> {
    static std::uint32_t convert(PyObject* o);
};
template <>
struct Converter<bool> {
    static bool convert(PyObject* o);
};
template <>
struct Converter<std::string> {
    static std::string convert(PyObject* o);
};
template <>
struct Converter<quenlark_core::Color> {
    static quenlark_core::Color convert(PyObject* o);
};
template <>
struct Converter<ByteList> {
    static ByteList convert(PyObject* o);
};
template <>
struct Converter<F64Data> {
    static F64Data convert(PyObject* o);
};

// Checks that o is a tuple of exactly n elements (not-an-instance TypeError or the length ValueError).
void check_tuple(PyObject* o, std::size_t n);

// A tuple of exactly N floats.
template <std::size_t N>
struct Converter<std::array<double, N>> {
    static std::array<double, N> convert(PyObject* o) {
        check_tuple(o, N);
        std::array<double, N> out{};
        for (std::size_t i = 0; i < N; ++i) out[i] = Converter<double>::convert(PyTuple_GET_ITEM(o, i));
        return out;
    }
};

// Calls f(item) for each item of a sequence argument (strings refused, non-sequences refused),
// reserving room for `reserve(n)` first from the sequence's length when it can be had.
void for_each_sequence_item(PyObject* o, void (*reserve)(void*, std::size_t), void* ctx,
                            void (*each)(void*, PyObject*));

// A list of T: any sequence but a string, iterated in order.
template <class T>
struct Converter<std::vector<T>> {
    static std::vector<T> convert(PyObject* o) {
        std::vector<T> out;
        for_each_sequence_item(
            o, [](void* c, std::size_t n) { static_cast<std::vector<T>*>(c)->reserve(n); }, &out,
            [](void* c, PyObject* item) { static_cast<std::vector<T>*>(c)->push_back(Converter<T>::convert(item)); });
        return out;
    }
};

}  // namespace quenlark::binding
