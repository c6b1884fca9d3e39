#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvane-core/tests/reflect/helpers.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-math/curve/curve.hpp"

namespace {

using kelvane_core::reflect::Ref;
using kelvane_math::curve::Curve;
using kelvane_math::curve::CurveKey;
using kelvane_math::curve::CurveKeyKind;
namespace kind = kelvane_math::curve::kind;
namespace kv = kelvane_core::visitor;

CurveKey key(float location, float value, CurveKeyKind k = kind::Linear{}) {
    return CurveKey{kelvane_core::uuid::Uuid::new_v4(), location, value, k};
}

TEST(CurveSampling, ByTable) {
    struct Case {
        const char* what;
        std::vector<CurveKey> keys;
        float x;
        float expected;
    };
    const std::vector<Case> cases = {
        {"no keys", {}, 3.0f, 0.0f},
        {"one key", {key(5, 4)}, -100.0f, 4.0f},
        {"one key after", {key(5, 4)}, 100.0f, 4.0f},
        {"linear", {key(0, 0), key(1, 10)}, 0.25f, 2.5f},
        {"before first", {key(0, 0), key(1, 10)}, -5.0f, 0.0f},
        {"after last", {key(0, 0), key(1, 10)}, 7.0f, 10.0f},
        {"constant held", {key(0, 0, kind::Constant{}), key(1, 10)}, 0.999f, 0.0f},
        {"constant at last", {key(0, 0, kind::Constant{}), key(1, 10)}, 1.0f, 10.0f},
        {"constant t = 1",
         {key(0, 0, kind::Constant{}), key(1, 10, kind::Constant{}), key(2, 20)},
         1.0f,
         10.0f},
        {"constant mid",
         {key(0, 0, kind::Constant{}), key(1, 10, kind::Constant{}), key(2, 20)},
         1.5f,
         10.0f},
        {"cubic flat", {key(0, 2, kind::Cubic{}), key(1, 6)}, 0.5f, 4.0f},
        {"cubic equal values", {key(0, 3, kind::Cubic{5, 7}), key(1, 3, kind::Cubic{9, 9})}, 0.3f, 3.0f},
        // h10·1·d + h01·y1 + h11·1·d at t = 0.25 with d = 10: 1.40625 + 1.5625 - 0.46875.
        {"cubic tangents", {key(0, 0, kind::Cubic{1, 1}), key(1, 10, kind::Cubic{1, 1})}, 0.25f, 2.5f},
        // The right key is not cubic: its incoming slope is ignored.
        {"cubic into linear", {key(0, 0, kind::Cubic{0, 0}), key(1, 10, kind::Linear{})}, 0.25f, 1.5625f},
        {"many keys", {key(0, 0), key(1, 10), key(2, 0), key(3, 30), key(4, 0)}, 2.5f, 15.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(Curve(c.keys).value_at(c.x), c.expected) << c.what;
    }
    EXPECT_TRUE(std::isnan(Curve({key(0, 0), key(1, 10)}).value_at(NAN)));
    EXPECT_EQ(Curve({key(0, 4, kind::Constant{}), key(1, 10)}).value_at(NAN), 4.0f);
}

TEST(CurveKeys, AddGoesBeforeEqualLocationsAndSortIsStable) {
    Curve curve;
    curve.add_key(key(1, 1));
    curve.add_key(key(0, 0));
    curve.add_key(key(2, 2));
    curve.add_key(key(1, 5));
    std::vector<float> values;
    for (const auto& k : curve.keys()) values.push_back(k.value);
    EXPECT_EQ(values, (std::vector<float>{0, 5, 1, 2}));

    Curve sorted({key(3, 0), key(1, 1), key(3, 2), key(1, 3), key(NAN, 4)});
    values.clear();
    for (const auto& k : sorted.keys()) values.push_back(k.value);
    // The not-a-number key compares as equal to everything: stays last here.
    EXPECT_EQ(values, (std::vector<float>{1, 3, 0, 2, 4}));
    EXPECT_FALSE(sorted.id.is_nil());
    EXPECT_NE(sorted.id, Curve().id);
}

TEST(CurveSaving, RoundTripKeepsStoredOrderAndIds) {
    Curve curve;
    curve.name = "throttle";
    curve.keys_mut() = {key(2, 1, kind::Cubic{0.5f, -1.5f}), key(0, 7, kind::Constant{}), key(1, 3)};
    Curve back;
    back.add_key(key(9, 9));
    ASSERT_TRUE(kv::tests::round_trip(curve, back).has_value());
    EXPECT_EQ(back, curve);
    // Stored order is kept: sampling follows it.
    EXPECT_EQ(back.value_at(-1.0f), 1.0f);
    const Curve copy = curve;
    EXPECT_EQ(copy.id, curve.id);
}

TEST(CurveSaving, UnknownKindIdFailsWithItsMessage) {
    kv::Visitor writer;
    {
        auto curve_region = writer.enter_region("C");
        auto id = kelvane_core::uuid::Uuid::new_v4();
        std::string name = "x";
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
        ASSERT_TRUE(kv::visit(name, "Name", writer).has_value());
        auto keys = writer.enter_region("Keys");
        std::uint32_t length = 1;
        ASSERT_TRUE(kv::visit(length, "Length", writer).has_value());
        auto item = writer.enter_region("Item0");
        float zero = 0.0f;
        ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
        ASSERT_TRUE(kv::visit(zero, "Location", writer).has_value());
        ASSERT_TRUE(kv::visit(zero, "Value", writer).has_value());
        auto kind_region = writer.enter_region("Kind");
        std::uint32_t bad = 3;
        ASSERT_TRUE(kv::visit(bad, "Id", writer).has_value());
    }
    kv::Visitor reader = kv::tests::reloaded(writer);
    Curve curve;
    const auto result = kv::visit(curve, "C", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), kv::VisitError::user("Unknown ID for type `CurveKeyKind`: `3`"));
    EXPECT_TRUE(curve.keys().empty());
}

TEST(CurveReflection, CurveIsOpaqueAndOnlyCubicListsTangents) {
    Curve curve({key(0, 1)});
    EXPECT_EQ(Ref::of(curve).type_name(), "kelvane_math::curve::Curve");
    EXPECT_EQ(Ref::of(curve).assembly_name(), "kelvane-core");
    EXPECT_TRUE(kelvane_core_tests::field_names(Ref::of(curve)).empty());
    EXPECT_EQ(kelvane_core_tests::field_address(Ref::of(curve), "name"), nullptr);
    EXPECT_EQ(Ref::of(curve).debug_text().rfind("Curve { id: ", 0), 0u);
    EXPECT_NE(Ref::of(curve).debug_text().find("name: \"\", keys: [CurveKey { id: "), std::string::npos);

    CurveKeyKind cubic = kind::Cubic{1, 2};
    EXPECT_EQ(kelvane_core_tests::field_names(Ref::of(cubic)),
              (std::vector<std::string>{"Cubic@left_tangent", "Cubic@right_tangent"}));
    std::vector<std::string> display;
    Ref::of(cubic).fields_ref([&](std::span<const kelvane_core::reflect::FieldRef> fields) {
        for (const auto& field : fields) display.emplace_back(field.metadata->display_name);
    });
    EXPECT_EQ(display, (std::vector<std::string>{"Left Tangent", "Right Tangent"}));
    EXPECT_EQ(Ref::of(cubic).type_name(), "kelvane_math::curve::CurveKeyKind");
    CurveKeyKind linear = kind::Linear{};
    EXPECT_TRUE(kelvane_core_tests::field_names(Ref::of(linear)).empty());
    EXPECT_EQ(kelvane_core_tests::field_address(Ref::of(linear), "Cubic@left_tangent"), nullptr);
}

}  // namespace
