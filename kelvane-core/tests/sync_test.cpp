#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "common/panic.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/sync/poisoning_mutex.hpp"
#include "kelvane-core/sync/rw_lock.hpp"

namespace {

using namespace std::chrono_literals;
using kelvane_core::sync::Mutex;
using kelvane_core::sync::PoisoningMutex;
using kelvane_core::sync::RwLock;

constexpr auto test_limit = 500ms;

// Holds the lock on another thread for `hold`, then lets go. Returns once the
// other thread holds it.
template <class Lock>
std::jthread hold_on_another_thread(Lock lock, std::chrono::milliseconds hold) {
    auto holding = std::make_shared<std::atomic<bool>>(false);
    std::jthread holder([holding, hold, lock = std::move(lock)]() mutable {
        auto guard = lock();
        *holding = true;
        std::this_thread::sleep_for(hold);
    });
    while (!*holding) std::this_thread::yield();
    return holder;
}

TEST(SafeLock, WaitsForAHolderThatLetsGoInTime) {
    Mutex<int> mutex(1);
    auto holder = hold_on_another_thread([&] { return mutex.safe_lock(); }, 200ms);
    auto guard = mutex.safe_lock_within(test_limit);
    EXPECT_EQ(*guard, 1);
    *guard = 2;

    PoisoningMutex<int> poisoning(1);
    auto other = hold_on_another_thread([&] { return std::move(poisoning.safe_lock().value()); }, 200ms);
    auto taken = poisoning.safe_lock_within(test_limit);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(**taken, 1);
}

TEST(SafeLock, AHolderThatKeepsItStopsTheWaiterWithLockTimeout) {
    Mutex<int> mutex;
    auto holder = hold_on_another_thread([&] { return mutex.safe_lock(); }, 700ms);
    common::PanicCatcher catcher;
    const auto start = std::chrono::steady_clock::now();
    try {
        auto guard = mutex.safe_lock_within(test_limit);
        FAIL() << "the lock was taken";
    } catch (const common::PanicCaught& stop) {
        EXPECT_STREQ(stop.what(), "lock timeout");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, test_limit);

    PoisoningMutex<int> poisoning;
    auto other = hold_on_another_thread([&] { return std::move(poisoning.safe_lock().value()); }, 700ms);
    EXPECT_THROW(
        {
            try {
                auto taken = poisoning.safe_lock_within(test_limit);
            } catch (const common::PanicCaught& stop) {
                EXPECT_STREQ(stop.what(), "lock timeout");
                throw;
            }
        },
        common::PanicCaught);
}

TEST(SafeLock, LockingTwiceOnOneThreadIsNotReentrantAndTimesOut) {
    Mutex<int> mutex;
    auto first = mutex.safe_lock();
    common::PanicCatcher catcher;
    try {
        auto second = mutex.safe_lock_within(test_limit);
        FAIL() << "the lock was taken twice";
    } catch (const common::PanicCaught& stop) {
        EXPECT_STREQ(stop.what(), "lock timeout");
    }
}

TEST(PoisoningMutex, AHolderEndedByACaughtPanicPoisonsIt) {
    PoisoningMutex<int> mutex(5);
    {
        common::PanicCatcher catcher;
        try {
            auto guard = mutex.safe_lock();
            ASSERT_TRUE(guard.has_value());
            **guard = 6;
            common::panic("the sound context broke");
        } catch (const common::PanicCaught&) {
        }
    }
    EXPECT_TRUE(mutex.is_poisoned());
    auto next = mutex.safe_lock();
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(*next.error().guard, 6);  // the poisoned failure still carries the guard
}

TEST(RwLock, ReadersShareAndAWriterChangesTheValue) {
    RwLock<int> lock(3);
    {
        auto a = lock.read();
        auto b = lock.read();
        EXPECT_EQ(*a + *b, 6);
    }
    *lock.write() = 4;
    EXPECT_EQ(*lock.read(), 4);
}

}  // namespace
