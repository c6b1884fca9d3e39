#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/cpus.hpp"
#include "common/panic.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-core/task/task_pool.hpp"

namespace {

using namespace std::chrono_literals;
using kelvane_core::sync::unbounded_channel;
using kelvane_core::task::block_on;
using kelvane_core::task::current_waker;
using kelvane_core::task::Task;
using kelvane_core::task::TaskPool;
using kelvane_core::task::Waker;

// A value set once from outside; tasks wait for it through their wakers.
struct Gate {
    std::mutex mutex;
    bool open = false;
    std::vector<Waker> waiting;

    std::optional<int> poll(const Waker& waker) {
        std::lock_guard lock(mutex);
        if (open) return 1;
        waiting.push_back(waker);
        return std::nullopt;
    }
    void release() {
        std::vector<Waker> wake;
        {
            std::lock_guard lock(mutex);
            open = true;
            wake.swap(waiting);
        }
        for (auto& w : wake) w.wake();
    }
};

Task<int> add_one(int x) {
    co_return x + 1;
}
Task<int> nested(int x) {
    int a = co_await add_one(x);
    int b = co_await add_one(a);
    co_return b;
}

TEST(TaskTest, BlockOnRunsNestedTasksToTheirEnd) {
    EXPECT_EQ(block_on(nested(1)), 3);
}

TEST(TaskTest, BlockOnSleepsUntilWokenFromAnotherThread) {
    Gate gate;
    std::jthread opener([&] {
        std::this_thread::sleep_for(20ms);
        gate.release();
    });
    auto waiting = [](Gate& g) -> Task<int> {
        co_return co_await kelvane_core::task::poll_fn([&g](const Waker& w) { return g.poll(w); });
    };
    EXPECT_EQ(block_on(waiting(gate)), 1);
}

TEST(TaskTest, WakersOfOneTaskCompareEqualAndOthersDoNot) {
    auto pair = [](std::vector<Waker>& out) -> Task<void> {
        out.push_back(current_waker());
        out.push_back(current_waker());
        co_return;
    };
    std::vector<Waker> first;
    std::vector<Waker> second;
    block_on(pair(first));
    block_on(pair(second));
    EXPECT_TRUE(first[0] == first[1]);
    EXPECT_FALSE(first[0] == second[0]);
    // A waker of a task that is gone does nothing.
    first[0].wake();
}

TEST(TaskPoolTest, RunsTasksOnNamedWorkersAndResumesWokenOnes) {
    Gate gate;
    auto [sender, receiver] = unbounded_channel<std::string>();
    {
        TaskPool pool(2, "test-pool");
        EXPECT_EQ(pool.worker_count(), 2u);
        for (int i = 0; i < 4; ++i) {
            pool.spawn([](Gate& g, kelvane_core::sync::Sender<std::string> out) -> Task<void> {
                co_await kelvane_core::task::poll_fn([&g](const Waker& w) { return g.poll(w); });
                (void)out.send(common::current_thread_name());
            }(gate, sender));
        }
        std::this_thread::sleep_for(10ms);
        gate.release();
        for (int i = 0; i < 4; ++i) {
            auto name = receiver.recv_timeout(5s);
            ASSERT_TRUE(name.has_value());
            EXPECT_TRUE(*name == "test-pool-0" || *name == "test-pool-1") << *name;
        }
    }
}

// A pool of the default size takes one worker per processor the program may
// run on: pinned to one or two of the machine's, it is that many, not the
// machine's count (whose extra workers would only crowd the pinned ones).
TEST(TaskPoolTest, ADefaultPoolHasAWorkerPerProcessorOfTheAffinity) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mine)) cpus.push_back(cpu);
    ASSERT_FALSE(cpus.empty());
    for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
        if (cpus.size() < pinned) continue;
        std::size_t usable = 0;
        std::size_t workers = 0;
        // A thread of its own, so that the test program's own mask stays.
        std::thread([&] {
            cpu_set_t narrow;
            CPU_ZERO(&narrow);
            for (std::size_t i = 0; i < pinned; ++i) CPU_SET(cpus[i], &narrow);
            if (::sched_setaffinity(0, sizeof narrow, &narrow) != 0) return;
            usable = common::usable_cpus_or_one();
            workers = TaskPool().worker_count();
        }).join();
        EXPECT_EQ(usable, pinned);
        EXPECT_EQ(workers, pinned) << "pinned to " << pinned << " of " << cpus.size() << " processors";
    }
}

TEST(TaskPoolTest, DroppingThePoolDestroysTasksThatNeverEnded) {
    auto alive = std::make_shared<int>(0);
    Gate gate;
    {
        TaskPool pool(1, "test-pool");
        pool.spawn([](std::shared_ptr<int> held, Gate& g) -> Task<void> {
            co_await kelvane_core::task::poll_fn([&g](const Waker& w) { return g.poll(w); });
            ++*held;
        }(alive, gate));
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(gate.mutex);
                if (!gate.waiting.empty()) break;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(alive.use_count(), 1);
    EXPECT_EQ(*alive, 0);
    gate.release();
}

// Waits until `gate` has a task waiting on it; false after five seconds
// without one.
bool someone_waits(Gate& gate) {
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard lock(gate.mutex);
            if (!gate.waiting.empty()) return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Waits until `gone` has expired; false after five seconds with it alive.
template <class T>
bool expires(const std::weak_ptr<T>& gone) {
    for (int i = 0; i < 5000 && !gone.expired(); ++i) std::this_thread::sleep_for(1ms);
    return gone.expired();
}

// The last owner of a pool may be one of its own tasks (a load whose loader
// holds the resource manager that holds the pool). The pool then goes on its
// own worker, which cannot join itself: the program must go on, the pool
// must be gone, and a task still running when its pool went is destroyed
// once it waits, never under its own feet.
TEST(TaskPoolTest, APoolDroppedByOneOfItsOwnTasksGoesWithoutJoiningItsWorker) {
    struct Case {
        std::string what;
        std::size_t workers;
        bool task_goes_on;  // the task lets go of the pool and then waits, else it ends
    };
    const std::vector<Case> cases = {
        {"one worker, the task ends", 1, false},
        {"three workers, the task ends", 3, false},
        {"one worker, the task goes on waiting", 1, true},
        {"three workers, the task goes on waiting", 3, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Gate start;
        Gate never;                             // the task that goes on waits here for good
        auto frame = std::make_shared<int>(0);  // lives as long as the task's frame
        const std::weak_ptr<int> frame_alive = frame;
        auto [sender, receiver] = unbounded_channel<std::string>();
        auto pool = std::make_shared<TaskPool>(k.workers, "test-pool");
        const std::weak_ptr<TaskPool> watched = pool;
        pool->spawn([](std::shared_ptr<TaskPool> held, std::shared_ptr<int> /*frame*/, bool goes_on, Gate& g,
                       Gate& later, kelvane_core::sync::Sender<std::string> out) -> Task<void> {
            co_await kelvane_core::task::poll_fn([&g](const Waker& w) { return g.poll(w); });
            (void)out.send(common::current_thread_name());
            if (!goes_on) co_return;  // `held` goes with the ended frame
            held.reset();
            (void)out.send("went on");
            co_await kelvane_core::task::poll_fn([&later](const Waker& w) { return later.poll(w); });
            (void)out.send("woke after its pool went");
        }(pool, std::move(frame), k.task_goes_on, start, never, sender));
        pool.reset();  // the task's reference is the last one
        ASSERT_TRUE(someone_waits(start));
        start.release();
        const auto ran_on = receiver.recv_timeout(5s);
        ASSERT_TRUE(ran_on.has_value());
        EXPECT_TRUE(ran_on->starts_with("test-pool-")) << *ran_on;
        if (k.task_goes_on) {
            EXPECT_EQ(receiver.recv_timeout(5s), std::optional<std::string>("went on"));
        }
        EXPECT_TRUE(expires(watched)) << "the pool outlived its last owner";
        EXPECT_TRUE(expires(frame_alive)) << "the task's frame outlived its pool";
        never.release();
        EXPECT_EQ(receiver.recv_timeout(20ms), std::nullopt) << "a task of a pool that is gone never goes on";
    }
}

TEST(ChannelTest, SendsInOrderAndRefusesOnceTheReceiverIsGone) {
    auto [sender, receiver] = unbounded_channel<int>();
    auto copy = sender;
    EXPECT_TRUE(sender.send(1));
    EXPECT_TRUE(copy.send(2));
    EXPECT_EQ(receiver.try_recv(), 1);
    EXPECT_EQ(receiver.try_recv(), 2);
    EXPECT_EQ(receiver.try_recv(), std::nullopt);
    EXPECT_EQ(receiver.recv_timeout(1ms), std::nullopt);
    { auto gone = std::move(receiver); }
    auto refused = sender.send(7);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), 7);
}

}  // namespace
