/*
 * Tests check_alloc, which accepts byte counts up to 4e9 and throws MemoryError for larger ones
 * with a message naming the caller and the request in GB to one decimal. It also tests
 * GuardedOutput, which refuses the same sizes when constructed, returns what its allocate callback
 * returns, turns std::bad_alloc into a MemoryError and lets other exceptions through.
 */
#include "numerics/alloc_guard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

#include "common/errors.h"

using quenlark::numerics::check_alloc;

// The limit is inclusive: 4e9 passes, while the next representable double and infinity throw.
TEST(AllocGuard, ExactlyTheLimitPassesAndTheNextDoubleIsRefused) {
    EXPECT_NO_THROW(check_alloc("hist2d", "x", 4e9));
    EXPECT_NO_THROW(check_alloc("hist2d", "x", 0.0));
    EXPECT_THROW(check_alloc("hist2d", "x", std::nextafter(4e9, 5e9)), quenlark::MemoryError);
    EXPECT_THROW(check_alloc("hist2d", "x", INFINITY), quenlark::MemoryError);
}

TEST(AllocGuard, MessageNamesTheRequestAndRoundsToOneDecimal) {
    const auto message = [](double bytes) {
        try {
            check_alloc("contourf_image", "40001 x 30001 px", bytes);
        } catch (const quenlark::MemoryError& e) {
            return std::string(e.what());
        }
        return std::string("accepted");
    };
    // 40001 × 30001 × 4 = 4,800,280,004 bytes, shown as 4.8 GB with a GB of 1e9 bytes.
    EXPECT_EQ(message(40001.0 * 30001.0 * 4.0),
              "contourf_image would allocate 40001 x 30001 px (4.8 GB, limit 4 GB); reduce the resolution or the "
              "bin count");
    // Exact ties at one decimal go to the even digit; anything above a tie rounds up.
    EXPECT_NE(message(4.25e9).find("(4.2 GB"), std::string::npos);
    EXPECT_NE(message(4.75e9).find("(4.8 GB"), std::string::npos);
    EXPECT_NE(message(4.2500001e9).find("(4.3 GB"), std::string::npos);
    // 4e9 + 1 byte is still refused, yet rounds to 4.0 in the message.
    EXPECT_NE(message(4e9 + 1.0).find("(4.0 GB"), std::string::npos);
}

TEST(GuardedOutput, RefusesLikeTheGuardAndDescribesMemoryTheHostCannotGive) {
    using quenlark::numerics::GuardedOutput;
    // 7.2e9 is over the limit, so the constructor throws before any allocation.
    EXPECT_THROW(GuardedOutput("hist2d", "30000 x 30000 bins", 7.2e9), quenlark::MemoryError);

    const GuardedOutput output("hist2d", "20000 x 20000 bins", 3.2e9);
    EXPECT_EQ(output.allocate([] { return 7; }), 7);
    try {
        output.allocate([]() -> int { throw std::bad_alloc(); });
        FAIL() << "no exception";
    } catch (const quenlark::MemoryError& e) {
        EXPECT_STREQ(e.what(), "hist2d could not allocate 20000 x 20000 bins (3.2 GB): out of memory");
    }
    // Other failures are not memory failures: they pass unchanged.
    EXPECT_THROW(output.allocate([]() -> int { throw quenlark::ValueError("bad"); }), quenlark::ValueError);
}
