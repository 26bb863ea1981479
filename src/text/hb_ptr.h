// Owning pointers to HarfBuzz objects, each released by its own destroy function.
#pragma once

#include <hb.h>

#include <memory>

namespace quenlark_text {

struct HbDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
    void operator()(hb_set_t* s) const { hb_set_destroy(s); }
};

template <class T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

}  // namespace quenlark_text
