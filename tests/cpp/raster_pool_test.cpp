#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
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

TEST(WorkerPool, NestedStepsFromSeveralThreadsAtOnce) {
    // Four threads open three-level nests of steps at once, as exports from several Python threads do (frames,
    // bands, rows). In every other round a piece deep in one nest throws: that caller gets its own exception,
    // no index runs twice, and the other callers' steps run whole.
    constexpr std::size_t kOuter = 12, kMiddle = 10, kInner = 16, kRounds = 12;
    auto nest = [&](std::vector<std::atomic<int>>& hits, bool throws, int caller) {
        parallel_for(kOuter, 1, [&](std::size_t b, std::size_t e) {
            for (std::size_t i = b; i < e; ++i)
                parallel_for(kMiddle, 2, [&](std::size_t b2, std::size_t e2) {
                    for (std::size_t j = b2; j < e2; ++j)
                        parallel_for(kInner, 3, [&](std::size_t b3, std::size_t e3) {
                            for (std::size_t k = b3; k < e3; ++k) {
                                if (throws && i == 5 && j == 3 && k == 7) throw std::runtime_error(std::to_string(caller));
                                hits[(i * kMiddle + j) * kInner + k]++;
                            }
                        });
                });
        });
    };
    std::vector<std::string> faults(4);
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            for (std::size_t round = 0; round < kRounds; ++round) {
                std::vector<std::atomic<int>> hits(kOuter * kMiddle * kInner);
                const bool throws = (round + static_cast<std::size_t>(c)) % 2 == 1;
                std::string caught;
                try {
                    nest(hits, throws, c);
                } catch (const std::runtime_error& e) {
                    caught = e.what();
                }
                int total = 0, most = 0;
                for (auto& h : hits) {
                    total += h.load();
                    most = std::max(most, h.load());
                }
                const bool right = throws ? caught == std::to_string(c) && most <= 1 && total < static_cast<int>(hits.size())
                                          : caught.empty() && most == 1 && total == static_cast<int>(hits.size());
                if (!right && faults[c].empty())
                    faults[c] = "round " + std::to_string(round) + ": caught '" + caught + "', " + std::to_string(total) +
                                " indices, most " + std::to_string(most);
            }
        });
    for (auto& t : callers) t.join();
    for (const auto& f : faults) EXPECT_EQ(f, "");
}

namespace {

// Runs one piece per index on `pieces` threads at once: every piece calls `each`, then waits (up to a minute)
// until all have started, and notes its thread. Returns the number of distinct threads, or 0 when the pieces
// never all ran at the same time.
std::size_t threads_running_at_once(std::size_t pieces, const std::function<void()>& each = [] {}) {
    std::mutex m;
    std::condition_variable cv;
    std::size_t arrived = 0;
    bool all = true;
    std::set<std::thread::id> ids;
    parallel_for(pieces, 1, [&](std::size_t, std::size_t) {
        each();
        std::unique_lock lock(m);
        ids.insert(std::this_thread::get_id());
        ++arrived;
        cv.notify_all();
        all = cv.wait_for(lock, std::chrono::minutes(1), [&] { return arrived == pieces; }) && all;
    });
    return all ? ids.size() : 0;
}

// In a fresh process (the pool reads the environment once), with `threads` asked for.
void in_fresh_pool(int threads, const std::function<void(int)>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv(kNumThreadsEnv, std::to_string(threads).c_str(), 1);
            check(threads);
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// Sets the address-space limit to what the process maps now and `room` bytes more; returns the old limit.
rlimit limit_address_space_to_mapped_and(long long room) {
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    const rlimit tight{static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + room), old.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    return old;
}

// The pool's thread count once it has all `n` threads again, after the pool went without some (after a thread
// that left, it tries again a second later), or after ten seconds.
int worker_count_once_whole(int n) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int count = worker_count();
    while (count < n && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        count = worker_count();
    }
    return count;
}

}  // namespace

TEST(WorkerPool, HasTheThreadsAskedForBeyondTheProcessors) {
    const int asked = 3 * static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 1;
    in_fresh_pool(asked, [](int n) {
        EXPECT_EQ(threads_running_at_once(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
        EXPECT_EQ(worker_count(), n);
    });
}

TEST(WorkerPool, AChildForkedWhileStepsRunHasAWholePoolOfItsOwn) {
    // The pool's threads do not follow a fork, and one of them may hold the pool's lock at that moment: a child
    // forked while another thread runs steps must still run steps, on all the threads it asks for.
    std::atomic<bool> stop = false;
    std::thread busy([&] {
        while (!stop) parallel_for(64, 1, [](std::size_t, std::size_t) {});
    });
    int hung = 0, failed = 0;
    for (int n = 0; n < 100 && hung + failed == 0; ++n) {
        const pid_t pid = fork();
        if (pid == 0) {
            alarm(10);
            const int threads = worker_count();
            std::_Exit(threads_running_at_once(static_cast<std::size_t>(threads)) == static_cast<std::size_t>(threads) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
}

TEST(WorkerPool, AChildForkedWhileAnotherThreadMakesThePoolRunsSteps) {
    // The fork comes as another thread uses the pool for the first time, and so makes it: the child must not
    // wait for a making that ends only in the parent.
    for (int round = 0; round < 5 && !::testing::Test::HasFailure(); ++round)
        in_fresh_pool(8, [](int) {
            std::atomic<bool> making = false;
            std::thread first([&] {
                making = true;
                parallel_for(64, 1, [](std::size_t, std::size_t) {});
            });
            while (!making) {
            }
            const pid_t pid = fork();
            if (pid == 0) {
                alarm(10);
                parallel_for(64, 1, [](std::size_t, std::size_t) {});
                std::_Exit(0);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            first.join();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child hung or failed";
        });
}

TEST(WorkerPool, ThreadsTheSystemRefusesAreDoneWithout) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space";
#endif
    // Room for no thread stack (4 MB), and for a few: the pool starts what fits and every piece still runs.
    for (const long long room : {2LL << 20, 24LL << 20})
        in_fresh_pool(64, [room](int n) {
            const rlimit old = limit_address_space_to_mapped_and(room);
            std::vector<std::atomic<int>> hits(1000);
            parallel_for(hits.size(), 3, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e; ++i) hits[i]++;
            });
            const int under_limit = worker_count();
            EXPECT_LT(under_limit, n);
            for (auto& h : hits) EXPECT_EQ(h.load(), 1);
            // With the room back, the pool starts the rest.
            ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
            EXPECT_EQ(worker_count_once_whole(n), n);
            EXPECT_EQ(threads_running_at_once(static_cast<std::size_t>(n)), static_cast<std::size_t>(n));
        });
}

TEST(WorkerPool, ThreadsTheAllocatorServesOnlyBySystemCallsAreDoneWithout) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves address space";
#endif
    in_fresh_pool(8, [](int n) {
        // Room for every thread stack (4 MB) but for only a few of the 64 MB reservations of new malloc arenas
        // (3 or 4 here): a thread that started without one would be served by mmap and munmap for every block.
        // Every thread the pool has allocates a small block from a heap (its usable size is not a whole page),
        // under the limit and after it is lifted.
        const rlimit old = limit_address_space_to_mapped_and(250LL << 20);
        std::atomic<int> served_by_mappings = 0;
        const auto allocate = [&] {
            void* block = std::malloc(1);
            if (!block || malloc_usable_size(block) >= static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 2)
                ++served_by_mappings;
            std::free(block);
        };
        const int under_limit = worker_count();
        EXPECT_LT(under_limit, n);
        EXPECT_EQ(threads_running_at_once(static_cast<std::size_t>(under_limit), allocate),
                  static_cast<std::size_t>(under_limit));
        EXPECT_EQ(served_by_mappings, 0);
        ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
        EXPECT_EQ(worker_count_once_whole(n), n);
        EXPECT_EQ(threads_running_at_once(static_cast<std::size_t>(n), allocate), static_cast<std::size_t>(n));
        EXPECT_EQ(served_by_mappings, 0);
    });
}

namespace {

// A cgroup file system in a temporary directory: `files` maps paths below it to their text.
struct FakeCgroupFs {
    std::filesystem::path root;
    explicit FakeCgroupFs(std::initializer_list<std::pair<const char*, const char*>> files)
        : root(std::filesystem::temp_directory_path() /
               ("quenlark-cgroup-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++))) {
        for (const auto& [path, text] : files) {
            std::filesystem::create_directories((root / path).parent_path());
            std::ofstream(root / path) << text;
        }
    }
    ~FakeCgroupFs() { std::filesystem::remove_all(root); }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

}  // namespace

TEST(WorkerPool, CgroupQuotaOfTheOwnGroupAndItsParents) {
    // v2: the quota sits on the process's own group below the mount point, and a tighter one on a parent.
    const FakeCgroupFs v2({{"cpu.max", "max 100000\n"},
                           {"user.slice/cpu.max", "250000 100000\n"},
                           {"user.slice/app.scope/cpu.max", "600000 100000\n"}});
    EXPECT_EQ(cgroup_cpu_limit(v2.root, "0::/user.slice/app.scope\n"), 3);
    EXPECT_EQ(cgroup_cpu_limit(v2.root, "0::/\n"), std::nullopt);
    // A group the mount does not show (inside a container): its quota is read where the mount starts.
    const FakeCgroupFs inside({{"cpu.max", "150000 100000\n"}});
    EXPECT_EQ(cgroup_cpu_limit(inside.root, "0::/docker/abc\n"), 2);
    // v1: the cpu controller's hierarchy, quota and period in two files; -1 is no quota.
    const FakeCgroupFs v1({{"cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
                           {"cpu,cpuacct/cpu.cfs_period_us", "100000\n"},
                           {"cpu,cpuacct/batch/cpu.cfs_quota_us", "50000\n"},
                           {"cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n"}});
    EXPECT_EQ(cgroup_cpu_limit(v1.root, "4:memory:/other\n3:cpu,cpuacct:/batch\n"), 1);
    EXPECT_EQ(cgroup_cpu_limit(v1.root, "3:cpu,cpuacct:/\n"), std::nullopt);
    EXPECT_EQ(cgroup_cpu_limit(v1.root, "4:memory:/batch\n"), std::nullopt);
}
