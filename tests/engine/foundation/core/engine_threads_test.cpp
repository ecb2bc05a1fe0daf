// ENGINE_THREADS: the thread count GLIMMORA_THREADS asks for, every task of
// a batch run once at 1, 2 and 8 threads and two of them at the same time,
// the status stacks of the tasks kept apart from one another and from the
// engine thread's, nested batches run in place, started batches running
// while the engine thread goes on, and the owner check of what stays on the
// engine thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/linked_list.h"
#include "engine/foundation/core/status_stack.h"
#include "support/engine_test.h"

namespace {

class EngineThreadsTest : public EngineTest {
protected:
    void TearDown() override {
        ENGINE_THREADS::setThreadCount(0);
        EngineTest::TearDown();
    }
};

TEST_F(EngineThreadsTest, TheCountGlimmoraThreadsAsksFor) {
    const std::int32_t cores = ENGINE_THREADS::coreCount();
    ASSERT_GE(cores, 1);
    struct CountCase {
        const char* text;
        std::int32_t want;  // 0: every core
    };
    const CountCase CASES[] = {{"1", 1},    {"2", 2},     {"8", 8},    {"0008", 8}, {"1024", 1024}, {nullptr, 0},
                               {"", 0},     {"0", 0},     {"-2", 0},   {"+4", 0},   {" 4", 0},      {"4 ", 0},
                               {"4x", 0},   {"four", 0},  {"1025", 0}, {"2.5", 0},  {"99999999999999999999", 0}};
    for (const CountCase& c : CASES) {
        SCOPED_TRACE(c.text ? std::string("\"") + c.text + "\"" : std::string("unset"));
        EXPECT_EQ(ENGINE_THREADS::threadCountFor(c.text), c.want ? c.want : cores);
    }
}

// Every index of a batch runs exactly once, whatever the thread count and
// the batch's size; the arena has the size asked for.
TEST_F(EngineThreadsTest, EveryTaskRunsOnceAtEachThreadCount) {
    for (std::int32_t threads : {1, 2, 8}) {
        ENGINE_THREADS::setThreadCount(threads);
        EXPECT_EQ(ENGINE_THREADS::viewThreadCount(), threads);
        for (std::int32_t count : {1, 2, 7, 33}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " tasks");
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            ENGINE_THREADS::runTasks(
                count,
                [&](std::int32_t i) {
                    EXPECT_TRUE(ENGINE_THREADS::isWorkerTask());
                    runs[static_cast<std::size_t>(i)].fetch_add(1);
                },
                nullptr);
            for (std::int32_t i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
            EXPECT_FALSE(ENGINE_THREADS::isWorkerTask()) << "the engine thread is itself again";
        }
    }
}

// With two threads, two tasks of a batch run at the same time: each waits
// until the other has begun.
TEST_F(EngineThreadsTest, TwoThreadsRunTwoTasksAtOnce) {
    ENGINE_THREADS::setThreadCount(2);
    std::atomic<int> arrived{0};
    std::atomic<bool> met[2] = {false, false};
    std::set<std::thread::id> threads;
    std::thread::id ids[2];
    ENGINE_THREADS::runTasks(
        2,
        [&](std::int32_t i) {
            ids[i] = std::this_thread::get_id();
            arrived.fetch_add(1);
            // A guard against a hang, not a measurement.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
            met[i] = arrived.load() == 2;
        },
        nullptr);
    EXPECT_TRUE(met[0] && met[1]) << "both tasks were running at once";
    EXPECT_NE(ids[0], ids[1]);
}

// A started batch runs on the workers while the engine thread goes on: with
// two or more threads a task finishes before wait is called (the engine
// thread waits for it without joining, a guard against a hang); every task
// runs once, the failures come back, and a batch with no workers (one
// thread) runs whole in wait. The batch's destructor waits for it.
TEST_F(EngineThreadsTest, AStartedBatchRunsWhileTheEngineThreadGoesOn) {
    for (std::int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ENGINE_THREADS::setThreadCount(threads);
        for (std::int32_t count : {1, 5}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::vector<TASK_FAILURE> failures(static_cast<std::size_t>(count));
            std::atomic<int> finished{0};
            ENGINE_TASK_BATCH batch;
            batch.start(
                count,
                [&](std::int32_t i) {
                    EXPECT_TRUE(ENGINE_THREADS::isWorkerTask());
                    runs[static_cast<std::size_t>(i)].fetch_add(1);
                    if (i == count - 1) reportError(-77, "task", "the last task");
                    finished.fetch_add(1);
                },
                failures.data());
            EXPECT_FALSE(ENGINE_THREADS::isWorkerTask());
            if (threads > 1) {
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (finished.load() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
                EXPECT_GT(finished.load(), 0) << "a worker ran a task before wait";
            } else {
                EXPECT_EQ(finished.load(), 0) << "no worker: nothing before wait";
            }
            batch.wait();
            EXPECT_FALSE(statusFailed());
            for (std::int32_t i = 0; i < count; ++i) {
                EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << i;
                EXPECT_EQ(failures[static_cast<std::size_t>(i)].code, i == count - 1 ? -77 : STATUS_OK) << i;
            }
        }
        std::atomic<int> done{0};
        {
            ENGINE_TASK_BATCH batch;
            batch.start(3, [&](std::int32_t) { done.fetch_add(1); }, nullptr);
        }
        EXPECT_EQ(done.load(), 3) << "the destructor waited";
    }
}

// A batch whose tasks the engine thread ran itself while the worker was busy
// leaves them queued in the arena. Neither a new thread count nor the
// program's end drops them: each is taken up, finds its task begun and lets
// go of the batch's state (under the sanitizers the leak checker runs at the
// end of the child program that exits here).
namespace queued_batches {

// The worker held in a task while the engine thread runs a batch of count
// tasks itself, so that their queued copies wait behind it; then either
// released at once or, given a new thread count, released by another
// thread 50 ms into it.
void leaveTasksQueued(std::atomic<int>& runs, std::int32_t count, std::int32_t new_count) {
    std::atomic<bool> hold{true}, held{false};
    ENGINE_TASK_BATCH busy;
    busy.start(
        1,
        [&](std::int32_t) {
            held.store(true);
            while (hold.load()) std::this_thread::yield();
        },
        nullptr);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!held.load() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    ASSERT_TRUE(held.load()) << "the worker took up the first batch";
    {
        ENGINE_TASK_BATCH queued;
        queued.start(count, [&](std::int32_t) { runs.fetch_add(1); }, nullptr);
        queued.wait();  // all run here; their queued copies wait for the worker
    }
    if (new_count == 0) {
        hold.store(false);
        busy.wait();
        return;
    }
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold.store(false);
    });
    ENGINE_THREADS::setThreadCount(new_count);
    busy.wait();
    release.join();
}

}  // namespace queued_batches

TEST_F(EngineThreadsTest, TasksLeftQueuedAreTakenUpBeforeANewThreadCountOrTheEnd) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::int32_t new_count : {0, 3}) {
        SCOPED_TRACE(new_count == 0 ? "the program ends" : "a new thread count");
        EXPECT_EXIT(
            {
                ENGINE_THREADS::setThreadCount(2);  // one worker beside the engine thread
                std::atomic<int> runs{0};
                queued_batches::leaveTasksQueued(runs, 20000, new_count);
                std::exit(runs.load() == 20000 && !statusFailed() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A task's failure comes back in its record, cut as the stack cuts it; the
// next task on the same thread starts clean, and the engine thread's own
// record (its depth, levels and a failure it holds) is as it was.
TEST_F(EngineThreadsTest, TaskFailuresComeBackWithoutTouchingAnyStack) {
    const std::string long_location(700, 'L');
    for (std::int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ENGINE_THREADS::setThreadCount(threads);
        {
            ENGINE_ROUTINE;  // the engine thread is inside a routine
            const std::int32_t depth = statusStack.call_depth;
            constexpr std::int32_t COUNT = 24;
            std::vector<TASK_FAILURE> failures(COUNT);
            std::atomic<int> started_clean{0};
            ENGINE_THREADS::runTasks(
                COUNT,
                [&](std::int32_t i) {
                    if (!statusFailed() && statusStack.call_depth == 0 && statusStack.current_level == 0)
                        started_clean.fetch_add(1);
                    ENGINE_ROUTINE;
                    if (i % 3 == 1) {
                        const std::string message = "task " + std::to_string(i);
                        reportError(-100 - i, message.c_str(), i == 4 ? long_location.c_str() : "TASK::run( )");
                    }
                },
                failures.data());
            EXPECT_EQ(started_clean.load(), COUNT);
            for (std::int32_t i = 0; i < COUNT; ++i) {
                SCOPED_TRACE(i);
                const TASK_FAILURE& f = failures[static_cast<std::size_t>(i)];
                if (i % 3 != 1) {
                    EXPECT_FALSE(f.failed());
                    continue;
                }
                EXPECT_EQ(f.code, -100 - i);
                EXPECT_EQ(std::string(f.message), "task " + std::to_string(i));
                EXPECT_EQ(std::string(f.location), i == 4 ? std::string(STATUS_LOCATION_SIZE - 1, 'L') : "TASK::run( )");
            }
            EXPECT_FALSE(statusFailed()) << "nothing of a task reached the engine thread's stack";
            EXPECT_EQ(statusStack.call_depth, depth);
            // Reported on the engine thread, it is the failure of record.
            failures[7].report();
            EXPECT_EQ(statusCode(), -107);
            EXPECT_STREQ(statusMessage(), "task 7");
            clearError();
        }
        // A failure pending on the engine thread stays pending through a
        // batch (the tasks never see it).
        reportError(-5, "before", "ENGINE::before( )");
        std::atomic<bool> task_saw_failure{false};
        ENGINE_THREADS::runTasks(
            3,
            [&](std::int32_t) {
                if (statusFailed()) task_saw_failure = true;
            },
            nullptr);
        EXPECT_FALSE(task_saw_failure.load());
        EXPECT_EQ(statusCode(), -5);
        EXPECT_STREQ(statusLocation(), "ENGINE::before( )");
        clearError();
    }
}

// A batch started inside a task runs there, one task after the other.
TEST_F(EngineThreadsTest, ABatchInsideATaskRunsInPlace) {
    ENGINE_THREADS::setThreadCount(8);
    std::atomic<int> inner_elsewhere{0};
    std::atomic<int> inner_runs{0};
    ENGINE_THREADS::runTasks(
        4,
        [&](std::int32_t) {
            const std::thread::id outer = std::this_thread::get_id();
            ENGINE_THREADS::runTasks(
                5,
                [&](std::int32_t) {
                    inner_runs.fetch_add(1);
                    if (std::this_thread::get_id() != outer) inner_elsewhere.fetch_add(1);
                },
                nullptr);
            EXPECT_TRUE(ENGINE_THREADS::isWorkerTask()) << "still inside the outer task";
        },
        nullptr);
    EXPECT_EQ(inner_runs.load(), 20);
    EXPECT_EQ(inner_elsewhere.load(), 0);
}

#if defined(GLIMMORA_OWNER_CHECKS) && GLIMMORA_OWNER_CHECKS
// What stays on the engine thread refuses a task, at any thread count: a
// list node made by a task stops the program with the owner's name.
TEST_F(EngineThreadsTest, AListNodeMadeByATaskStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (std::int32_t threads : {1, 2}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_DEATH(
            {
                ENGINE_THREADS::setThreadCount(threads);
                ENGINE_THREADS::runTasks(
                    1,
                    [](std::int32_t) {
                        LINKED_LIST list;
                        list.addAtEnd(nullptr);
                    },
                    nullptr);
            },
            "Engine thread only: LL_NODE_POOL");
    }
    // On the engine thread the same is allowed.
    LINKED_LIST list;
    list.addAtEnd(nullptr);
    EXPECT_NO_FAILURE();
}
#endif

}  // namespace
