// Leaves: numbers, text and paths answer exactly "self"; cells answer no
// name; every leaf is replaced only by a value of exactly its type.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kelvane-core/cell/cell.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests {
namespace {

using namespace kelvane_core::reflect;

TEST(ReflectLeaves, OnlyTheExactNameSelfReachesASelfNamedLeaf) {
    std::uint8_t byte = 7;
    const struct {
        std::string_view name;
        bool found;
    } cases[] = {{"self", true}, {"Self", false}, {"self ", false}, {"", false}, {"sel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(field_address(Ref::of(byte), c.name), c.found ? &byte : nullptr);
        EXPECT_EQ(field_mut_address(Mut::of(byte), c.name), c.found ? &byte : nullptr);
    }
    EXPECT_TRUE(field_names(Ref::of(byte)).empty());
}

TEST(ReflectLeaves, SetFieldSelfReplacesOrHandsTheSameBoxBack) {
    std::uint32_t count = 3;

    SetFieldResult replaced = set_field(Mut::of(count), "self", ReflectBox::make<std::uint32_t>(9u));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<std::uint32_t>(std::move(*replaced)), 3u);
    EXPECT_EQ(count, 9u);

    ReflectBox wide = ReflectBox::make<double>(1.5);
    const void* offered = wide.get();
    SetFieldResult refused = set_field(Mut::of(count), "self", std::move(wide));
    EXPECT_EQ(failure_text(refused), "ValueTypeMismatch u32");
    EXPECT_EQ(handed_back(refused).get(), offered);
    EXPECT_EQ(count, 9u);

    SetFieldResult missing = set_field(Mut::of(count), "value", ReflectBox::make<std::uint32_t>(1u));
    EXPECT_EQ(failure_text(missing), "FieldNotFound value");
    EXPECT_EQ(count, 9u);
}

TEST(ReflectLeaves, SetTakesOnlyTheExactTypeNeverAConversion) {
    float f = 1.0f;
    std::expected<ReflectBox, ReflectBox> previous = Mut::of(f).set(ReflectBox::make<float>(2.5f));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(*take<float>(std::move(*previous)), 1.0f);
    EXPECT_EQ(f, 2.5f);

    // Refusals: the same box back, the leaf untouched.
    auto expect_refused = [](Mut leaf, ReflectBox offered) {
        const void* block = offered.get();
        std::expected<ReflectBox, ReflectBox> result = leaf.set(std::move(offered));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().get(), block);
    };
    expect_refused(Mut::of(f), ReflectBox::make<double>(2.5));
    std::uint32_t u = 4;
    expect_refused(Mut::of(u), ReflectBox::make<std::int32_t>(4));
    std::filesystem::path path = "a.png";
    expect_refused(Mut::of(path), ReflectBox::make<std::string>("b.png"));
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(u, 4u);
    EXPECT_EQ(path, "a.png");

    std::monostate unit;
    std::expected<ReflectBox, ReflectBox> unit_previous =
        Mut::of(unit).set(ReflectBox::make<std::monostate>());
    ASSERT_TRUE(unit_previous.has_value());
    EXPECT_EQ(unit_previous->type_id(), type_id_of<std::monostate>);
}

TEST(ReflectLeaves, ACloneOfTextIsIndependent) {
    const std::string text = "left";
    std::optional<ReflectBox> copy = Ref::of(text).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    ASSERT_TRUE(copy->mut().set(ReflectBox::make<std::string>("right")).has_value());
    EXPECT_EQ(text, "left");
    EXPECT_EQ(*take<std::string>(std::move(*copy)), "right");
}

TEST(ReflectLeaves, CellsAreOpaque) {
    kelvane_core::cell::Cell<bool> dirty(false);
    EXPECT_EQ(field_address(Ref::of(dirty), "self"), nullptr);
    EXPECT_TRUE(field_names(Ref::of(dirty)).empty());
    SetFieldResult refused =
        set_field(Mut::of(dirty), "self", ReflectBox::make<kelvane_core::cell::Cell<bool>>(true));
    EXPECT_EQ(failure_text(refused), "FieldNotFound self");
    EXPECT_FALSE(dirty.get());

    ASSERT_TRUE(Mut::of(dirty).set(ReflectBox::make<kelvane_core::cell::Cell<bool>>(true)).has_value());
    EXPECT_TRUE(dirty.get());
    EXPECT_EQ(Ref::of(dirty).debug_text(), "Cell { value: true }");
}

TEST(ReflectLeaves, UuidsAreOpaqueAndInternedStringsSelfNamed) {
    using kelvane_core::sstorage::ImmutableString;
    using kelvane_core::uuid::Uuid;

    Uuid id = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(field_address(Ref::of(id), "self"), nullptr);
    EXPECT_EQ(failure_text(set_field(Mut::of(id), "self", ReflectBox::make<Uuid>())), "FieldNotFound self");
    EXPECT_EQ(golden_text(id), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    ASSERT_TRUE(Mut::of(id).set(ReflectBox::make<Uuid>()).has_value());
    EXPECT_TRUE(id.is_nil());

    ImmutableString name("diffuseTexture");
    EXPECT_EQ(field_address(Ref::of(name), "self"), &name);
    EXPECT_EQ(failure_text(set_field(Mut::of(name), "self", ReflectBox::make<std::string>("x"))),
              "ValueTypeMismatch kelvane_core::sstorage::ImmutableString");
    std::optional<ReflectBox> copy = Ref::of(name).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(take<ImmutableString>(std::move(*copy))->shares_state_with(name));
    EXPECT_EQ(golden_text(name), "\"diffuseTexture\"");
}

TEST(ReflectLeaves, DebugTexts) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {golden_text(std::int8_t{-8}), "-8"},
        {golden_text(std::uint64_t{18446744073709551615u}), "18446744073709551615"},
        {golden_text(1.0f), "1.0"},
        {golden_text(0.1), "0.1"},
        {golden_text(true), "true"},
        {golden_text(U'é'), "'é'"},
        {golden_text(std::monostate{}), "()"},
        {golden_text(std::string("a\"b")), "\"a\\\"b\""},
        {golden_text(std::filesystem::path("maps/a.glb")), "\"maps/a.glb\""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace kelvane_core_tests
