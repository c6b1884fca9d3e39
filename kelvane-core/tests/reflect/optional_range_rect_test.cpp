// Optional values ("Some@0" while there is one), ranges (start and end) and
// rectangles (opaque): names are exact, types are exact, refusals hand the
// box back.

#include <gtest/gtest.h>

#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/range/range.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests {
namespace {

using namespace kelvane_core::reflect;
using kelvane_core::math::Rect;
using kelvane_core::range::Range;

TEST(ReflectOptional, SomeAtZeroIsTheOnlyNameAndOnlyWhileHolding) {
    std::optional<float> value = 1.0f;
    EXPECT_EQ(field_address(Ref::of(value), "Some@0"), &*value);
    for (std::string_view name : {"some@0", "Some@1", "Some", "0", ""}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(field_address(Ref::of(value), name), nullptr);
        EXPECT_EQ(failure_text(set_field(Mut::of(value), name, ReflectBox::make<float>(2.0f))),
                  "FieldNotFound " + std::string(name));
    }

    SetFieldResult replaced = set_field(Mut::of(value), "Some@0", ReflectBox::make<float>(2.0f));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<float>(std::move(*replaced)), 1.0f);
    EXPECT_EQ(value, 2.0f);

    ReflectBox wide = ReflectBox::make<double>(3.0);
    const void* offered = wide.get();
    SetFieldResult mismatch = set_field(Mut::of(value), "Some@0", std::move(wide));
    EXPECT_EQ(failure_text(mismatch), "ValueTypeMismatch f32");
    EXPECT_EQ(handed_back(mismatch).get(), offered);
    EXPECT_EQ(value, 2.0f);

    std::optional<float> empty;
    EXPECT_TRUE(field_names(Ref::of(empty)).empty());
    EXPECT_EQ(failure_text(set_field(Mut::of(empty), "Some@0", ReflectBox::make<float>(1.0f))),
              "FieldNotFound Some@0");
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(Ref::of(empty).debug_text(), "None");
    EXPECT_EQ(Ref::of(value).debug_text(), "Some(2.0)");
}

TEST(ReflectOptional, SetTakesAWholeOptionalInEveryDirectionButNeverABareValue) {
    std::optional<float> value = 1.0f;
    ReflectBox bare = ReflectBox::make<float>(5.0f);
    const void* offered = bare.get();
    std::expected<ReflectBox, ReflectBox> refused = Mut::of(value).set(std::move(bare));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), offered);

    std::expected<ReflectBox, ReflectBox> emptied =
        Mut::of(value).set(ReflectBox::make<std::optional<float>>());
    ASSERT_TRUE(emptied.has_value());
    EXPECT_FALSE(value.has_value());
    ASSERT_TRUE(Mut::of(value).set(std::move(*emptied)).has_value());
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(Mut::of(value).set(ReflectBox::make<std::optional<double>>(1.0)).has_value());
}

TEST(ReflectRange, StartAndEndByExactNameAndElementType) {
    Range<float> range{2.0f, 1.0f};  // start after end: reflected all the same
    EXPECT_EQ(field_names(Ref::of(range)), (std::vector<std::string>{"start", "end"}));

    SetFieldResult replaced = set_field(Mut::of(range), "start", ReflectBox::make<float>(0.5f));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<float>(std::move(*replaced)), 2.0f);
    EXPECT_EQ(range, (Range<float>{0.5f, 1.0f}));

    EXPECT_EQ(failure_text(set_field(Mut::of(range), "start", ReflectBox::make<std::int32_t>(3))),
              "ValueTypeMismatch f32");
    EXPECT_EQ(failure_text(set_field(Mut::of(range), "Start", ReflectBox::make<float>(3.0f))),
              "FieldNotFound Start");
    EXPECT_EQ(range, (Range<float>{0.5f, 1.0f}));

    Range<std::int32_t> ints{1, 2};
    EXPECT_EQ(Ref::of(ints).debug_text(), "Range<i32> { start: 1, end: 2 }");
    EXPECT_FALSE(Mut::of(ints).set(ReflectBox::make<Range<std::int64_t>>()).has_value());
    ASSERT_TRUE(
        Mut::of(ints).set(ReflectBox::make<Range<std::int32_t>>(Range<std::int32_t>{4, 8})).has_value());
    EXPECT_EQ(ints, (Range<std::int32_t>{4, 8}));
}

TEST(ReflectRect, AnswersNoNameAndIsReplacedOnlyWhole) {
    Rect<float> viewport{{0.0f, 0.0f}, {1.0f, 1.0f}};
    EXPECT_TRUE(field_names(Ref::of(viewport)).empty());
    for (std::string_view name : {"self", "position", "size", "x"}) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(field_address(Ref::of(viewport), name), nullptr);
        EXPECT_EQ(failure_text(set_field(Mut::of(viewport), name, ReflectBox::make<Rect<float>>())),
                  "FieldNotFound " + std::string(name));
    }

    Rect<std::int32_t> pixels{{1, 2}, {3, 4}};
    ReflectBox floats = ReflectBox::make<Rect<float>>(viewport);
    const void* offered = floats.get();
    std::expected<ReflectBox, ReflectBox> refused = Mut::of(pixels).set(std::move(floats));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), offered);
    EXPECT_EQ(pixels, (Rect<std::int32_t>{{1, 2}, {3, 4}}));

    ASSERT_TRUE(
        Mut::of(viewport).set(ReflectBox::make<Rect<float>>(Rect<float>{{0.5f, 0.0f}, {0.5f, 1.0f}})));
    EXPECT_EQ(Ref::of(viewport).debug_text(), "Rect { position: [0.5, 0.0], size: [0.5, 1.0] }");
}

}  // namespace
}  // namespace kelvane_core_tests
