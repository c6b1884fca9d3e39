// The variable as its owner uses it: flags and their debug text, changing a
// property, taking a pending sync through a read-only owner, and flag
// operations that cost no allocation.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "kelvane-core/tests/support/allocation_counter.hpp"
#include "kelvane-core/tests/variable/fixtures.hpp"

namespace kelvane_core_tests::variable_fixtures {
namespace {

using namespace kelvane_core::reflect;
using kelvane_core::variable::debug_text;

VariableFlags flags_of(std::uint8_t bits) {
    return static_cast<VariableFlags>(bits);
}

TEST(VariableFlagsText, NamesTheSetBitsAndLeavesUnnamedOnesBlank) {
    const struct {
        std::uint8_t bits;
        const char* text;
    } cases[] = {
        {0, "NONE"}, {1, "MOD"},  {2, "SYNC"},  {3, "MOD|SYNC"},
        {4, ""},     {5, "MOD|"}, {6, "SYNC|"}, {255, "MOD|SYNC|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_text(flags_of(c.bits)), c.text) << int(c.bits);
        EXPECT_EQ(fmt::format("{}", flags_of(c.bits)), c.text) << int(c.bits);
    }
}

TEST(VariableDebugText, IsTheValueThenItsFlagsWhateverFormIsAsked) {
    const InheritableVariable<std::uint32_t> both(7, VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
    const InheritableVariable<std::uint32_t> none(7, VariableFlags::NONE);
    const InheritableVariable<bool> modified(true, VariableFlags::MODIFIED);
    const struct {
        std::string reflected;
        std::string plain;
        std::string alternate;
        std::string padded;
        const char* text;
    } cases[] = {
        {Ref::of(both).debug_text(), fmt::format("{}", both), fmt::format("{:#}", both),
         fmt::format("{:>30}", both), "7 (flags:MOD|SYNC)"},
        {Ref::of(none).debug_text(), fmt::format("{}", none), fmt::format("{:#}", none),
         fmt::format("{:>30}", none), "7 (flags:NONE)"},
        {Ref::of(modified).debug_text(), fmt::format("{}", modified), fmt::format("{:#}", modified),
         fmt::format("{:>30}", modified), "true (flags:MOD)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reflected, c.text);
        EXPECT_EQ(c.plain, c.text);
        EXPECT_EQ(c.alternate, c.text);
        EXPECT_EQ(c.padded, c.text);
    }
}

TEST(VariableFlags, MarkingSetsBothBitsAndResettingKeepsTheSync) {
    const struct {
        std::uint8_t before;
        std::uint8_t marked;
        std::uint8_t reset;
    } cases[] = {{0, 3, 0}, {3, 3, 2}, {2, 3, 2}, {4, 7, 4}, {1, 3, 0}, {0xF0, 0xF3, 0xF0}};
    for (const auto& c : cases) {
        InheritableVariable<float> marked(0.0f, flags_of(c.before));
        marked.mark_modified();
        EXPECT_EQ(bits_of(marked.flags()), c.marked) << int(c.before);
        EXPECT_TRUE(marked.is_modified());

        InheritableVariable<float> reset(0.0f, flags_of(c.before));
        reset.reset_modified_flag();
        EXPECT_EQ(bits_of(reset.flags()), c.reset) << int(c.before);
        EXPECT_FALSE(reset.is_modified());
    }
}

TEST(InheritableVariable, BuildersMakeModifiedPropertiesAndChangesMarkThem) {
    const InheritableVariable<float> built = 2.0f;
    EXPECT_EQ(built.flags(), VariableFlags::MODIFIED);
    EXPECT_EQ(*built, 2.0f);
    const InheritableVariable<std::string> made;
    EXPECT_EQ(made.flags(), VariableFlags::MODIFIED);
    EXPECT_EQ(made->size(), 0u);

    InheritableVariable<float> radius(1.0f, VariableFlags::NONE);
    EXPECT_EQ(radius.set_value_and_mark(4.0f), 1.0f);
    EXPECT_EQ(radius.get(), 4.0f);
    EXPECT_EQ(bits_of(radius.flags()), 3);

    // Per-update changes neither leave inheritance nor ask for a push.
    InheritableVariable<float> time(0.0f, VariableFlags::NONE);
    time.get_value_mut_silent() += 0.5f;
    EXPECT_EQ(*time, 0.5f);
    EXPECT_EQ(time.flags(), VariableFlags::NONE);

    radius.set_flags(flags_of(0x41));
    EXPECT_EQ(bits_of(radius.flags()), 0x41);
}

TEST(InheritableVariable, APendingSyncIsTakenOnceThroughAReadOnlyOwner) {
    struct Collider {
        InheritableVariable<float> friction = 0.5f;
    };
    Collider collider;
    collider.friction.set_value_and_mark(0.8f);
    const Collider& seen = collider;

    const float* pushed = seen.friction.try_sync();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(*pushed, 0.8f);
    EXPECT_EQ(seen.friction.flags(), VariableFlags::MODIFIED);
    EXPECT_EQ(seen.friction.try_sync(), nullptr);
    EXPECT_EQ(seen.friction.flags(), VariableFlags::MODIFIED);
}

TEST(InheritableVariable, FlagOperationsEqualityAndRefusalsAllocateNothing) {
    InheritableVariable<std::string> child(std::string(40, 'c'), VariableFlags::MODIFIED);
    const InheritableVariable<std::string> same(std::string(40, 'c'), VariableFlags::NONE);
    const InheritableVariable<double> other_type(1.0, VariableFlags::NONE);
    bool equal = false;
    bool mismatch = false;
    bool kept = false;
    std::uint64_t allocations = 0;
    {
        AllocationCounter counter;
        Mut::of(child).as_inheritable_variable_mut([&](std::optional<InheritableMut> variable) {
            variable->mark_modified();
            variable->reset_modified_flag();
            variable->set_flags(3);
            (void)variable->flags();
            (void)variable->is_modified();
            Ref::of(same).as_inheritable_variable([&](std::optional<InheritableRef> parent) {
                equal = variable->value_equals(*parent);
                kept = variable->try_inherit(*parent, {}).has_value();  // modified: keeps its value
            });
            Ref::of(other_type).as_inheritable_variable([&](std::optional<InheritableRef> parent) {
                mismatch = !variable->try_inherit(*parent, {}).has_value();
            });
        });
        (void)child.try_sync();
        allocations = counter.count();
    }
    EXPECT_TRUE(equal);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(mismatch);
    EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace kelvane_core_tests::variable_fixtures
