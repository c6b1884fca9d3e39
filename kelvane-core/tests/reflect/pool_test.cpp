// Pools through reflection (an array of records, empty ones absent) and
// access to a part of a pooled object by its type.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "kelvane-core/pool/multi_borrow.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_pool {

using namespace kelvane_core::reflect;
using kelvane_core::pool::Handle;
using kelvane_core::pool::MultiBorrowContext;
using kelvane_core::pool::Pool;
using kelvane_core::pool::PoolErrorKind;

struct Beacon {
    float range = 0.0f;
    std::uint32_t channel = 0;
    bool operator==(const Beacon&) const = default;
};
KELVANE_REFLECT(Beacon, "kelvane_core_tests::reflect_pool::Beacon", "kelvane-core-tests",
                KELVANE_FIELD(range), KELVANE_FIELD(channel))

struct Yard {
    Pool<Beacon> beacons;
};
KELVANE_REFLECT(Yard, "kelvane_core_tests::reflect_pool::Yard", "kelvane-core-tests", KELVANE_FIELD(beacons))

// A payload holder of its own, which names itself.
struct TaggedPayload : kelvane_core::pool::OptionPayload<Beacon> {
    using OptionPayload::OptionPayload;
    static constexpr std::string_view type_name = "kelvane_core_tests::reflect_pool::TaggedPayload";
};

// Three records, the middle one free.
Pool<Beacon> three_records() {
    Pool<Beacon> pool;
    pool.spawn(Beacon{10.0f, 1});
    const auto middle = pool.spawn(Beacon{20.0f, 2});
    pool.spawn(Beacon{30.0f, 3});
    (void)pool.free(middle);
    return pool;
}

TEST(ReflectPool, APoolIsAnArrayOfItsRecordsWithEmptyOnesAbsent) {
    Pool<Beacon> pool = three_records();
    const Ref view = Ref::of(pool);
    EXPECT_EQ(view.type_name(), "kelvane_core::pool::Pool<kelvane_core_tests::reflect_pool::Beacon>");
    EXPECT_EQ(Ref::of(Pool<Beacon, TaggedPayload>()).type_name(),
              "kelvane_core::pool::Pool<kelvane_core_tests::reflect_pool::Beacon, "
              "kelvane_core_tests::reflect_pool::TaggedPayload>");
    EXPECT_EQ(view.doc(), "");
    EXPECT_EQ(view.assembly_name(), "kelvane-core");
    EXPECT_TRUE(field_names(view).empty());
    EXPECT_EQ(view.debug_text(),
              "Pool { 0:1: Beacon { range: 10.0, channel: 1 }, 2:1: Beacon { range: 30.0, channel: 3 } }");

    int calls = 0;
    view.as_array([&](std::optional<ArrayRef> array) {
        ++calls;
        ASSERT_TRUE(array.has_value());
        EXPECT_EQ(array->reflect_len(), 3u);
        EXPECT_EQ(array->reflect_index(0)->ptr, pool.object_at(0));
        EXPECT_FALSE(array->reflect_index(1).has_value());
        EXPECT_EQ(array->reflect_index(2)->type_name(), "kelvane_core_tests::reflect_pool::Beacon");
        EXPECT_FALSE(array->reflect_index(3).has_value());
    });
    Mut::of(pool).as_array_mut([&](std::optional<ArrayMut> array) {
        ++calls;
        ASSERT_TRUE(array.has_value());
        EXPECT_FALSE(array->reflect_index_mut(1).has_value());
        EXPECT_FALSE(array->reflect_index_mut(3).has_value());
        ASSERT_TRUE(array->reflect_index_mut(2)->set(ReflectBox::make<Beacon>(Beacon{35.0f, 4})).has_value());
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(pool.borrow(Handle<Beacon>(2, 1)), (Beacon{35.0f, 4}));

    // Field paths walk into a pool by record index.
    Yard yard{three_records()};
    resolve_path_mut(Mut::of(yard), "beacons[2].channel", [](std::expected<Mut, ReflectPathError> channel) {
        ASSERT_TRUE(channel.has_value());
        EXPECT_TRUE(channel->set(ReflectBox::make<std::uint32_t>(9u)).has_value());
    });
    EXPECT_EQ(yard.beacons.borrow(Handle<Beacon>(2, 1)).channel, 9u);
}

TEST(ReflectPool, ACloneKeepsGenerationsAndTheFreeStackWithNoBorrowsAndSetReplacesThePool) {
    Pool<Beacon> pool = three_records();
    pool.spawn(Beacon{});  // reuses record 1 at generation 2
    (void)pool.free(Handle<Beacon>(0, 1));
    std::optional<ReflectBox> clone;
    {
        MultiBorrowContext<Beacon> context(pool);
        auto held = context.try_get(Handle<Beacon>(2, 1));
        ASSERT_TRUE(held.has_value());
        ASSERT_EQ(pool.records()[2].borrow_count, 1);
        clone = Ref::of(pool).try_clone_box();
    }
    ASSERT_TRUE(clone.has_value());
    auto copy = take<Pool<Beacon>>(std::move(*clone));
    ASSERT_TRUE(copy.has_value());
    ASSERT_EQ(copy->record_count(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->records()[i].generation, pool.records()[i].generation);
        EXPECT_EQ(copy->records()[i].borrow_count, 0);
    }
    EXPECT_EQ(copy->free_stack(), pool.free_stack());
    EXPECT_EQ(copy->borrow(Handle<Beacon>(1, 2)), Beacon{});
    EXPECT_EQ(copy->next_spawn_handle(), (Handle<Beacon>(0, 2)));

    Pool<Beacon> other;
    other.spawn(Beacon{1.0f, 1});
    auto previous = Mut::of(other).set(ReflectBox::make<Pool<Beacon>>(std::move(*copy)));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(other.record_count(), 3u);
    EXPECT_EQ(take<Pool<Beacon>>(std::move(*previous))->alive_count(), 1u);
    EXPECT_FALSE(Mut::of(other).set(ReflectBox::make<Pool<std::uint32_t>>()).has_value());
}

// ---------------------------------------------------------------------------
// Typed access

struct Glow {
    float strength = 1.0f;
};
KELVANE_REFLECT(Glow, "kelvane_core_tests::reflect_pool::Glow", "kelvane-core-tests", KELVANE_FIELD(strength))

// Answers for itself and for its glow; `lies` hands out the glow under its
// own id.
struct Lamp {
    Glow glow;
    bool lies = false;

    std::optional<AnyRef> query_component_ref(TypeId id) const {
        if (id == type_id_of<Lamp>) return AnyRef{this, type_id_of<Lamp>};
        if (id == type_id_of<Glow>) return AnyRef{&glow, lies ? type_id_of<Lamp> : type_id_of<Glow>};
        return std::nullopt;
    }
    std::optional<AnyMut> query_component_mut(TypeId id) {
        if (id == type_id_of<Lamp>) return AnyMut{this, type_id_of<Lamp>};
        if (id == type_id_of<Glow>) return AnyMut{&glow, lies ? type_id_of<Lamp> : type_id_of<Glow>};
        return std::nullopt;
    }
};

TEST(PoolTypedAccess, APartTheObjectOffersIsReachedAndAnyOtherTypeIsWrongType) {
    Pool<Lamp> lamps;
    const Handle<Lamp> lamp = lamps.spawn(Lamp{Glow{2.5f}});
    const Handle<Lamp> liar = lamps.spawn(Lamp{Glow{1.0f}, true});

    ASSERT_TRUE(lamps.try_get<Glow>(lamp).has_value());
    EXPECT_EQ(*lamps.try_get<Glow>(lamp), &lamps.borrow(lamp).glow);
    EXPECT_EQ(*lamps.try_get<Lamp>(lamp), &lamps.borrow(lamp));
    (*lamps.try_get_mut<Glow>(lamp))->strength = 4.0f;
    EXPECT_EQ(lamps.borrow(lamp).glow.strength, 4.0f);

    EXPECT_EQ(lamps.try_get<Beacon>(lamp).error().text(),
              "The type of the object at the handle 0:1 is different from what was requested!");
    EXPECT_EQ(lamps.try_get_mut<Beacon>(lamp).error().kind, PoolErrorKind::WrongType);
    // A part handed out under another type's id is refused too.
    EXPECT_EQ(lamps.try_get<Glow>(liar).error().kind, PoolErrorKind::WrongType);
    // The handle's own checks come first.
    EXPECT_EQ(lamps.try_get<Glow>(Handle<Lamp>(7, 1)).error().kind, PoolErrorKind::IndexOutOfRange);
    (void)lamps.free(lamp);
    EXPECT_EQ(lamps.try_get<Glow>(lamp).error().kind, PoolErrorKind::NoObject);
}

TEST(PoolTypedAccess, AFailedTypedBorrowInTheContextLeavesTheRecordBorrowable) {
    Pool<Lamp> lamps;
    const Handle<Lamp> lamp = lamps.spawn(Lamp{Glow{2.5f}});
    MultiBorrowContext<Lamp> context(lamps);
    {
        auto wrong = context.try_get_component_of_type_mut<Beacon>(lamp);
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error().text(),
                  "The type of the object at the handle 0:1 is different from what was requested!");
    }
    EXPECT_EQ(lamps.records()[0].borrow_count, 0);
    {
        auto glow = context.try_get_component_of_type_mut<Glow>(lamp);
        ASSERT_TRUE(glow.has_value());
        glow.value()->strength = 3.0f;
        EXPECT_EQ(context.try_get(lamp).error().kind, PoolErrorKind::AlreadyBorrowedMutably);
        EXPECT_EQ(context.try_get_component_of_type_mut<Glow>(lamp).error().kind,
                  PoolErrorKind::AlreadyBorrowedMutably);
    }
    auto whole = context.try_get_mut(lamp);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ((*whole)->glow.strength, 3.0f);
}

}  // namespace kelvane_core_tests::reflect_pool
