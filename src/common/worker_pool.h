// The process-wide worker pool: one oneTBB arena, created on first use, shared by every parallel step.
// Parallel steps nest (a band iteration inside a frame iteration runs in the same arena); a step with a
// single piece runs on the calling thread without touching the pool.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quenlark {

// Environment variable that fixes the pool's thread count (a positive integer).
inline constexpr const char* kNumThreadsEnv = "QUENLARK_NUM_THREADS";

// Threads the pool has (or will have when first used).
int worker_count();

// Thread count from the environment value when it is a positive integer, else from the CPU affinity
// lowered by the cgroup CPU quota. Exposed for tests.
int choose_worker_count(std::optional<std::string_view> env_value);

// Processors the cgroup CPU quotas allow this process (the tightest quota on the way from its own group up,
// in either cgroup version), given the cgroup file system's mount point and the text of /proc/self/cgroup;
// nullopt when no quota applies. Exposed for tests.
std::optional<int> cgroup_cpu_limit(const std::filesystem::path& fs_root, std::string_view self_cgroup);

// Calls body(begin, end) over [0, count) in pieces of at least `grain` indices, split in halves
// recursively over the pool while the caller waits. With a single piece the body runs on the caller.
// An exception thrown by a piece reaches the caller.
void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace quenlark
