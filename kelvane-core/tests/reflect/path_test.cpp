// Field paths over one fixture: what each path reaches, or the error it
// stops with (kind and the text it carries, a view into the path).

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"
#include "kelvane-core/tests/support/allocation_counter.hpp"

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;
using Kind = ReflectPathErrorKind;

struct Resolved {
    int calls = 0;
    void* reached = nullptr;
    std::optional<ReflectPathError> error;
    bool error_points_into_path = false;
};

Resolved resolve(PathFixture& fixture, std::string_view path) {
    Resolved out;
    resolve_path_mut(Mut::of(fixture), path, [&](std::expected<Mut, ReflectPathError> result) {
        ++out.calls;
        if (result) {
            out.reached = result->ptr;
            return;
        }
        out.error = result.error();
        const std::string_view s = result.error().s;
        out.error_points_into_path =
            s.empty() || (s.data() >= path.data() && s.data() + s.size() <= path.data() + path.size());
    });
    return out;
}

TEST(ReflectPath, PathsReachTheirValues) {
    PathFixture fixture;
    void* const b = &fixture.a.b;
    void* const item2 = &fixture.items[2];
    void* const diffuse = &fixture.bindings.find(std::string_view("diffuseTexture"))->second;
    const struct {
        std::string_view path;
        void* expected;
    } cases[] = {
        {"a.b", b},
        {".a.b", b},
        {"a..b", b},
        {"a.", &fixture.a},
        {"items[2]", item2},
        {"items.[2]", item2},
        {"items[+2]", item2},
        {"items[002]", item2},
        {"items[2]b", &fixture.items[2].b},
        {"items[2].b", &fixture.items[2].b},
        {"bindings[diffuseTexture]", diffuse},
        {"bindings[diffuseTexture].unit", diffuse},
        {"bindings.self", &fixture.bindings},
        {"f.self", &fixture.f},
        {"position.data.0[0][2]", &fixture.position.z},
        {"position.data.0[0]", &fixture.position},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Resolved got = resolve(fixture, c.path);
        EXPECT_EQ(got.calls, 1);
        EXPECT_FALSE(got.error.has_value()) << debug_text(*got.error);
        EXPECT_EQ(got.reached, c.expected);
    }
}

TEST(ReflectPath, PathsThatLeadNowhereSayWhy) {
    PathFixture fixture;
    const struct {
        std::string_view path;
        ReflectPathError expected;
    } cases[] = {
        {"a...b", {Kind::UnknownField, ""}},
        {"", {Kind::UnknownField, ""}},
        {".", {Kind::UnknownField, ""}},
        {"items[-1]", {Kind::InvalidIndexSyntax, "-1"}},
        {"items[ 2]", {Kind::InvalidIndexSyntax, " 2"}},
        {"items[2 ]", {Kind::InvalidIndexSyntax, "2 "}},
        {"items[]", {Kind::InvalidIndexSyntax, ""}},
        {"items[+]", {Kind::InvalidIndexSyntax, "+"}},
        {"items[0x2]", {Kind::InvalidIndexSyntax, "0x2"}},
        {"items[18446744073709551616]", {Kind::InvalidIndexSyntax, "18446744073709551616"}},
        {"items[18446744073709551615]", {Kind::NoItemForIndex, "18446744073709551615"}},
        {"items[3]", {Kind::NoItemForIndex, "3"}},
        {"items[2", {Kind::UnclosedBrackets, "[2"}},
        {"[", {Kind::UnclosedBrackets, "["}},
        {"a[0]", {Kind::NotAnArray, ""}},
        {"items.x", {Kind::UnknownField, "x"}},
        {"items.self", {Kind::UnknownField, "self"}},
        {"bindings[nope]", {Kind::NoItemForIndex, "nope"}},
        {"bindings[diffuseTexture ]", {Kind::NoItemForIndex, "diffuseTexture "}},
        {"bindings.diffuseTexture", {Kind::UnknownField, "diffuseTexture"}},
        {"by_id[01020304-0506-0708-090a-0b0c0d0e0f10]",
         {Kind::NoItemForIndex, "01020304-0506-0708-090a-0b0c0d0e0f10"}},
        {"by_id[0]", {Kind::NoItemForIndex, "0"}},
        {"f.value", {Kind::UnknownField, "value"}},
        {"f[0]", {Kind::NotAnArray, ""}},
        {"maybe.Some@0", {Kind::UnknownField, "Some@0"}},
        {"position.data.0[1][0]", {Kind::NoItemForIndex, "1"}},
        {"position.data.0[0][3]", {Kind::NoItemForIndex, "3"}},
        {"position[0]", {Kind::NotAnArray, ""}},
        {"position.data[0]", {Kind::NotAnArray, ""}},
        {"position.Data", {Kind::UnknownField, "Data"}},
        {"rotation.self", {Kind::UnknownField, "self"}},
        {"rotation[0]", {Kind::NotAnArray, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Resolved got = resolve(fixture, c.path);
        EXPECT_EQ(got.calls, 1);
        ASSERT_TRUE(got.error.has_value());
        EXPECT_EQ(*got.error, c.expected) << debug_text(*got.error);
        EXPECT_TRUE(got.error_points_into_path);
    }
}

TEST(ReflectPath, AnIndexTextIsAnUnsignedDecimalWithAnOptionalPlus) {
    EXPECT_EQ(parse_path_index("0"), 0u);
    EXPECT_EQ(parse_path_index("+7"), 7u);
    EXPECT_EQ(parse_path_index("0018446744073709551615"), 18446744073709551615u);
    for (const std::string_view bad :
         {"", "+", "++1", "-0", "1e3", "٣", "18446744073709551616", "99999999999999999999"})
        EXPECT_EQ(parse_path_index(bad), std::nullopt) << bad;
}

TEST(ReflectPath, AWrittenValueLandsWhereThePathPoints) {
    PathFixture fixture;
    resolve_path_mut(Mut::of(fixture), "position.data.0[0][2]", [](std::expected<Mut, ReflectPathError> z) {
        ASSERT_TRUE(z.has_value());
        EXPECT_TRUE(z->set(ReflectBox::make<float>(9.0f)).has_value());
    });
    EXPECT_EQ(fixture.position, glm::vec3(1.0f, 2.0f, 9.0f));
}

TEST(ReflectPath, DebugTextsOfTheErrors) {
    EXPECT_EQ(debug_text({Kind::UnknownField, "position"}), "UnknownField { s: \"position\" }");
    EXPECT_EQ(debug_text_alternate({Kind::UnknownField, "position"}),
              "UnknownField {\n    s: \"position\",\n}");
    EXPECT_EQ(debug_text({Kind::InvalidIndexSyntax, "a\"b"}), "InvalidIndexSyntax { s: \"a\\\"b\" }");
    EXPECT_EQ(debug_text({Kind::NotAnArray, ""}), "NotAnArray");
    EXPECT_EQ(debug_text_alternate({Kind::InvalidDowncast, ""}), "InvalidDowncast");
    EXPECT_EQ(debug_text({Kind::PathTooLong, "self"}), "PathTooLong { s: \"self\" }");
}

TEST(ReflectPath, AVeryLongPathStopsAfter256Components) {
    PathFixture fixture;
    std::string at_limit = "f";
    for (int i = 0; i < 255; ++i) at_limit += ".self";
    EXPECT_EQ(resolve(fixture, at_limit).reached, &fixture.f);

    std::string too_long = "f.";
    for (int i = 0; i < 300; ++i) too_long += "self.";
    const Resolved got = resolve(fixture, too_long);
    EXPECT_EQ(got.calls, 1);
    ASSERT_TRUE(got.error.has_value());
    EXPECT_EQ(got.error->kind, Kind::PathTooLong);
    EXPECT_EQ(got.error->s, std::string_view(too_long).substr(2 + 255 * 5));

    // Tens of thousands of components (an animation file can hold them) stop
    // the same way instead of exhausting the stack.
    std::string hostile = "f";
    for (int i = 0; i < 50000; ++i) hostile += ".self";
    EXPECT_EQ(resolve(fixture, hostile).error->kind, Kind::PathTooLong);
}

TEST(ReflectPath, ResolvingAllocatesNothingAndInternsNothing) {
    PathFixture fixture;
    const std::size_t interned = kelvane_core::sstorage::interned_count();
    int reached = 0;
    int failed = 0;
    std::uint64_t allocations = 0;
    {
        AllocationCounter counter;
        for (const std::string_view path :
             {"items[2].b", "position.data.0[0][2]", "bindings[diffuseTexture]"}) {
            resolve_path_mut(Mut::of(fixture), path,
                             [&](std::expected<Mut, ReflectPathError> r) { reached += r.has_value(); });
        }
        for (const std::string_view path : {"bindings[nope]", "items[9]", "a.x", "by_id[nope]"}) {
            resolve_path_mut(Mut::of(fixture), path,
                             [&](std::expected<Mut, ReflectPathError> r) { failed += !r.has_value(); });
        }
        allocations = counter.count();
    }
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(failed, 4);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(kelvane_core::sstorage::interned_count(), interned);
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
