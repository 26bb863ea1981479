#include "common/worker_pool.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>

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

// Stack of each pool thread: ample for the drawing and encoding code, and no more address space than that, so
// that under an address-space limit as many threads start as fit.
constexpr std::size_t kThreadStack = std::size_t{4} << 20;

// The thread-local storage of this library and of the C++ runtime (its exception records) is made on a
// thread's first use of it, with malloc, and glibc ends the process when that fails. Every thread that runs
// pieces makes it before it takes any, instead of at its first exception, which comes when memory has run
// out. (The store is volatile, so that the compiler keeps the call, whose result is otherwise unused.)
thread_local volatile bool exceptions_in_flight = false;

void make_thread_locals() { exceptions_in_flight = std::uncaught_exceptions() > 0; }

// Memory a new pool thread asks for, and gives back, before it makes its thread-local storage: when the
// process has not that much left, the thread leaves at once and the pool does without it.
constexpr std::size_t kStartingRoom = std::size_t{64} << 10;

// How long the pool goes on without the threads missing after one left at its start.
constexpr std::chrono::milliseconds kRetryAfterLeaving{1000};

// Whether this thread allocates from a heap rather than by a system call for every block. glibc gives a new
// thread an arena of its own, a 64 MB reservation of address space, and keeps it for the thread's life; when an
// address-space limit refuses the reservation, the thread has none, and every malloc and free it makes is an
// mmap or munmap: its pieces take many times longer than the others' while their callers wait, and such a
// thread is done without. A small block from a heap has a usable size of a few dozen bytes, one mapped on its
// own a whole page: the usable size of a probe tells the two apart through the allocator's public interface,
// whichever allocator serves the process, where reading chunk headers or arena statistics would tie the test to
// glibc's insides.
bool allocates_from_a_heap() {
    void* probe = std::malloc(1);
    if (!probe) return false;
    const bool from_a_heap = malloc_usable_size(probe) < static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) / 2;
    std::free(probe);
    return from_a_heap;
}

// Readies a new pool thread; false when the pool must do without it.
bool start_thread_locals() {
    if (!allocates_from_a_heap()) return false;
    void* room = std::malloc(kStartingRoom);
    if (!room) return false;
    std::free(room);
    make_thread_locals();
    return true;
}

// One parallel step in progress: pieces of `grain` indices over [0, count), claimed in order by the thread that
// opened the step and by idle pool threads. It lives on the stack of the thread that opened it, which waits
// until every claimed piece has finished.
struct Step {
    Step(const std::function<void(std::size_t, std::size_t)>& b, std::size_t n, std::size_t g)
        : body(b), count(n), grain(g), pieces((n + g - 1) / g) {}

    const std::function<void(std::size_t, std::size_t)>& body;
    const std::size_t count, grain, pieces;
    // Guarded by the pool's mutex:
    std::size_t claimed = 0;     // pieces [0, claimed) are taken
    std::size_t finished = 0;    // of which this many have ended
    bool open = false;           // in the pool's list of steps with pieces to take
    std::exception_ptr error;    // the first failure; no piece is taken after it
    std::condition_variable done;
    Step* prev = nullptr;        // the list, newest first
    Step* next = nullptr;
};

// The process-wide pool: its threads and the steps they take pieces of. Its threads start on the first step
// or count of them. Thread creation that the system refuses (a process or address-space limit), and a new
// thread that leaves at once (it finds no memory, or none but by a system call for every allocation), leave the
// pool with fewer threads; every step still runs, on the threads that exist and on the caller, and later steps
// try again to start the missing ones (a while later, after a thread that left).
class Pool {
public:
    explicit Pool(int size) : size_(size) {}

    int size() const { return size_; }

    // Starts the threads missing, then counts those there are.
    int threads() {
        std::unique_lock lock(mutex_);
        grow(lock);
        return 1 + started_;
    }

    void run(Step& step) {
        std::unique_lock lock(mutex_);
        grow(lock);
        link(step);
        work_ready_.notify_all();
        while (step.open) run_piece(step, take(step), lock);
        step.done.wait(lock, [&] { return step.finished == step.claimed; });
        lock.unlock();
        if (step.error) std::rethrow_exception(step.error);
    }

private:
    // Starts the threads missing in rounds of 1, 2, 4, ... threads created at once, waiting for each round to
    // come up: a pool of thousands waits a dozen times, not once per thread, and a step on a system that still
    // refuses threads (or memory for one to start with) loses one thread's start, not a round's. Stops after
    // a round in which the system refused a thread or one left. A thread that left was created, started and
    // ended while the step waited, which on a loaded machine takes milliseconds: after one, threads are tried
    // again only once kRetryAfterLeaving has passed, not on every step. Called with the mutex held, by one
    // thread at a time; the mutex is let go of while threads are created, and the threads admitted take work at
    // once.
    void grow(std::unique_lock<std::mutex>& lock) {
        pthread_attr_t attr;
        if (growing_ || started_ + 1 >= size_) return;
        if (left_ && std::chrono::steady_clock::now() < retry_at_) return;
        if (pthread_attr_init(&attr) != 0) return;
        growing_ = true;
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attr, kThreadStack);
        for (int round = 1; started_ + 1 < size_; round *= 2) {
            const int wanted = std::min(round, size_ - 1 - started_), before = started_;
            reported_ = 0;
            lock.unlock();
            int created = 0;
            for (pthread_t thread; created < wanted; ++created)
                if (pthread_create(&thread, &attr, &Pool::thread_main, this) != 0) break;
            lock.lock();
            thread_started_.wait(lock, [&] { return reported_ == created; });
            left_ = started_ - before < created;
            if (left_) retry_at_ = std::chrono::steady_clock::now() + kRetryAfterLeaving;
            if (created < wanted || left_) break;
        }
        pthread_attr_destroy(&attr);
        growing_ = false;
    }

    static void* thread_main(void* p) {
        Pool& pool = *static_cast<Pool*>(p);
        const bool ready = start_thread_locals();
        {
            std::lock_guard lock(pool.mutex_);
            if (ready) ++pool.started_;
            ++pool.reported_;
            pool.thread_started_.notify_one();
        }
        if (ready) pool.work();
        return nullptr;
    }

    // A pool thread: takes a piece of the newest step that has one, or waits for a step.
    [[noreturn]] void work() {
        std::unique_lock lock(mutex_);
        while (true) {
            work_ready_.wait(lock, [&] { return newest_ != nullptr; });
            Step& step = *newest_;
            run_piece(step, take(step), lock);
        }
    }

    // Called with the mutex held, on an open step.
    std::size_t take(Step& step) {
        const std::size_t piece = step.claimed++;
        if (step.claimed == step.pieces) unlink(step);
        return piece;
    }

    // Called with the mutex held, which it lets go of while the piece runs and holds again when it returns, so
    // that the piece's end and the next take are one lock; the step outlives the call (its thread waits for
    // this piece).
    void run_piece(Step& step, std::size_t piece, std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        const std::size_t begin = piece * step.grain;
        std::exception_ptr error;
        try {
            step.body(begin, std::min(step.count, begin + step.grain));
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !step.error) {
            step.error = error;
            unlink(step);
        }
        if (++step.finished == step.claimed && !step.open) step.done.notify_one();
    }

    void link(Step& step) {
        step.next = newest_;
        if (newest_) newest_->prev = &step;
        newest_ = &step;
        step.open = true;
    }

    void unlink(Step& step) {
        if (!step.open) return;
        (step.prev ? step.prev->next : newest_) = step.next;
        if (step.next) step.next->prev = step.prev;
        step.prev = step.next = nullptr;
        step.open = false;
    }

    const int size_;
    std::mutex mutex_;
    int started_ = 0;  // guarded by the mutex
    std::condition_variable work_ready_;
    Step* newest_ = nullptr;
    // Guarded by the mutex: threads are being started, and how many of the present round have come up or left;
    // whether a thread left in the last round, and when threads are tried again after that.
    bool growing_ = false;
    int reported_ = 0;
    bool left_ = false;
    std::chrono::steady_clock::time_point retry_at_;
    std::condition_variable thread_started_;
};

// The pool, made on first use and never destroyed: its threads wait on it until the process ends. It is made
// without a lock, so that a child forked while another thread makes it does not wait for that thread: threads
// that use it first at once may each make one, and the first one stored is kept (a pool starts no thread until
// it is used). A child process forked from this one has none of its threads, and may have its lock or
// condition variables in the state a vanished thread left them in, so it is given a new pool of the same
// size, which starts its threads when the child first uses it (a child that goes on to exec starts none).
std::atomic<Pool*> current_pool = nullptr;

void give_the_child_a_new_pool() {
    if (const Pool* old = current_pool.load(std::memory_order_relaxed))
        if (Pool* fresh = new (std::nothrow) Pool(old->size())) current_pool.store(fresh, std::memory_order_relaxed);
}

[[maybe_unused]] const int fork_handler = pthread_atfork(nullptr, nullptr, &give_the_child_a_new_pool);

Pool& pool() {
    if (Pool* p = current_pool.load(std::memory_order_acquire)) return *p;
    auto made = std::make_unique<Pool>(choose_worker_count(env_threads()));
    Pool* stored = nullptr;
    if (current_pool.compare_exchange_strong(stored, made.get(), std::memory_order_acq_rel)) return *made.release();
    return *stored;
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

int worker_count() { return pool().threads(); }

void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& body) {
    Pool& threads = pool();  // made (its size read) on first use, even when the step does not split
    make_thread_locals();
    grain = std::max<std::size_t>(grain, 1);
    if (count == 0) return;
    if (count <= grain) {
        body(0, count);
        return;
    }
    Step step(body, count, grain);
    threads.run(step);
}

}  // namespace quenlark
