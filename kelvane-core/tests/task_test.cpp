#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
