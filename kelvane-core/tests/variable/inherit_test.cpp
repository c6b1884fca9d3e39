// Inheritance: one variable taking its parent's value, the comparison of two
// variables' values, and the walks that mark or inherit every variable
// inside an object.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/tests/variable/fixtures.hpp"
#include "kelvane-core/variable/walk.hpp"

namespace kelvane_core_tests::variable_fixtures {
namespace {

using namespace kelvane_core::reflect;
using kelvane_core::variable::InheritError;
using kelvane_core::variable::mark_inheritable_properties_modified;
using kelvane_core::variable::mark_inheritable_properties_non_modified;
using kelvane_core::variable::try_inherit_properties;

using Inherited = std::expected<std::optional<ReflectBox>, InheritError>;

// The child's try_inherit with the parent, through their variable views.
template <class C, class P>
Inherited try_inherit(InheritableVariable<C>& child, const InheritableVariable<P>& parent,
                      std::span<const TypeId> skip = {}) {
    std::optional<Inherited> result;
    Mut::of(child).as_inheritable_variable_mut([&](std::optional<InheritableMut> c) {
        Ref::of(parent).as_inheritable_variable(
            [&](std::optional<InheritableRef> p) { result.emplace(c->try_inherit(*p, skip)); });
    });
    return std::move(*result);
}

template <class A, class B>
bool value_equals(const InheritableVariable<A>& a, const InheritableVariable<B>& b) {
    bool equal = false;
    Ref::of(a).as_inheritable_variable([&](std::optional<InheritableRef> left) {
        Ref::of(b).as_inheritable_variable([&](std::optional<InheritableRef> right) {
            equal = left->value_equals(*right);
            EXPECT_EQ(right->value_equals(*left), equal);
        });
    });
    return equal;
}

std::uint8_t bits(const auto& variable) {
    return bits_of(variable.flags());
}

TEST(TryInherit, AnUnmodifiedVariableTakesTheParentsValueAndHandsBackItsOwn) {
    const struct {
        const char* name;
        float parent_value;
        VariableFlags parent_flags;
    } cases[] = {
        {"a following parent", 5.0f, VariableFlags::NONE},
        {"a modified parent", 5.0f, VariableFlags::MODIFIED | VariableFlags::NEED_SYNC},
        {"an equal value", 1.0f, VariableFlags::NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InheritableVariable<float> child(1.0f, VariableFlags::NEED_SYNC);
        const InheritableVariable<float> parent(c.parent_value, c.parent_flags);
        Inherited inherited = try_inherit(child, parent);
        ASSERT_TRUE(inherited.has_value());
        ASSERT_TRUE(inherited->has_value());
        EXPECT_EQ(*take<float>(std::move(**inherited)), 1.0f);
        EXPECT_EQ(*child, c.parent_value);
        EXPECT_EQ(child.flags(), VariableFlags::NEED_SYNC);
    }
}

TEST(TryInherit, AModifiedVariableKeepsItsValue) {
    InheritableVariable<float> child(1.0f, VariableFlags::MODIFIED);
    Inherited inherited = try_inherit(child, following(5.0f));
    ASSERT_TRUE(inherited.has_value());
    EXPECT_FALSE(inherited->has_value());
    EXPECT_EQ(*child, 1.0f);
    EXPECT_EQ(child.flags(), VariableFlags::MODIFIED);
}

TEST(TryInherit, AParentOfAnotherTypeFailsBeforeTheFlagsAreLookedAt) {
    for (const VariableFlags flags : {VariableFlags::NONE, VariableFlags::MODIFIED}) {
        InheritableVariable<float> child(1.0f, flags);
        Inherited inherited = try_inherit(child, following(5.0));
        ASSERT_FALSE(inherited.has_value());
        EXPECT_EQ(inherited.error(), (InheritError{"f32", "f64"}));
        EXPECT_EQ(inherited.error().to_string(), "Child type (f32) does not match parent type (f64)");
        EXPECT_EQ(*child, 1.0f);
        EXPECT_EQ(child.flags(), flags);
    }
}

TEST(TryInherit, VariablesInsideTheCopyFollowTheirParentsExceptUnderSkippedTypes) {
    Assembly source;
    source.part.size.set_value_and_mark(2.0f);
    source.sealed.hidden.set_value_and_mark(3.0f);
    const InheritableVariable<Assembly> parent(source, VariableFlags::MODIFIED);
    InheritableVariable<Assembly> child = following(Assembly{});

    const TypeId skip[] = {type_id_of<Sealed>};
    ASSERT_TRUE(try_inherit(child, parent, skip).has_value());
    EXPECT_EQ(child->part.size.get(), 2.0f);
    EXPECT_EQ(bits(child->part.size), 2);  // MODIFIED cleared, the sync request kept
    EXPECT_EQ(bits(child->sealed.hidden), 3);
    EXPECT_EQ(bits(parent->part.size), 3);  // the parent keeps its flags

    // A copy by clone_value_box keeps the flags it found.
    Ref::of(parent).as_inheritable_variable([](std::optional<InheritableRef> variable) {
        ReflectBox copy = variable->clone_value_box();
        EXPECT_EQ(copy.type_id(), type_id_of<Assembly>);
        EXPECT_EQ(bits(take<Assembly>(std::move(copy))->part.size), 3);
    });
}

TEST(ValueEquals, ComparesTheHeldValuesByTheirOwnEquality) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto texture = std::make_shared<const std::string>("bricks");
    const auto same_content = std::make_shared<const std::string>("bricks");
    using Path = std::filesystem::path;
    const struct {
        const char* name;
        bool equal;
        bool expected;
    } cases[] = {
        {"NaN and NaN", value_equals(following(nan), following(nan)), false},
        {"+0 and -0", value_equals(following(0.0f), following(-0.0f)), true},
        {"float 1 and double 1", value_equals(following(1.0f), following(1.0)), false},
        {"flags take no part",
         value_equals(InheritableVariable<float>(1.0f, VariableFlags::MODIFIED), following(1.0f)), true},
        {"two empty optionals",
         value_equals(following(std::optional<float>()), following(std::optional<float>())), true},
        {"one shared object",
         value_equals(following(SharedTexture{texture}), following(SharedTexture{texture})), true},
        {"two objects of equal content",
         value_equals(following(SharedTexture{texture}), following(SharedTexture{same_content})), false},
        {"a//b and a/b", value_equals(following(Path("a//b")), following(Path("a/b"))), true},
        {"a/b/ and a/b", value_equals(following(Path("a/b/")), following(Path("a/b"))), true},
        {"a/./b and a/b", value_equals(following(Path("a/./b")), following(Path("a/b"))), true},
        {"/./a and /a", value_equals(following(Path("/./a")), following(Path("/a"))), true},
        {"./a and a", value_equals(following(Path("./a")), following(Path("a"))), false},
        {"/a and a", value_equals(following(Path("/a")), following(Path("a"))), false},
        {"a/b and a/c", value_equals(following(Path("a/b")), following(Path("a/c"))), false},
        {"a/b and a", value_equals(following(Path("a/b")), following(Path("a"))), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.equal, c.expected) << c.name;
}

// A prop whose properties follow a parent that holds other values.
struct Pair {
    Prop child;
    Prop parent;

    Pair() {
        child.parts = following(std::vector<Part>{Part{following(1.0f)}, Part{following(1.0f)}});
        child.by_name.emplace("left", Part{following(1.0f)});
        parent.radius.set_value_and_mark(5.0f);
        parent.parts.set_value_and_mark(std::vector<Part>{Part{following(7.0f)}, Part{following(8.0f)}});
        parent.plain = 9.0f;
        parent.by_name.emplace("left", Part{following(10.0f)});
    }
};

TEST(TryInheritProperties, SkippedValuesSucceedBeforeTheirTypesAreCompared) {
    Prop prop;
    Lamp lamp;
    const TypeId skip_child[] = {type_id_of<Prop>};
    const TypeId skip_parent[] = {type_id_of<Lamp>};
    EXPECT_TRUE(try_inherit_properties(Mut::of(prop), Ref::of(lamp), skip_child).has_value());
    EXPECT_TRUE(try_inherit_properties(Mut::of(prop), Ref::of(lamp), skip_parent).has_value());

    const auto mismatch = try_inherit_properties(Mut::of(prop), Ref::of(lamp), {});
    ASSERT_FALSE(mismatch.has_value());
    EXPECT_EQ(mismatch.error().to_string(),
              "Child type (kelvane_core_tests::Prop) does not match parent type (kelvane_core_tests::Lamp)");
}

TEST(TryInheritProperties, OnlyUnmodifiedVariablesFollowAndMapsAreLeftAlone) {
    Pair pair;
    pair.child.parts.set_value_and_mark(pair.child.parts.get());  // a modified list
    ASSERT_TRUE(try_inherit_properties(Mut::of(pair.child), Ref::of(pair.parent), {}).has_value());

    EXPECT_EQ(*pair.child.radius, 5.0f);
    EXPECT_EQ(pair.child.radius.flags(), VariableFlags::NONE);
    // The list keeps its own items, whose variables follow the parent's by index.
    EXPECT_EQ(bits(pair.child.parts), 3);
    ASSERT_EQ(pair.child.parts->size(), 2u);
    EXPECT_EQ(*(*pair.child.parts)[0].size, 7.0f);
    EXPECT_EQ(*(*pair.child.parts)[1].size, 8.0f);
    // A plain field holds no variable: it keeps its value.
    EXPECT_EQ(pair.child.plain, 0.0f);
    EXPECT_EQ(*pair.child.by_name.at("left").size, 1.0f);
}

TEST(TryInheritProperties, ListsOfOtherLengthsInheritNothing) {
    Pair pair;
    pair.child.parts.set_value_and_mark(std::vector<Part>{Part{following(1.0f)}});
    ASSERT_TRUE(try_inherit_properties(Mut::of(pair.child), Ref::of(pair.parent), {}).has_value());
    ASSERT_EQ(pair.child.parts->size(), 1u);
    EXPECT_EQ(*(*pair.child.parts)[0].size, 1.0f);
    EXPECT_EQ(*pair.child.radius, 5.0f);
}

TEST(TryInheritProperties, AFailureInAnItemKeepsWhatCameBeforeAndLeavesTheRest) {
    std::vector<Shape> child{shape::Round{}, shape::Round{}, shape::Round{}};
    const std::vector<Shape> parent{shape::Round{following(1.0f)}, shape::Boxy{following(2.0)},
                                    shape::Round{following(3.0f)}};
    const auto result = try_inherit_properties(Mut::of(child), Ref::of(parent), {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (InheritError{"f32", "f64"}));
    EXPECT_EQ(*std::get<shape::Round>(child[0]).radius, 1.0f);
    EXPECT_EQ(*std::get<shape::Round>(child[1]).radius, 0.0f);
    EXPECT_EQ(*std::get<shape::Round>(child[2]).radius, 0.0f);
}

TEST(MarkingWalks, MarkEveryVariableInsideMapsAndSkipTheInsideOfSkippedTypes) {
    Pair pair;
    Prop& prop = pair.child;
    prop.sealed.get_value_mut_silent().hidden.set_flags(VariableFlags::NONE);
    const TypeId skip[] = {type_id_of<Sealed>};

    mark_inheritable_properties_modified(Mut::of(prop), skip);
    EXPECT_EQ(bits(prop.radius), 3);
    EXPECT_EQ(bits(prop.parts), 3);
    EXPECT_EQ(bits((*prop.parts)[1].size), 3);
    EXPECT_EQ(bits(prop.by_name.at("left").size), 3);
    EXPECT_EQ(bits(prop.sealed), 3);          // a variable of a skipped type is acted on
    EXPECT_EQ(bits(prop.sealed->hidden), 0);  // but not entered

    prop.sealed.get_value_mut_silent().hidden.set_flags(VariableFlags::MODIFIED);
    mark_inheritable_properties_non_modified(Mut::of(prop), skip);
    EXPECT_EQ(bits(prop.radius), 2);
    EXPECT_EQ(bits((*prop.parts)[0].size), 2);
    EXPECT_EQ(bits(prop.by_name.at("left").size), 2);
    EXPECT_EQ(bits(prop.sealed), 2);
    EXPECT_EQ(bits(prop.sealed->hidden), 1);
}

}  // namespace
}  // namespace kelvane_core_tests::variable_fixtures
