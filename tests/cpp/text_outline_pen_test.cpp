#include "text/outline_pen.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <stdexcept>

namespace {

const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Counts the outline calls it gets and throws at the `throw_at`-th (never when negative).
struct CountingPen {
    int calls = 0;
    int throw_at = -1;

    void step() {
        if (calls++ == throw_at) throw std::runtime_error("pen failed");
    }
    void move_to(float, float) { step(); }
    void line_to(float, float) { step(); }
    void quad_to(float, float, float, float) { step(); }
    void cubic_to(float, float, float, float, float, float) { step(); }
    void close() { step(); }
};

struct Font {
    hb_blob_t* blob = hb_blob_create_from_file(kDejaVu);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    ~Font() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    hb_codepoint_t glyph(hb_codepoint_t c) const {
        hb_codepoint_t g = 0;
        hb_font_get_nominal_glyph(font, c, &g);
        return g;
    }
};

}  // namespace

TEST(OutlinePen, DrawsEveryStepOfTheOutline) {
    const Font f;
    CountingPen pen;
    quenlark_text::draw_glyph(f.font, f.glyph('B'), pen);
    EXPECT_GT(pen.calls, 10);
}

// A pen's exception comes out of draw_glyph after HarfBuzz has returned, not through HarfBuzz's own frames
// (built without exceptions, they would be left without their cleanup); the pen gets no call after it threw.
TEST(OutlinePen, APensExceptionComesOutOfDrawGlyph) {
    const Font f;
    CountingPen whole;
    quenlark_text::draw_glyph(f.font, f.glyph('B'), whole);
    for (int at : {0, 3, whole.calls - 1}) {
        CountingPen pen;
        pen.throw_at = at;
        EXPECT_THROW(quenlark_text::draw_glyph(f.font, f.glyph('B'), pen), std::runtime_error) << at;
        EXPECT_EQ(pen.calls, at + 1) << at;
    }
    // The font draws again as before.
    CountingPen again;
    quenlark_text::draw_glyph(f.font, f.glyph('B'), again);
    EXPECT_EQ(again.calls, whole.calls);
}
