// giflib error codes as the messages of a failed GIF write.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>

#include "render_raster/gif.h"

using namespace quenlark::raster;

TEST(GifErrorText, KnownCodesUseGiflibsTextAndOthersTheirNumber) {
    EXPECT_EQ(gif_error_text(E_GIF_ERR_WRITE_FAILED), std::string(GifErrorString(E_GIF_ERR_WRITE_FAILED)));
    EXPECT_EQ(gif_error_text(0), "unknown GIF encoder error 0");
    EXPECT_EQ(gif_error_text(9999), "unknown GIF encoder error 9999");
}
