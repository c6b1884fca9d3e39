// Track values written into reflected properties, bindings saved and read,
// and the blends of values and root motion.

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kelvane-animation/root_motion.hpp"
#include "kelvane-animation/tests/support.hpp"
#include "kelvane-animation/value/value.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"

namespace kelvane_animation_tests {
namespace {

using kelvane_animation::RootMotion;
using kelvane_animation::value::BoundValue;
using kelvane_animation::value::BoundValueCollection;
using kelvane_animation::value::TrackValue;
using kelvane_animation::value::ValueBinding;
using kelvane_animation::value::ValueType;
using kelvane_core::reflect::Mut;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::testing::StdoutCapture;
namespace binding = kelvane_animation::value::binding;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Applies `value` as a Property binding to `target` at `path`; the log lines it wrote.
std::string apply(Target& target, const TrackValue& value, std::string_view path, ValueType type) {
    StdoutCapture capture;
    BoundValue{ValueBinding(binding::Property{ImmutableString(path), type}), value}.apply_to_object(
        Mut::of(target), path, type);
    return capture.take();
}

TEST(ValueApplication, ScalarsConvertAndSaturate) {
    struct Case {
        const char* what;
        float value;
        const char* path;
        ValueType type;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"300.7 saturates a u8", 300.7f, "level", ValueType::U8, 255},
        {"-3.9 truncates to 0 in a u8", -3.9f, "level", ValueType::U8, 0},
        {"-1.5 saturates a u16", -1.5f, "wide", ValueType::U16, 0},
        {"not-a-number gives 0 in an i32", nan, "count", ValueType::I32, 0},
        {"-7.9 truncates toward zero in an i32", -7.9f, "count", ValueType::I32, -7},
        {"not-a-number is true", nan, "lit", ValueType::Bool, 1},
        {"0 is false", 0.0f, "lit", ValueType::Bool, 0},
        {"-0 is false", -0.0f, "lit", ValueType::Bool, 0},
        {"0.25 is true", 0.25f, "lit", ValueType::Bool, 1},
    };
    for (const Case& c : cases) {
        Target target;
        target.count = 5;
        target.level = 9;
        target.wide = 9;
        target.lit = !c.expected;
        EXPECT_EQ(apply(target, TrackValue(c.value), c.path, c.type), "") << c.what;
        const std::int64_t got = std::string_view(c.path) == "level"  ? target.level
                                 : std::string_view(c.path) == "wide" ? target.wide
                                 : std::string_view(c.path) == "lit"  ? std::int64_t{target.lit}
                                                                      : target.count;
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(ValueApplication, VectorsAndQuaternions) {
    Target target;
    EXPECT_EQ(apply(target, TrackValue(glm::vec3(1.5f, -2.5f, 70000.0f)), "offsets", ValueType::Vector3I16),
              "");
    EXPECT_EQ(target.offsets, (glm::vec<3, std::int16_t>(1, -2, 32767)));

    const glm::quat q = glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(apply(target, TrackValue(q), "turn", ValueType::UnitQuaternionF64), "");
    EXPECT_EQ(target.turn.w, static_cast<double>(q.w));
    EXPECT_EQ(target.turn.y, static_cast<double>(q.y));

    // A quaternion is no four-vector, a real is no vector: nothing, silently.
    EXPECT_EQ(apply(target, TrackValue(q), "color", ValueType::Vector4F32), "");
    EXPECT_EQ(apply(target, TrackValue(2.0f), "color", ValueType::Vector3F32), "");
    EXPECT_EQ(apply(target, TrackValue(glm::vec2(1.0f, 2.0f)), "count", ValueType::I32), "");
    EXPECT_EQ(target.color, glm::vec4(0.0f));
    EXPECT_EQ(target.count, 5);
}

TEST(ValueApplication, MismatchesAndBadPathsAreLoggedAndChangeNothing) {
    Target target;
    EXPECT_EQ(apply(target, TrackValue(3.0f), "count", ValueType::U32),
              "[ERROR]: Animation: unable to set value of type u32! Types mismatch!\n");
    EXPECT_EQ(target.count, 5);
    EXPECT_EQ(apply(target, TrackValue(3.0f), "nope", ValueType::F32),
              "[ERROR]: Failed to set property nope! Reason: UnknownField { s: \"nope\" }\n");
    EXPECT_THAT(apply(target, TrackValue(glm::vec3(1.0f)), "offsets", ValueType::Vector3I32),
                testing::HasSubstr("unable to set value of type glm::vec<3, i32>!"));
}

TEST(ValueApplication, AnimatedInheritablePropertyIsMarkedModified) {
    Target target;
    target.weight.reset_modified_flag();
    EXPECT_THAT(apply(target, TrackValue(0.5f), "weight", ValueType::F64), testing::HasSubstr("f64"));
    EXPECT_FALSE(target.weight.is_modified());
    EXPECT_EQ(apply(target, TrackValue(0.5f), "weight", ValueType::F32), "");
    EXPECT_EQ(*target.weight, 0.5f);
    EXPECT_TRUE(target.weight.is_modified());
}

TEST(ValueBlending, ByVariant) {
    const glm::quat identity = glm::identity<glm::quat>();
    const glm::quat quarter = glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::quat eighth = glm::angleAxis(std::numbers::pi_v<float> / 4.0f, glm::vec3(0.0f, 0.0f, 1.0f));
    struct Case {
        const char* what;
        TrackValue own;
        TrackValue other;
        float weight;
        TrackValue expected;
    };
    const Case cases[] = {
        {"real halfway", TrackValue(1.0f), TrackValue(3.0f), 0.5f, TrackValue(2.0f)},
        {"real 1e30 with 1 at weight 1 rounds to 0", TrackValue(1e30f), TrackValue(1.0f), 1.0f,
         TrackValue(0.0f)},
        {"vector halfway", TrackValue(glm::vec3(0.0f)), TrackValue(glm::vec3(2.0f, 0.0f, 0.0f)), 0.5f,
         TrackValue(glm::vec3(1.0f, 0.0f, 0.0f))},
        {"vector weight 1 drops a not-a-number", TrackValue(glm::vec2(nan, 1e30f)),
         TrackValue(glm::vec2(1.0f, 2.0f)), 1.0f, TrackValue(glm::vec2(1.0f, 2.0f))},
        {"vector weight 0 keeps", TrackValue(glm::vec4(1.0f)), TrackValue(glm::vec4(5.0f)), 0.0f,
         TrackValue(glm::vec4(1.0f))},
        {"mismatched variants stay", TrackValue(1.0f), TrackValue(glm::vec3(2.0f)), 0.5f, TrackValue(1.0f)},
        {"identity to a quarter turn halfway is the eighth turn", TrackValue(identity), TrackValue(quarter),
         0.5f, TrackValue(eighth)},
    };
    for (const Case& c : cases) {
        BoundValueCollection own{{BoundValue{binding::Position{}, c.own}}};
        const BoundValueCollection other{
            {BoundValue{binding::Scale{}, TrackValue(9.0f)}, BoundValue{binding::Position{}, c.other}}};
        own.blend_with(other, c.weight);
        ASSERT_EQ(own.values.size(), 1u) << c.what;
        ASSERT_EQ(own.values[0].value.index(), c.expected.index()) << c.what;
        if (c.expected.index() == 4) {
            const glm::quat got = std::get<4>(own.values[0].value);
            const glm::quat want = std::get<4>(c.expected);
            EXPECT_NEAR(std::abs(glm::dot(got, want)), 1.0f, 1e-6f) << c.what;
        } else {
            EXPECT_EQ(own.values[0].value, c.expected) << c.what;
        }
    }
}

TEST(ValueBlending, ShortestPathAndUnmatchedValues) {
    const glm::quat q = glm::angleAxis(0.7f, glm::normalize(glm::vec3(1.0f, 2.0f, 3.0f)));
    BoundValueCollection own{{BoundValue{binding::Rotation{}, TrackValue(q)}}};
    own.blend_with(BoundValueCollection{{BoundValue{binding::Rotation{}, TrackValue(-q)}}}, 0.5f);
    const glm::quat got = std::get<4>(own.values[0].value);
    EXPECT_NEAR(got.w, -q.w, 1e-6f);
    EXPECT_NEAR(got.x, -q.x, 1e-6f);

    // Empty other: unchanged; values only the other has are not added;
    // property bindings match by name and type.
    const ValueBinding a = binding::Property{ImmutableString("a"), ValueType::F32};
    const ValueBinding a_as_f64 = binding::Property{ImmutableString("a"), ValueType::F64};
    BoundValueCollection values{{BoundValue{a, TrackValue(1.0f)}}};
    values.blend_with(BoundValueCollection{}, 0.5f);
    values.blend_with(BoundValueCollection{{BoundValue{a_as_f64, TrackValue(3.0f)},
                                            BoundValue{binding::Scale{}, TrackValue(glm::vec3(1.0f))}}},
                      0.5f);
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.values[0].value, TrackValue(1.0f));
    values.blend_with(BoundValueCollection{{BoundValue{a, TrackValue(3.0f)}}}, 0.5f);
    EXPECT_EQ(values.values[0].value, TrackValue(2.0f));
}

TEST(RootMotionBlending, DeltasBlendAndTheRestStays) {
    RootMotion own;
    own.prev_position = glm::vec3(7.0f);
    RootMotion other;
    other.delta_position = glm::vec3(2.0f, 0.0f, 4.0f);
    other.delta_rotation = glm::angleAxis(1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    other.position_offset_remainder = glm::vec3(1.0f);
    own.blend_with(other, 0.5f);
    EXPECT_EQ(own.delta_position, glm::vec3(1.0f, 0.0f, 2.0f));
    EXPECT_NEAR(std::abs(glm::dot(own.delta_rotation, glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)))),
                1.0f, 1e-6f);
    EXPECT_EQ(own.prev_position, glm::vec3(7.0f));
    EXPECT_FALSE(own.position_offset_remainder.has_value());
}

TEST(RootMotionEquality, RotationsEqualTheirNegation) {
    RootMotion a;
    RootMotion b;
    a.delta_rotation = glm::angleAxis(0.3f, glm::vec3(1.0f, 0.0f, 0.0f));
    b.delta_rotation = -a.delta_rotation;
    EXPECT_EQ(a, b);
    b.rotation_remainder = a.delta_rotation;
    EXPECT_NE(a, b);
    a.rotation_remainder = -a.delta_rotation;
    EXPECT_EQ(a, b);
    a.delta_position.x = nan;
    EXPECT_NE(a, a);
}

TEST(ValueBindingSavedForm, RoundTripAndRefusals) {
    ValueBinding property = binding::Property{ImmutableString("base.visibility"), ValueType::Vector2F32};
    ValueBinding read = binding::Scale{};
    ASSERT_TRUE(round_trip(property, read, "Binding"));
    EXPECT_EQ(read, property);

    const auto with_ids = [](std::uint32_t binding_id, std::uint32_t type_id) {
        return saved_bytes([&](kelvane_core::visitor::Visitor& w) {
            auto region = w.enter_region("Binding");
            (void)kelvane_core::visitor::visit_field(binding_id, "Id", w);
            ImmutableString name("x");
            (void)kelvane_core::visitor::visit(name, "Name", w);
            auto type = w.enter_region("ValueType");
            (void)kelvane_core::visitor::visit_field(type_id, "Id", w);
        });
    };
    ValueBinding loaded;
    ASSERT_TRUE(load_from(with_ids(3, 12), loaded, "Binding"));
    EXPECT_EQ(loaded, ValueBinding(binding::Property{ImmutableString("x"), ValueType::Vector2F32}));
    const auto unknown_binding = load_from(with_ids(7, 0), loaded, "Binding");
    ASSERT_FALSE(unknown_binding);
    EXPECT_EQ(unknown_binding.error().as<kelvane_core::visitor::errors::User>().text,
              "Unknown ID for type `ValueBinding`: `7`");
    const auto unknown_type = load_from(with_ids(3, 46), loaded, "Binding");
    ASSERT_FALSE(unknown_type);
    EXPECT_EQ(unknown_type.error().as<kelvane_core::visitor::errors::User>().text,
              "Unknown ID for type `ValueType`: `46`");
}

TEST(ValueBindingReflection, OnlyPropertyHasFields) {
    using namespace kelvane_core::reflect;
    ValueBinding position = binding::Position{};
    EXPECT_EQ(Ref::of(position).type_name(), "kelvane_animation::value::ValueBinding");
    std::size_t count = 99;
    Ref::of(position).fields_ref([&](std::span<const FieldRef> fields) { count = fields.size(); });
    EXPECT_EQ(count, 0u);
    ValueBinding property = binding::Property{ImmutableString("a"), ValueType::U8};
    std::vector<std::string> names;
    Ref::of(property).fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& f : fields)
            names.push_back(std::string(f.name()) + "/" + std::string(f.metadata->display_name));
    });
    EXPECT_THAT(names, testing::ElementsAre("Property@name/Name", "Property@value_type/Value Type"));
    EXPECT_EQ(Ref::of(ValueType::U8).type_name(), "kelvane_animation::value::ValueType");
}

}  // namespace
}  // namespace kelvane_animation_tests
