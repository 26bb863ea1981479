#include "common/worker_pool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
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
