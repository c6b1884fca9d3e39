// Listing and looking up fields, downcasting a view and refusing a value
// allocate nothing: the views live on the caller's stack.

#include <gtest/gtest.h>

#include "kelvane-core/tests/reflect/fixtures.hpp"
#include "kelvane-core/tests/support/allocation_counter.hpp"

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;

TEST(ReflectAllocations, ListingLookupDowncastAndRefusalAllocateNothing) {
    TwelveFields record;
    ReflectBox wrong = ReflectBox::make<double>(1.0);
    std::size_t listed = 0;
    float last = 0.0f;
    bool refused = false;
    std::uint64_t allocations = 0;
    {
        AllocationCounter counter;
        Ref::of(record).fields_ref([&](std::span<const FieldRef> fields) { listed = fields.size(); });
        Ref::of(record).field("last_field", [&](std::optional<Ref> field) {
            downcast_ref<float>(*field, [&](const float* value) { last = *value; });
        });
        Mut::of(record).field_mut("last_field", [&](std::optional<Mut> field) {
            std::expected<ReflectBox, ReflectBox> result = field->set(std::move(wrong));
            refused = !result.has_value();
            wrong = std::move(result.error());
        });
        allocations = counter.count();
    }
    EXPECT_EQ(listed, 12u);
    EXPECT_EQ(last, 11.0f);
    EXPECT_TRUE(refused);
    EXPECT_EQ(allocations, 0u);

    // The counter does count: a box is one allocation.
    AllocationCounter counter;
    ReflectBox boxed = ReflectBox::make<float>(1.0f);
    EXPECT_EQ(counter.count(), 1u);
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
