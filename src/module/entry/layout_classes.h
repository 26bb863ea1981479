// Python objects wrapping the layout solver's results.
#pragma once

#include <Python.h>

#include "layout/solve.h"

namespace quenlark::entry {

// A new Layout object owning `layout` (new reference; throws PyErrorSet when it cannot be made).
PyObject* new_layout_object(quenlark_layout::solve::Layout layout);

}  // namespace quenlark::entry
