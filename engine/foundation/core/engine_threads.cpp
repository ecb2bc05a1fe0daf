#include "engine/foundation/core/engine_threads.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace engine_threads_detail {
thread_local constinit bool inWorkerTask = false;
}

// In the tsan build this file is not instrumented (oneTBB's hand-over is
// invisible to the sanitizer) and tells the sanitizer the batch's ordering
// instead: the start of a batch before each task, each task before the
// end of the batch.
#if defined(GLIMMORA_TSAN_ANNOTATIONS) && GLIMMORA_TSAN_ANNOTATIONS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define BATCH_RELEASE(addr) __tsan_release(addr)
#define BATCH_ACQUIRE(addr) __tsan_acquire(addr)
#else
#define BATCH_RELEASE(addr) ((void)(addr))
#define BATCH_ACQUIRE(addr) ((void)(addr))
#endif

using engine_threads_detail::inWorkerTask;

namespace {

// The arena and the control that lets it have more threads than cores.
// Engine thread only.
struct ARENA {
    std::int32_t threads = 0;
    std::unique_ptr<oneapi::tbb::global_control> control;
    std::unique_ptr<oneapi::tbb::task_arena> arena;

    ~ARENA() { drainQueued(); }

    // Tasks of started batches still queued in the arena. A batch's wait
    // runs its unbegun tasks itself, so those left in the queue only find
    // their marks and let go of their batch's state; the arena is not
    // dropped (a new thread count, the program's end) before they have.
    std::atomic<std::int64_t> queued{0};

    void drainQueued() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (queued.load(std::memory_order_acquire) > 0 && arena && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

ARENA& theArena() {
    static ARENA arena;
    return arena;
}

void copyCut(char* slot, std::size_t size, const char* text) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(slot, text, n);
    slot[n] = '\0';
}

// One task on a clean record of the running thread; the thread's own
// record and its worker mark come back afterwards.
void runOnCleanStack(const ENGINE_THREADS::TASK& task, std::int32_t index, TASK_FAILURE* failure) {
    // The record is a few kilobytes: kept on the heap rather than the
    // stack of a worker thread.
    std::unique_ptr<STATUS_STACK> saved(new (std::nothrow) STATUS_STACK(statusStack));
    const bool was_worker = inWorkerTask;
    if (saved) std::memset(&statusStack, 0, sizeof statusStack);
    // Without room for the copy the task runs on the thread's record as it
    // is, which a task never finds failed: a batch starts from a caller
    // with no failure pending, and a worker thread's record is always clean
    // between tasks.
    inWorkerTask = true;
    task(index);
    if (failure) failure->takeFromStack();
    inWorkerTask = was_worker;
    if (saved) statusStack = *saved;
}

}  // namespace

void TASK_FAILURE::takeFromStack() noexcept {
    if (!statusFailed()) return;
    code = statusCode();
    copyCut(message, sizeof message, statusMessage());
    copyCut(location, sizeof location, statusLocation());
    clearError();
}

void TASK_FAILURE::report() const {
    if (failed()) reportError(code, message, location);
}

std::int32_t ENGINE_THREADS::coreCount() noexcept {
    const int cores = oneapi::tbb::info::default_concurrency();
    if (cores >= 1) return std::min<std::int32_t>(cores, ENGINE_THREADS_MAX);
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware >= 1 ? static_cast<std::int32_t>(std::min<unsigned>(hardware, ENGINE_THREADS_MAX)) : 1;
}

std::int32_t ENGINE_THREADS::threadCountFor(const char* text) noexcept {
    if (!text || !*text) return coreCount();
    std::int64_t value = 0;
    for (const char* at = text; *at; ++at) {
        if (*at < '0' || *at > '9') return coreCount();
        value = value * 10 + (*at - '0');
        if (value > ENGINE_THREADS_MAX) return coreCount();
    }
    return value >= 1 ? static_cast<std::int32_t>(value) : coreCount();
}

void ENGINE_THREADS::setThreadCount(std::int32_t count) {
    ENGINE_THREAD_ONLY("ENGINE_THREADS::setThreadCount");
    if (count < 1) count = threadCountFor(std::getenv(ENGINE_THREADS_VARIABLE));
    count = std::min(count, ENGINE_THREADS_MAX);
    ARENA& a = theArena();
    if (a.arena && a.threads == count) return;
    a.drainQueued();
    a.arena.reset();
    a.control.reset();
    a.threads = count;
    if (count == 1) return;  // a batch then runs on the engine thread alone
    try {
        // More threads than cores are allowed when asked for (a test of
        // eight threads on a smaller machine still runs eight).
        a.control = std::make_unique<oneapi::tbb::global_control>(
            oneapi::tbb::global_control::max_allowed_parallelism,
            static_cast<std::size_t>(std::max(count, coreCount())));
        a.arena = std::make_unique<oneapi::tbb::task_arena>(count);
        a.arena->initialize();
    } catch (...) {
        // No arena to be had: the batches run on the engine thread.
        a.arena.reset();
        a.control.reset();
    }
}

std::int32_t ENGINE_THREADS::viewThreadCount() {
    ARENA& a = theArena();
    if (a.threads == 0) setThreadCount(0);
    return a.threads;
}

bool ENGINE_THREADS::isWorkerTask() noexcept { return inWorkerTask; }

void ENGINE_THREADS::runTasks(std::int32_t count, const TASK& task, TASK_FAILURE* failures) {
    if (count <= 0) return;
    const auto serially = [&](std::int32_t from) {
        for (std::int32_t i = from; i < count; ++i) runOnCleanStack(task, i, failures ? &failures[i] : nullptr);
    };
    if (count == 1 || inWorkerTask || viewThreadCount() == 1 || !theArena().arena) return serially(0);
    // Which tasks began: after a failure of the arena itself the others
    // still run, here.
    std::unique_ptr<std::atomic<bool>[]> began(new (std::nothrow) std::atomic<bool>[static_cast<std::size_t>(count)]);
    if (!began) return serially(0);
    for (std::int32_t i = 0; i < count; ++i) began[i].store(false, std::memory_order_relaxed);
    // The batch's own ordering: what the engine thread wrote before the
    // start is seen by every task, what every task wrote is seen after the
    // end.
    std::atomic<std::int32_t> start{0};
    std::atomic<std::int32_t> finished{0};
    start.store(1, std::memory_order_release);
    BATCH_RELEASE(&start);
    try {
        theArena().arena->execute([&] {
            oneapi::tbb::task_group group;
            for (std::int32_t i = 0; i < count; ++i) {
                group.run([&, i] {
                    BATCH_ACQUIRE(&start);
                    (void)start.load(std::memory_order_acquire);
                    if (began[i].exchange(true, std::memory_order_acq_rel)) return;
                    runOnCleanStack(task, i, failures ? &failures[i] : nullptr);
                    BATCH_RELEASE(&finished);
                    finished.fetch_add(1, std::memory_order_acq_rel);
                });
            }
            group.wait();
        });
    } catch (...) {
        // Tasks the arena did not start run here (it may have started
        // some before it failed; group.wait has waited for those).
    }
    (void)finished.load(std::memory_order_acquire);
    BATCH_ACQUIRE(&finished);
    for (std::int32_t i = 0; i < count; ++i) {
        if (!began[i].exchange(true, std::memory_order_acq_rel))
            runOnCleanStack(task, i, failures ? &failures[i] : nullptr);
    }
}

// ---------------------------------------------------------------------------
// ENGINE_TASK_BATCH

// One start's tasks. Each task handed to the arena holds the state, so that
// one a worker takes up after the engine thread ran it in wait finds its
// mark and returns, whenever that is.
struct ENGINE_TASK_BATCH::STATE {
    ENGINE_THREADS::TASK task;
    TASK_FAILURE* failures = nullptr;
    std::int32_t count = 0;
    std::unique_ptr<std::atomic<bool>[]> began;
    std::atomic<std::int32_t> start{0};
    std::atomic<std::int32_t> done{0};
    // Each holder lets go of the state after a release of this mark, and
    // the last one destroys it after acquiring it (the reference count's
    // own ordering, which the sanitizer does not see here).
    std::atomic<std::int32_t> held{0};

    ~STATE() { BATCH_ACQUIRE(&held); }

    // Task i, unless it began already.
    void run(std::int32_t i) {
        BATCH_ACQUIRE(&start);
        (void)start.load(std::memory_order_acquire);
        if (began[i].exchange(true, std::memory_order_acq_rel)) return;
        runOnCleanStack(task, i, failures ? &failures[i] : nullptr);
        BATCH_RELEASE(&done);
        done.fetch_add(1, std::memory_order_acq_rel);
        done.notify_all();
    }
};

namespace {

// A batch's task as the arena queues it: it lets go of the batch's state
// as soon as it has run, then counts itself out of the arena's queue.
struct QUEUED_TASK {
    mutable std::shared_ptr<ENGINE_TASK_BATCH::STATE> state;
    std::int32_t index = 0;
    ARENA* arena = nullptr;

    void operator()() const {
        state->run(index);
        BATCH_RELEASE(&state->held);
        state.reset();
        arena->queued.fetch_sub(1, std::memory_order_release);
    }
};

}  // namespace

ENGINE_TASK_BATCH::ENGINE_TASK_BATCH() = default;

ENGINE_TASK_BATCH::~ENGINE_TASK_BATCH() { wait(); }

void ENGINE_TASK_BATCH::start(std::int32_t count, const ENGINE_THREADS::TASK& task, TASK_FAILURE* failures) {
    wait();
    if (count <= 0) return;
    std::shared_ptr<STATE> state;
    try {
        state = std::make_shared<STATE>();
        state->task = task;
        state->began.reset(new std::atomic<bool>[static_cast<std::size_t>(count)]);
    } catch (...) {
        // No memory for a batch: the tasks run now, here.
        for (std::int32_t i = 0; i < count; ++i) runOnCleanStack(task, i, failures ? &failures[i] : nullptr);
        return;
    }
    state->failures = failures;
    state->count = count;
    for (std::int32_t i = 0; i < count; ++i) state->began[i].store(false, std::memory_order_relaxed);
    state_ = state;
    if (inWorkerTask || ENGINE_THREADS::viewThreadCount() == 1 || !theArena().arena) return;
    state->start.store(1, std::memory_order_release);
    BATCH_RELEASE(&state->start);
    ARENA& a = theArena();
    try {
        for (std::int32_t i = 0; i < count; ++i) {
            a.queued.fetch_add(1, std::memory_order_relaxed);
            try {
                a.arena->enqueue(QUEUED_TASK{state, i, &a});
            } catch (...) {
                a.queued.fetch_sub(1, std::memory_order_relaxed);
                throw;
            }
        }
    } catch (...) {
        // Tasks not handed over run in wait.
    }
}

void ENGINE_TASK_BATCH::wait() {
    if (!state_) return;
    const std::shared_ptr<STATE> state = std::move(state_);
    for (std::int32_t i = 0; i < state->count; ++i) {
        if (state->began[i].exchange(true, std::memory_order_acq_rel)) continue;
        runOnCleanStack(state->task, i, state->failures ? &state->failures[i] : nullptr);
        state->done.fetch_add(1, std::memory_order_acq_rel);
    }
    for (std::int32_t d = state->done.load(std::memory_order_acquire); d < state->count;
         d = state->done.load(std::memory_order_acquire)) {
        state->done.wait(d, std::memory_order_acquire);
    }
    BATCH_ACQUIRE(&state->done);
    BATCH_RELEASE(&state->held);
}

void engineThreadOnlyFailed(const char* what) {
    std::fprintf(stderr, "Engine thread only: %s\n", what ? what : "");
    std::fflush(stderr);
    std::abort();
}
