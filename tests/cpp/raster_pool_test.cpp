#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quenlark;

TEST(WorkerPool, EnvironmentFixesTheCount) {
    EXPECT_EQ(choose_worker_count("3"), 3);
    const int fallback = choose_worker_count(std::nullopt);
    EXPECT_GE(fallback, 1);
    EXPECT_LE(fallback, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    for (const char* bad : {"0", "-2", "two", "3x", ""}) EXPECT_EQ(choose_worker_count(bad), fallback) << bad;
}

TEST(WorkerPool, EveryIndexOnceAlsoWhenNested) {
    std::vector<std::atomic<int>> hits(40 * 30);
    parallel_for(40, 1, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            parallel_for(30, 4, [&](std::size_t b2, std::size_t e2) {
                for (std::size_t j = b2; j < e2; ++j) hits[i * 30 + j]++;
            });
    });
    for (auto& h : hits) EXPECT_EQ(h.load(), 1);
}

TEST(WorkerPool, SinglePieceRunsOnTheCaller) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran;
    parallel_for(5, 8, [&](std::size_t, std::size_t) { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, caller);
}

TEST(WorkerPool, ExceptionsReachTheCaller) {
    EXPECT_THROW(parallel_for(100, 1, [](std::size_t b, std::size_t) {
                     if (b == 57) throw std::runtime_error("piece failed");
                 }),
                 std::runtime_error);
}
