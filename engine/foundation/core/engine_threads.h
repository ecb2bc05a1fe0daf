// ENGINE_THREADS: the worker threads of the engine's tile-parallel passes.
//
// Protocol
//  1. One task arena for the process (oneTBB), made at its first use and
//     sized by GLIMMORA_THREADS: a whole number from 1 (at most
//     ENGINE_THREADS_MAX); unset or anything else: every core. setThreadCount
//     changes the size between passes (tests and benchmarks pin it).
//  2. The engine thread (the thread that runs a pass: the program's, or a
//     test's) starts a batch of tasks with runTasks and waits for all of
//     them. The engine thread helps with the batch.
//  3. Every task starts on a clean status stack of the thread that runs it
//     and leaves that thread's own record as it found it: a failure the task
//     leaves is handed back in its TASK_FAILURE, never on a stack. The
//     engine thread's record is therefore the same after runTasks as before.
//  4. Everything a task reads was written before runTasks began, and
//     everything it writes is seen by the engine thread once runTasks
//     returns (each task is ordered after the start of the batch and
//     before its end by the batch's own atomics, which a thread checker
//     sees too).
//  5. While a task runs, isWorkerTask() is true on its thread, whichever
//     thread that is (the engine thread too while it helps). What stays on
//     the engine thread (the page caches and the page budget, the page
//     pool, the stores' pages and tiles, the list-node pool, the session and
//     its shared vector list, the object tables and the graph-copy table)
//     states it with ENGINE_THREAD_ONLY: in builds with owner checks
//     (GLIMMORA_OWNER_CHECKS: the asan and tsan presets) a call from a task
//     prints "Engine thread only: <what>" and aborts; other builds compile
//     the check away.
//  6. runTasks from inside a task runs the batch on the calling thread, one
//     task after the other (no nested parallelism); so does a batch of one
//     task or an arena of one thread.
//
// Nothing here reports failures: a task's failure is its own to report (the
// caller reports the one that counts, see TILE_WAVE).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/foundation/core/status_stack.h"

inline constexpr std::int32_t ENGINE_THREADS_MAX = 1024;
inline constexpr const char* ENGINE_THREADS_VARIABLE = "GLIMMORA_THREADS";

// A failure carried from a task's stack to the engine thread's.
struct TASK_FAILURE {
    Status_Code code = STATUS_OK;
    char message[STATUS_MESSAGE_SIZE] = {};
    char location[STATUS_LOCATION_SIZE] = {};

    bool failed() const noexcept { return code != STATUS_OK; }
    // The failure pending on the calling thread's current level moves here
    // and that level is cleared; nothing when none is pending.
    void takeFromStack() noexcept;
    // Reports it on the calling thread's stack (nothing when none).
    void report() const;
};

class ENGINE_THREADS {
public:
    using TASK = std::function<void(std::int32_t)>;

    // The arena's size: the threads a batch runs on, the engine thread
    // included (1 or more).
    static std::int32_t viewThreadCount();
    // The arena made again with count threads (count below 1: as
    // GLIMMORA_THREADS says). Engine thread, between passes.
    static void setThreadCount(std::int32_t count);
    // The count a GLIMMORA_THREADS text asks for: its whole number in
    // 1..ENGINE_THREADS_MAX, else (null, empty, signs, spaces, other
    // characters, 0, too large) every core.
    static std::int32_t threadCountFor(const char* text) noexcept;
    // Every core the process may run on (at least 1).
    static std::int32_t coreCount() noexcept;

    // task(i) for i = 0 .. count - 1, in parallel, and back when all are
    // done; failures (null, or count entries) receive each task's failure.
    static void runTasks(std::int32_t count, const TASK& task, TASK_FAILURE* failures);

    // TRUE on a thread while it runs a task of a batch.
    static bool isWorkerTask() noexcept;
};

// A batch of tasks that runs while the engine thread goes on with work of
// its own (never a task's: the pages, pools and objects stay its own, as
// in 5 above). start hands the tasks to the arena's workers and returns at
// once; wait runs on the calling thread every task no worker began yet and
// waits for the others; then everything the tasks wrote is seen by the
// caller (4 above, with wait as the end of the batch). Without workers (an
// arena of one thread, a start from inside a task, no arena) nothing runs
// before wait. Rules 3 and 6 hold as for runTasks. Engine thread; a batch
// is waited for before it is started again, and by its destructor.
class ENGINE_TASK_BATCH {
public:
    ENGINE_TASK_BATCH();
    ~ENGINE_TASK_BATCH();
    ENGINE_TASK_BATCH(const ENGINE_TASK_BATCH&) = delete;
    ENGINE_TASK_BATCH& operator=(const ENGINE_TASK_BATCH&) = delete;

    // task(i) for i = 0 .. count - 1 begun on the workers; failures (null,
    // or count entries, kept by the caller until wait) receive each task's.
    void start(std::int32_t count, const ENGINE_THREADS::TASK& task, TASK_FAILURE* failures);
    // Every task of the batch done (nothing when none was started).
    void wait();

    struct STATE;  // one start's tasks (the engine's own)

private:
    std::shared_ptr<STATE> state_;  // shared with the tasks handed to the arena
};

// The owner check of what stays on the engine thread (see 5 above).
[[noreturn]] void engineThreadOnlyFailed(const char* what);
namespace engine_threads_detail {
extern thread_local constinit bool inWorkerTask;
}
#if defined(GLIMMORA_OWNER_CHECKS) && GLIMMORA_OWNER_CHECKS
#define ENGINE_THREAD_ONLY(what)                                                             \
    do {                                                                                     \
        if (engine_threads_detail::inWorkerTask) engineThreadOnlyFailed(what);               \
    } while (0)
#else
#define ENGINE_THREAD_ONLY(what) ((void)0)
#endif
