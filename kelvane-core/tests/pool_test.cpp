#include "kelvane-core/pool/pool.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "common/panic.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/multi_borrow.hpp"

namespace {

using kelvane_core::pool::ErasedHandle;
using kelvane_core::pool::Handle;
using kelvane_core::pool::MultiBorrowContext;
using kelvane_core::pool::Pool;
using kelvane_core::pool::PoolError;
using kelvane_core::pool::PoolErrorKind;

using H = Handle<int>;

// The text a stop carries, or a note that nothing stopped.
template <class F>
std::string stop_text(F&& f) {
    common::PanicCatcher catcher;
    try {
        f();
    } catch (const common::PanicCaught& stop) {
        return stop.what();
    }
    return "<did not stop>";
}

TEST(Pool, HandlesReportFreedAndReusedRecordsExactly) {
    Pool<int> pool;
    const H first = pool.spawn(10);
    EXPECT_EQ(first, H(0, 1));
    EXPECT_EQ(pool.free(first), 10);
    EXPECT_EQ(pool.try_borrow(first).error().text(), "There's no object at 0:1 handle.");

    const H second = pool.spawn(20);
    EXPECT_EQ(second, H(0, 2));
    EXPECT_EQ(
        pool.try_borrow(first).error().text(),
        "The generation 1 of the handle is invalid! It means that the object at the handle was freed and "
        "it position was taken by some other object.");
    EXPECT_EQ(pool.try_borrow(first).error(), PoolError::stale_generation(1));
    EXPECT_EQ(pool.borrow(second), 20);

    // The none handle never names an object, even on an occupied record 0.
    EXPECT_EQ(pool.try_borrow(H::NONE).error(), PoolError::stale_generation(0));
    // A generation above the record's is stale too, not a missing object.
    EXPECT_EQ(pool.try_borrow_mut(H(0, 3)).error(), PoolError::stale_generation(3));
    EXPECT_EQ(pool.try_borrow(H(9, 1)).error().text(),
              "The index 9 of the handle is invalid and does not point to any object!");

    EXPECT_EQ(stop_text([&] { pool.borrow(H(9, 1)); }),
              "The index 9 of the handle is invalid and does not point to any object!");
    EXPECT_EQ(stop_text([&] { pool.free(first); }), pool.try_borrow(first).error().text());
}

TEST(Pool, FreedIndicesAreReusedLastFreedFirst) {
    Pool<int> pool;
    const H a = pool.spawn(1);
    pool.spawn(2);
    const H c = pool.spawn(3);
    pool.free(a);
    pool.free(c);
    EXPECT_EQ(pool.next_spawn_handle(), H(2, 2));
    EXPECT_EQ(pool.spawn(4), H(2, 2));
    EXPECT_EQ(pool.spawn(5), H(0, 2));
    EXPECT_EQ(pool.next_spawn_handle(), H(3, 1));
    EXPECT_EQ(pool.alive_count(), 3u);
    EXPECT_EQ(pool.record_count(), 3u);

    // A producer is told the handle its object will have.
    const H made =
        pool.spawn_with([](H handle) { return static_cast<int>(handle.index * 100 + handle.generation); });
    EXPECT_EQ(pool.borrow(made), 301);
}

TEST(Pool, SpawnAtAnIndexFillsGapsAndRespectsTheStack) {
    Pool<std::string> pool;
    EXPECT_EQ(pool.spawn_at_internal(5, 0, "five").value(), Handle<std::string>(5, 1));
    EXPECT_EQ(pool.record_count(), 6u);
    EXPECT_EQ(pool.alive_count(), 1u);
    EXPECT_THAT(pool.free_stack(), testing::ElementsAre(0u, 1u, 2u, 3u, 4u));
    EXPECT_EQ(pool.spawn("four"), Handle<std::string>(4, 2));

    // An occupied index gives the object back and changes nothing.
    const auto refused = pool.spawn_at_internal(5, 7, "again");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "again");
    EXPECT_EQ(pool.borrow(Handle<std::string>(5, 1)), "five");

    // An index inside the stack is taken out of it, keeping the others' order.
    EXPECT_EQ(pool.spawn_at_internal(1, 9, "one").value(), Handle<std::string>(1, 9));
    EXPECT_THAT(pool.free_stack(), testing::ElementsAre(0u, 2u, 3u));

    // A reserved record is not on the stack: that is a caller's mistake.
    auto [ticket, object] = pool.take_with_ticket(Handle<std::string>(4, 2));
    EXPECT_EQ(stop_text([&] { (void)pool.spawn_at_internal(4, 0, "x"); }),
              "free_stack must contain the index of the empty record (most likely attempting to spawn at a "
              "reserved index)!");
    pool.return_with_ticket(std::move(ticket), std::move(object));
}

TEST(Pool, ATicketKeepsItsRecordUntilTheObjectComesBack) {
    Pool<int> pool;
    const H a = pool.spawn(1);
    pool.spawn(2);
    auto [ticket, object] = pool.take_with_ticket(a);
    EXPECT_EQ(object, 1);
    EXPECT_EQ(pool.try_borrow(a).error(), PoolError::about(PoolErrorKind::NoObject, a));
    EXPECT_EQ(pool.spawn(3), H(2, 1));  // the reserved record is not reused
    EXPECT_EQ(pool.alive_count(), 2u);
    pool.return_with_ticket(std::move(ticket), object + 10);
    EXPECT_EQ(pool.borrow(a), 11);

    EXPECT_FALSE(pool.try_take_with_ticket(H(7, 1)).has_value());
    auto taken = pool.try_take_with_ticket(a);
    ASSERT_TRUE(taken.has_value());
    pool.forget_ticket(std::move(taken->first));
    EXPECT_EQ(pool.alive_count(), 2u);
    EXPECT_EQ(pool.spawn(4), H(3, 1));
}

TEST(Pool, AnUnconsumedTicketStopsTheProgram) {
    Pool<int> pool;
    for (int i = 0; i < 4; ++i) pool.spawn(i);
    EXPECT_EQ(
        stop_text([&] { auto taken = pool.take_with_ticket(H(3, 1)); }),
        "An object at index 3 must be returned to a pool it was taken from! Call Pool::forget_ticket if you "
        "don't need the object anymore.");
}

TEST(Pool, BorrowingTwoRecordsAtOnce) {
    Pool<int> pool;
    const H a = pool.spawn(1);
    const H b = pool.spawn(2);
    auto [x, y] = pool.borrow_two_mut(a, b);
    std::swap(x, y);
    EXPECT_EQ(pool.borrow(a), 2);
    EXPECT_EQ(pool.borrow(b), 1);
    EXPECT_THAT(stop_text([&] { pool.borrow_two_mut(a, H(0, 5)); }), testing::HasSubstr("index 0"));
    EXPECT_EQ(stop_text([&] { pool.borrow_two_mut(a, H(4, 1)); }),
              "The index 4 of the handle is invalid and does not point to any object!");
}

TEST(Pool, ACopyKeepsGenerationsAndTheFreeStack) {
    Pool<int> pool;
    const H a = pool.spawn(1);
    const H b = pool.spawn(2);
    pool.spawn(3);
    pool.free(a);
    const H a2 = pool.spawn(4);
    pool.free(b);
    {
        MultiBorrowContext<int> borrows(pool);
        auto held = borrows.try_get(a2);
        Pool<int> copy = pool;
        EXPECT_EQ(copy.borrow(a2), 4);
        EXPECT_EQ(copy.try_borrow(a).error(), PoolError::stale_generation(1));
        EXPECT_EQ(copy.free_stack(), pool.free_stack());
        EXPECT_EQ(copy.records()[0].borrow_count, 0);
        EXPECT_EQ(pool.records()[0].borrow_count, 1);
        EXPECT_EQ(copy.next_spawn_handle(), H(1, 2));
    }
}

TEST(Pool, WalksSkipFreeAndReservedRecords) {
    Pool<int> pool;
    pool.spawn(10);
    const H b = pool.spawn(20);
    pool.spawn(30);
    const H d = pool.spawn(40);
    pool.free(b);
    auto [ticket, object] = pool.take_with_ticket(d);
    EXPECT_EQ(pool.debug(), "Pool { 0:1: 10, 2:1: 30 }");
    std::vector<std::pair<H, int>> seen;
    for (auto [handle, value] : pool.pairs()) seen.emplace_back(handle, value);
    EXPECT_THAT(seen, testing::ElementsAre(std::pair(H(0, 1), 10), std::pair(H(2, 1), 30)));
    EXPECT_EQ(pool.alive_count(), 2u);
    EXPECT_EQ(pool.record_count(), 4u);

    // A walk by index sees every record that ever held an object.
    EXPECT_EQ(pool.handle_from_index(1), H(1, 1));
    EXPECT_EQ(pool.handle_from_index(4), H::NONE);
    pool.forget_ticket(std::move(ticket));

    EXPECT_EQ(Pool<std::string>().debug(), "Pool");
    Pool<std::string> names;
    names.spawn("a\"b");
    EXPECT_EQ(names.debug(), "Pool { 0:1: \"a\\\"b\" }");
}

TEST(Handle, TextFormsAndHashing) {
    const H h(7, 2);
    EXPECT_EQ(h.to_string(), "7:2");
    EXPECT_EQ(fmt::format("{}", h), "7:2");
    EXPECT_EQ(h.debug(), "[Idx: 7; Gen: 2]");
    EXPECT_EQ(testing::PrintToString(h), "[Idx: 7; Gen: 2]");
    const ErasedHandle erased = h;
    EXPECT_EQ(erased.to_string(), "7:2");
    EXPECT_EQ(erased.debug(), "ErasedHandle { index: 7, generation: 2 }");
    EXPECT_EQ(H(erased), h);

    EXPECT_TRUE(H::NONE.is_none());
    EXPECT_TRUE(H().is_none());
    EXPECT_TRUE(H(0, 1).is_some());
    EXPECT_TRUE(H(1, 0).is_some());

    // Index, then generation, each as a 32-bit step of the engine hasher.
    kelvane_core::hash::FastHasher expected;
    expected.write_u32(7);
    expected.write_u32(2);
    EXPECT_EQ(kelvane_core::hash::Hasher<H>()(h), expected.finish());
}

TEST(MultiBorrowContext, SharedAndExclusiveBorrowsFollowTheRules) {
    Pool<int> pool;
    const H h = pool.spawn(1);
    const H other = pool.spawn(2);
    {
        MultiBorrowContext<int> borrows(pool);
        {
            auto first = borrows.try_get(h);
            auto second = borrows.try_get(h);
            ASSERT_TRUE(first.has_value());
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(**first + **second, 2);
            const auto refused = borrows.try_get_mut(h);
            ASSERT_FALSE(refused.has_value());
            EXPECT_EQ(refused.error().text(),
                      "An object at 0:1 handle cannot be borrowed mutably, because it is already borrowed "
                      "immutably.");
        }
        {
            auto exclusive = borrows.try_get_mut(h);
            ASSERT_TRUE(exclusive.has_value());
            **exclusive = 5;
            EXPECT_EQ(borrows.try_get(h).error().text(),
                      "An object at 0:1 handle cannot be borrowed immutably, because it is already borrowed "
                      "mutably.");
            EXPECT_EQ(borrows.try_get_mut(h).error().kind, PoolErrorKind::AlreadyBorrowedMutably);
            // Another record is free to borrow meanwhile.
            EXPECT_TRUE(borrows.try_get_mut(other).has_value());
        }
        EXPECT_TRUE(borrows.try_get_mut(h).has_value());
        EXPECT_EQ(borrows.try_get(H(0, 9)).error(), PoolError::stale_generation(9));

        EXPECT_EQ(borrows.free(other).value(), 2);
        EXPECT_EQ(borrows.try_get(other).error().kind, PoolErrorKind::NoObject);
        EXPECT_TRUE(pool.free_stack().empty());  // not before the context ends
    }
    EXPECT_THAT(pool.free_stack(), testing::ElementsAre(1u));
    EXPECT_EQ(pool.borrow(h), 5);
    EXPECT_EQ(pool.records()[0].borrow_count, 0);
}

}  // namespace
