// The threads the worker pool starts, counted: this executable wraps pthread_create, so it runs apart from the
// other tests.
#include "common/worker_pool.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <fstream>

namespace {

std::atomic<int> threads_created = 0;

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) noexcept {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    const int result = real(thread, attr, start, arg);
    if (result == 0) ++threads_created;
    return result;
}

using namespace quenlark;

TEST(WorkerPoolThreadStarts, ThreadsThatLeaveForWantOfAnArenaAreNotStartedAgainOnEveryStep) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space";
#endif
    // Room for every thread stack (4 MB) but for only a few of the 64 MB reservations of new malloc arenas: the
    // threads started after those leave at once. Each such start made every later step wait for a thread to be
    // created, come up and end; 300 steps made 300 of them.
    setenv(kNumThreadsEnv, "8", 1);
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    const rlimit tight{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (250LL << 20)), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int under_limit = worker_count();
    ASSERT_LT(under_limit, 8);
    const int before = threads_created;
    std::atomic<int> pieces = 0;
    for (int step = 0; step < 300; ++step)
        parallel_for(16, 1, [&](std::size_t, std::size_t) { ++pieces; });
    EXPECT_EQ(pieces, 300 * 16);
    // One more start a second at most (the steps take far less than ten).
    EXPECT_LE(threads_created - before, 10);
    EXPECT_EQ(worker_count(), under_limit);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
}

