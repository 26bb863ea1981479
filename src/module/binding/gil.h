// Releases the interpreter lock for the lifetime of the guard. No Python object may be touched while it is
// released; exceptions thrown inside reach `guarded` after the lock is taken back.
#pragma once

#include <Python.h>

namespace quenlark::binding {

class ReleaseGil {
public:
    ReleaseGil() : state_(PyEval_SaveThread()) {}
    ~ReleaseGil() { PyEval_RestoreThread(state_); }
    ReleaseGil(const ReleaseGil&) = delete;
    ReleaseGil& operator=(const ReleaseGil&) = delete;

private:
    PyThreadState* state_;
};

// Runs f with the interpreter lock released and returns its result.
template <class F>
auto without_gil(F&& f) {
    ReleaseGil guard;
    return f();
}

}  // namespace quenlark::binding
