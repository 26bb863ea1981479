#include "common/worker_pool.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// Processors a quota of `quota` per `period` allows, or nullopt for no quota.
std::optional<int> processors_of_quota(double quota, double period) {
    if (!(quota > 0.0) || !(period > 0.0)) return std::nullopt;
    return std::max(1, static_cast<int>(std::min(4096.0, std::ceil(quota / period))));
}

// cgroup v2 writes "max 100000" or "<quota> <period>" to cpu.max; v1 splits them over two files.
std::optional<int> quota_in(const std::filesystem::path& dir, bool v2) {
    double quota = -1.0, period = 0.0;
    if (v2) {
        std::ifstream f(dir / "cpu.max");
        std::string q;
        if (!(f >> q >> period) || q == "max") return std::nullopt;
        quota = std::strtod(q.c_str(), nullptr);
    } else {
        std::ifstream fq(dir / "cpu.cfs_quota_us"), fp(dir / "cpu.cfs_period_us");
        if (!(fq >> quota) || !(fp >> period)) return std::nullopt;
    }
    return processors_of_quota(quota, period);
}

// The tightest quota on the way from the process's own group up to the top of the hierarchy mounted at
// `mount` (groups the mount does not show, as inside a container, are passed over).
std::optional<int> tightest_quota(const std::filesystem::path& mount, std::string_view group, bool v2) {
    std::optional<int> limit;
    std::filesystem::path rel = std::filesystem::path(std::string(group)).relative_path();
    while (true) {
        if (const auto q = quota_in(mount / rel, v2)) limit = std::min(limit.value_or(*q), *q);
        if (rel.empty()) break;
        rel = rel.parent_path();
    }
    return limit;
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

std::optional<int> cgroup_cpu_limit(const std::filesystem::path& fs_root, std::string_view self_cgroup) {
    std::optional<int> limit;
    auto lower = [&](std::optional<int> q) {
        if (q) limit = std::min(limit.value_or(*q), *q);
    };
    // Lines of /proc/self/cgroup: "<id>:<controllers>:<path>"; v2 has id 0 and no controllers.
    bool any_line = false;
    std::size_t at = 0;
    while (at < self_cgroup.size()) {
        const std::size_t end = std::min(self_cgroup.find('\n', at), self_cgroup.size());
        const std::string_view line = self_cgroup.substr(at, end - at);
        at = end + 1;
        const std::size_t c1 = line.find(':'), c2 = c1 == line.npos ? line.npos : line.find(':', c1 + 1);
        if (c2 == line.npos) continue;
        any_line = true;
        const std::string_view controllers = line.substr(c1 + 1, c2 - c1 - 1), group = line.substr(c2 + 1);
        if (line.substr(0, c1) == "0" && controllers.empty()) {
            lower(tightest_quota(fs_root, group, true));
            continue;
        }
        bool cpu = false;
        for (std::size_t from = 0; from <= controllers.size();) {
            const std::size_t comma = std::min(controllers.find(',', from), controllers.size());
            cpu = cpu || controllers.substr(from, comma - from) == "cpu";
            from = comma + 1;
        }
        if (cpu)
            for (const char* mount : {"cpu", "cpu,cpuacct"}) lower(tightest_quota(fs_root / mount, group, false));
    }
    if (!any_line) {
        lower(quota_in(fs_root, true));
        lower(quota_in(fs_root / "cpu", false));
    }
    return limit;
}

int choose_worker_count(std::optional<std::string_view> env_value) {
    if (env_value) {
        int n = 0;
        const auto* first = env_value->data();
        const auto* last = first + env_value->size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        if (ec == std::errc{} && ptr == last && n > 0) return std::min(n, 4096);
    }
    int n = affinity_cpu_count();
    std::ifstream self("/proc/self/cgroup");
    const std::string groups((std::istreambuf_iterator<char>(self)), std::istreambuf_iterator<char>());
    if (const auto limit = cgroup_cpu_limit("/sys/fs/cgroup", groups)) n = std::min(n, *limit);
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
