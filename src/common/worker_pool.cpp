#include "common/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace quenlark {
namespace {

int affinity_cpu_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

// Processors allowed by a cgroup CPU quota, or nullopt when there is no quota. cgroup v2 writes
// "max 100000" or "<quota> <period>" to cpu.max; v1 splits them over two files.
std::optional<int> cgroup_cpu_limit() {
    double quota = -1.0, period = 0.0;
    if (std::ifstream v2("/sys/fs/cgroup/cpu.max"); v2) {
        std::string q;
        v2 >> q >> period;
        if (q == "max") return std::nullopt;
        quota = std::strtod(q.c_str(), nullptr);
    } else if (std::ifstream v1q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"); v1q) {
        std::ifstream v1p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
        v1q >> quota;
        v1p >> period;
    }
    if (!(quota > 0.0) || !(period > 0.0)) return std::nullopt;
    return std::max(1, static_cast<int>(std::min(4096.0, std::ceil(quota / period))));
}

std::optional<std::string_view> env_threads() {
    const char* v = std::getenv(kNumThreadsEnv);
    if (!v) return std::nullopt;
    return std::string_view(v);
}

tbb::task_arena& arena() {
    static std::once_flag once;
    static std::unique_ptr<tbb::task_arena> pool;
    std::call_once(once, [] { pool = std::make_unique<tbb::task_arena>(choose_worker_count(env_threads())); });
    return *pool;
}

}  // namespace

int choose_worker_count(std::optional<std::string_view> env_value) {
    if (env_value) {
        int n = 0;
        const auto* first = env_value->data();
        const auto* last = first + env_value->size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec == std::errc{} && ptr == last && n > 0) return std::min(n, 4096);
    }
    int n = affinity_cpu_count();
    if (const auto limit = cgroup_cpu_limit()) n = std::min(n, *limit);
    return std::max(1, n);
}

int worker_count() { return arena().max_concurrency(); }

void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    tbb::task_arena& pool = arena();  // created on first use even when the step does not split
    grain = std::max<std::size_t>(grain, 1);
    if (count == 0) return;
    if (count <= grain) {
        body(0, count);
        return;
    }
    pool.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<std::size_t>(0, count, grain),
            [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); }, tbb::simple_partitioner());
    });
}

}  // namespace quenlark
