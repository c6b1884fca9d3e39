// The small shared physics types: the group mask and its printed and saved
// forms, the two-sided group test, the combine rules and body kinds with
// their saved ids and refusals, and how reflection sees each of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/graph/physics/bit_mask.hpp"
#include "kelvane-impl/scene/graph/physics/coefficient_combine_rule.hpp"
#include "kelvane-impl/scene/graph/physics/interaction_groups.hpp"
#include "kelvane-impl/scene/graph/physics/rigid_body_type.hpp"

namespace kelvane_impl::scene::graph::physics {
namespace {

namespace kv = kelvane_core::visitor;
using namespace kelvane_core::reflect;

// A writer's tree, saved in the binary form and opened for reading.
kv::Visitor read_back(const kv::Visitor& writer) {
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    auto reader = kv::Visitor::load_from_memory(bytes ? *bytes : std::vector<std::uint8_t>{});
    EXPECT_TRUE(reader.has_value());
    return reader ? std::move(*reader) : kv::Visitor{};
}

// A tree holding region "V" with a U32 "Id".
kv::Visitor tree_with_id(std::uint32_t id) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("V");
        EXPECT_TRUE(kv::visit(id, "Id", writer).has_value());
    }
    return read_back(writer);
}

std::string ascii_of(const kv::Visitor& writer) {
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? std::string(text->begin(), text->end()) : std::string{};
}

std::vector<std::string> field_names(Ref value) {
    std::vector<std::string> names;
    value.fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields) names.emplace_back(f.name());
    });
    return names;
}

TEST(BitMask, PrintsEightLowerCaseHexDigits) {
    EXPECT_EQ(Ref::of(BitMask{0xF}).debug_text(), "BitMask(0000000f)");
    EXPECT_EQ(Ref::of(BitMask::all()).debug_text(), "BitMask(ffffffff)");
    EXPECT_EQ(Ref::of(BitMask{0xAB000000u}).debug_text(), "BitMask(ab000000)");
}

TEST(BitMask, SavesAsOneBareU32AndReadsBack) {
    kv::Visitor writer;
    BitMask mask{0x8000'0001u};
    ASSERT_TRUE(kv::visit(mask, "RenderMask", writer).has_value());
    EXPECT_NE(ascii_of(writer).find("RenderMask<u32:2147483649>"), std::string::npos) << ascii_of(writer);

    kv::Visitor reader = read_back(writer);
    BitMask loaded;
    ASSERT_TRUE(kv::visit(loaded, "RenderMask", reader).has_value());
    EXPECT_EQ(loaded, mask);
    // A bare u32 written by anything else is a mask too.
    std::uint32_t raw = 0;
    kv::Visitor raw_reader = read_back(writer);
    ASSERT_TRUE(kv::visit(raw, "RenderMask", raw_reader).has_value());
    EXPECT_EQ(raw, 0x8000'0001u);
}

TEST(BitMask, ReflectsOneU32FieldNamedZero) {
    BitMask mask{5};
    EXPECT_EQ(Ref::of(mask).type_name(), "kelvane_impl::scene::graph::physics::BitMask");
    EXPECT_EQ(Ref::of(mask).doc(), " A set of bits used for pairwise collision filtering.");
    EXPECT_EQ(field_names(Ref::of(mask)), std::vector<std::string>{"0"});
    Ref::of(mask).fields_ref([](std::span<const FieldRef> fields) {
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].metadata->display_name, "0");
        EXPECT_EQ(fields[0].value.type_name(), "u32");
    });
    Mut::of(mask).set_field("0", ReflectBox::make<std::uint32_t>(9u),
                            [](SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    EXPECT_EQ(mask.bits, 9u);
}

TEST(InteractionGroups, BothSidesMustLetThePairThrough) {
    const struct {
        const char* name;
        InteractionGroups a;
        InteractionGroups b;
        bool interact;
    } cases[] = {
        {"defaults meet everything", {}, {}, true},
        {"shared group both ways", {{0b01}, {0b10}}, {{0b10}, {0b01}}, true},
        {"a's filter refuses b", {{0b01}, {0b00}}, {{0b10}, {0b01}}, false},
        {"b's filter refuses a", {{0b01}, {0b10}}, {{0b10}, {0b10}}, false},
        {"one-sided match is not enough", {{0b01}, {0b11}}, {{0b100}, {0b01}}, false},
        {"no memberships meet nothing", {{0}, BitMask::all()}, {}, false},
        {"high bit alone", {{0x8000'0000u}, {0x8000'0000u}}, {{0x8000'0000u}, {0x8000'0000u}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.test(c.b), c.interact);
        EXPECT_EQ(c.b.test(c.a), c.interact) << "the test is symmetric";
    }
}

TEST(InteractionGroups, SavesMembershipsThenFilterAndReflectsBoth) {
    InteractionGroups groups{{0x3}, {0xF0}};
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(groups, "CollisionGroups", writer).has_value());
    const std::string text = ascii_of(writer);
    const auto memberships = text.find("Memberships<u32:3>");
    const auto filter = text.find("Filter<u32:240>");
    ASSERT_NE(memberships, std::string::npos) << text;
    ASSERT_NE(filter, std::string::npos) << text;
    EXPECT_LT(memberships, filter);

    kv::Visitor reader = read_back(writer);
    InteractionGroups loaded;
    ASSERT_TRUE(kv::visit(loaded, "CollisionGroups", reader).has_value());
    EXPECT_EQ(loaded, groups);

    EXPECT_EQ(InteractionGroups{}, (InteractionGroups{BitMask::all(), BitMask::all()}));
    EXPECT_EQ(field_names(Ref::of(groups)), (std::vector<std::string>{"memberships", "filter"}));
    EXPECT_EQ(Ref::of(groups).debug_text(),
              "InteractionGroups { memberships: BitMask(00000003), filter: BitMask(000000f0) }");
    Ref::of(groups).field("filter", [](std::optional<Ref> filter) {
        ASSERT_TRUE(filter.has_value());
        EXPECT_EQ(filter->type_name(), "kelvane_impl::scene::graph::physics::BitMask");
    });
}

TEST(CoefficientCombineRule, CombinesByTheRuleWithTheLargerId) {
    using R = CoefficientCombineRule;
    const struct {
        R a_rule;
        R b_rule;
        float combined;
    } cases[] = {
        {R::Average, R::Average, 0.45f}, {R::Min, R::Average, 0.3f},    {R::Average, R::Multiply, 0.18f},
        {R::Max, R::Min, 0.6f},          {R::ClampedSum, R::Max, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(debug_text(c.a_rule) + " with " + debug_text(c.b_rule));
        EXPECT_FLOAT_EQ(combine_coefficients(0.3f, c.a_rule, 0.6f, c.b_rule), c.combined);
        EXPECT_FLOAT_EQ(combine_coefficients(0.6f, c.b_rule, 0.3f, c.a_rule), c.combined);
    }
    EXPECT_FLOAT_EQ(combine_coefficients(0.8f, R::ClampedSum, 0.7f, R::Average), 1.0f);
}

TEST(StoredPhysicsEnums, EveryIdReadsBackAndThePastTheEndIdIsRefused) {
    for (std::uint32_t id = 0; id < 5; ++id) {
        auto rule = CoefficientCombineRule::Average;
        kv::Visitor reader = tree_with_id(id);
        ASSERT_TRUE(kv::visit(rule, "V", reader).has_value());
        EXPECT_EQ(static_cast<std::uint32_t>(rule), id);
        EXPECT_EQ(Ref::of(rule).debug_text(), coefficient_combine_rule_names[id]);
    }
    for (std::uint32_t id = 0; id < 4; ++id) {
        auto kind = RigidBodyType::Static;
        kv::Visitor reader = tree_with_id(id);
        ASSERT_TRUE(kv::visit(kind, "V", reader).has_value());
        EXPECT_EQ(static_cast<std::uint32_t>(kind), id);
        EXPECT_EQ(Ref::of(kind).debug_text(), rigid_body_type_names[id]);
    }
    EXPECT_EQ(Ref::of(CoefficientCombineRule::ClampedSum).debug_text(), "ClampedSum");
    EXPECT_EQ(Ref::of(RigidBodyType::KinematicVelocityBased).debug_text(), "KinematicVelocityBased");

    const struct {
        std::uint32_t id;
        std::string text;
        kv::VisitResult (*read)(kv::Visitor&);
    } refusals[] = {
        {5, "Unknown ID for type `CoefficientCombineRule`: `5`",
         [](kv::Visitor& r) {
             auto rule = CoefficientCombineRule::Max;
             auto result = kv::visit(rule, "V", r);
             EXPECT_EQ(rule, CoefficientCombineRule::Max) << "a refused id leaves the value";
             return result;
         }},
        {4, "Unknown ID for type `RigidBodyType`: `4`",
         [](kv::Visitor& r) {
             auto kind = RigidBodyType::KinematicPositionBased;
             auto result = kv::visit(kind, "V", r);
             EXPECT_EQ(kind, RigidBodyType::KinematicPositionBased);
             return result;
         }},
        {4294967295u, "Unknown ID for type `RigidBodyType`: `4294967295`",
         [](kv::Visitor& r) {
             auto kind = RigidBodyType::Dynamic;
             return kv::visit(kind, "V", r);
         }},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.text);
        kv::Visitor reader = tree_with_id(c.id);
        const auto result = c.read(reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), kv::VisitError::user(c.text));
    }
}

TEST(StoredPhysicsEnums, WriteTheirIdInARegionAndReflectWhole) {
    auto rule = CoefficientCombineRule::Multiply;
    auto kind = RigidBodyType::KinematicPositionBased;
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(rule, "FrictionCombineRule", writer).has_value());
    ASSERT_TRUE(kv::visit(kind, "BodyType", writer).has_value());
    const std::string text = ascii_of(writer);
    EXPECT_NE(text.find("FrictionCombineRule[Id<u32:2>]{}"), std::string::npos) << text;
    EXPECT_NE(text.find("BodyType[Id<u32:2>]{}"), std::string::npos) << text;

    EXPECT_EQ(Ref::of(rule).type_name(), "kelvane_impl::scene::graph::physics::CoefficientCombineRule");
    EXPECT_EQ(Ref::of(kind).type_name(), "kelvane_impl::scene::rigidbody::RigidBodyType");
    EXPECT_EQ(Ref::of(kind).assembly_name(), "kelvane-impl");
    EXPECT_TRUE(field_names(Ref::of(kind)).empty());
    EXPECT_TRUE(field_names(Ref::of(rule)).empty());
}

}  // namespace
}  // namespace kelvane_impl::scene::graph::physics
