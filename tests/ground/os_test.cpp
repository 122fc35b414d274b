/*
 * Checks events, threads, the mutex, processor counts, sleeping and library paths against real
 * threads and the running kernel. Events and thread handles are passed by address, and closing one
 * sets the caller's variable to null. Tests that need a second thread block on its result or join
 * it before their locals go out of scope. Timing checks set only a lower bound on elapsed time, so
 * a busy machine may overrun.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/os/mutex.h"
#include "platform/os/os.h"

namespace trovix {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(OsEvent, AutoResetEventIsTakenByOneWait) {
    os_event event = nullptr;
    ASSERT_EQ(event_create(&event, false, false), 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event_wait(&event, 0), kWaitTimedOut);
    event_set(&event);
    EXPECT_EQ(event_wait(&event, 0), kWaitSignalled);
    // The wait before this one consumed the signal, so the event is unsignalled again without an
    // explicit reset.
    EXPECT_EQ(event_wait(&event, 0), kWaitTimedOut);

    // Two waiters, one signal: exactly one of them wakes.
    std::atomic<int> woken = 0;
    // Adds 1 for a signalled wait and 0 for a timeout. The 300 ms limit lets the losing waiter
    // return, so both joins finish.
    const auto wait = [&] { woken += event_wait(&event, 300) == kWaitSignalled; };
    std::thread first(wait);
    std::thread second(wait);
    // Gives both threads time to block, well within their 300 ms. A signal set before either waits
    // would stay until one takes it, so the count is still 1.
    std::this_thread::sleep_for(milliseconds(50));
    event_set(&event);
    first.join();
    second.join();
    EXPECT_EQ(woken, 1);
    event_close(&event);
    EXPECT_EQ(event, nullptr);
}

TEST(OsEvent, ManualResetEventStaysSignalled) {
    os_event event = nullptr;
    ASSERT_EQ(event_create(&event, true, true), 0);
    EXPECT_EQ(event_wait(&event, 0), kWaitSignalled);
    // With no limit, this would hang if the wait above had used up the signal.
    EXPECT_EQ(event_wait(&event, kWaitForEver), kWaitSignalled);
    event_close(&event);
}

TEST(OsEvent, WaitWithoutLimitEndsWithTheSignal) {
    os_event event = nullptr;
    ASSERT_EQ(event_create(&event, false, false), 0);
    // The explicit async policy matters: a deferred call would make wait_for answer deferred
    // instead of timeout.
    auto waiting = std::async(std::launch::async, [&] { return event_wait(&event, kWaitForEver); });
    EXPECT_EQ(waiting.wait_for(milliseconds(50)), std::future_status::timeout);
    event_set(&event);
    EXPECT_EQ(waiting.get(), kWaitSignalled);

    const auto start = steady_clock::now();
    EXPECT_EQ(event_wait(&event, 30), kWaitTimedOut);
    EXPECT_GE(steady_clock::now() - start, milliseconds(30));
    event_close(&event);
}

TEST(OsThread, RunsTheRoutineWithItsArgument) {
    struct Work {
        os_event done = nullptr;
        std::atomic<int> runs = 0;
    } work;
    ASSERT_EQ(event_create(&work.done, false, false), 0);
    const auto routine = [](void* argument) -> uint32_t {
        auto& self = *static_cast<Work*>(argument);
        // Counted before the signal, so a waiter that wakes finds its run already included.
        ++self.runs;
        event_set(&self.done);
        return 0;
    };

    os_thread without_id = nullptr;
    ASSERT_EQ(thread_create(&without_id, routine, &work, nullptr), 0);
    ASSERT_NE(without_id, nullptr);
    EXPECT_EQ(event_wait(&work.done, 5000), kWaitSignalled);

    os_thread with_id = nullptr;
    uint32_t first_id = 0;
    uint32_t second_id = 0;
    ASSERT_EQ(thread_create(&with_id, routine, &work, &first_id), 0);
    EXPECT_EQ(event_wait(&work.done, 5000), kWaitSignalled);
    thread_close(&with_id);
    ASSERT_EQ(thread_create(&with_id, routine, &work, &second_id), 0);
    EXPECT_NE(first_id, 0u);
    EXPECT_NE(first_id, second_id);

    // The third run was never waited for through the event. Closing the handles must come before
    // event_close, because that routine may still be using the event and the local work object.
    thread_close(&without_id);
    thread_close(&with_id);
    EXPECT_EQ(without_id, nullptr);
    EXPECT_EQ(with_id, nullptr);
    EXPECT_EQ(work.runs, 3);  // thread_close has waited for each.
    event_close(&work.done);
}

TEST(OsMutex, OwnerMayEnterAgainOthersWait) {
    os_mutex mutex;
    // Tries the lock from a new thread, since the owner's own attempt would succeed. The get()
    // blocks, so the answer is known while the caller's guards are still held.
    const auto taken_elsewhere = [&] {
        return std::async(std::launch::async,
                          [&] {
                              const bool taken = mutex.try_lock();
                              if (taken) mutex.unlock();
                              return taken;
                          })
            .get();
    };
    {
        const std::lock_guard outer(mutex);
        const std::lock_guard inner(mutex);
        EXPECT_FALSE(taken_elsewhere());
    }
    EXPECT_TRUE(taken_elsewhere());
}

TEST(OsCpuCount, FollowsTheAffinityOfTheCaller) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    // At most three processors: 8 allowed gives 3, 2 allowed gives 2.
    const int usable = std::min(CPU_COUNT(&allowed), 3);
    EXPECT_GE(get_cpu_count(CpuCount::system), static_cast<uint32_t>(usable));
    EXPECT_GE(get_cpu_count(CpuCount::system_active), 1u);

    // On a thread of its own, so that the test program keeps its processors.
    const uint32_t counted = std::async(std::launch::async, [&] {
                                 cpu_set_t some;
                                 CPU_ZERO(&some);
                                 // Ends because usable never exceeds the number of allowed
                                 // processors. With 1, 4, 6 and 7 allowed, it keeps 1, 4 and 6.
                                 for (int cpu = 0, kept = 0; kept < usable; ++cpu) {
                                     if (CPU_ISSET(cpu, &allowed)) {
                                         CPU_SET(cpu, &some);
                                         ++kept;
                                     }
                                 }
                                 // Zero can't equal usable, which is at least 1, so a refused
                                 // affinity fails the test.
                                 if (sched_setaffinity(0, sizeof some, &some) != 0) return 0u;
                                 return get_cpu_count(CpuCount::process_affinity);
                             }).get();
    EXPECT_EQ(counted, static_cast<uint32_t>(usable));
}

TEST(OsSleep, SleepsAtLeastThatLong) {
    const auto start = steady_clock::now();
    sleep_ms(20);
    EXPECT_GE(steady_clock::now() - start, milliseconds(20));
}

TEST(OsLibrary, OwnDirectoryIsTheBinarysWithItsSeparator) {
    const auto program = std::filesystem::canonical("/proc/self/exe");
    // Appending an empty path adds the trailing separator: /a/b/prog becomes /a/b/.
    const auto expected = (program.parent_path() / "").string();
    EXPECT_EQ(own_directory(), std::u16string(expected.begin(), expected.end()));
    EXPECT_EQ(library_open(u"/nonexistent/qv_none.so"), nullptr);
}

}  // namespace
}  // namespace trovix
