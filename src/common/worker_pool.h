// The process-wide worker pool: threads of our own, created on first use, shared by every parallel step.
// Parallel steps nest (a band iteration inside a frame iteration runs on the same threads); a step with a
// single piece runs on the calling thread without touching the pool. Threads the system refuses to create
// (a process or address-space limit), and threads the allocator can serve only by a system call for every
// allocation (no heap of their own under an address-space limit), are done without: the work runs on the
// threads that exist.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace quenlark {

// Environment variable that fixes the pool's thread count (a positive integer).
inline constexpr const char* kNumThreadsEnv = "QUENLARK_NUM_THREADS";

// Threads the pool has, the calling thread counted (it runs pieces too): the count chosen when it was first
// used, less threads the pool does without (missing ones are started first; after a thread that left for want
// of memory, only once a second has passed).
int worker_count();

// Thread count from the environment value when it is a positive integer, else from the CPU affinity
// lowered by the cgroup CPU quota. Exposed for tests.
int choose_worker_count(std::optional<std::string_view> env_value);

// Processors the cgroup CPU quotas allow this process (the tightest quota on the way from its own group up,
// in either cgroup version), given the cgroup file system's mount point and the text of /proc/self/cgroup;
// nullopt when no quota applies. Exposed for tests.
std::optional<int> cgroup_cpu_limit(const std::filesystem::path& fs_root, std::string_view self_cgroup);

// Calls body(begin, end) over [0, count) in pieces of `grain` indices (the last may be shorter), taken in
// order by the caller and the pool's idle threads; the call returns when every piece has ended. With a
// single piece the body runs on the caller. An exception thrown by a piece reaches the caller (the first
// one, when several fail; no piece starts after it). Pieces are taken one at a time under one lock, which
// hands out a few million a second at most: a piece should do well over a microsecond's work.
void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body);

}  // namespace quenlark
