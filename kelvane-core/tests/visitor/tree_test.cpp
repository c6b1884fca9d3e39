#include <memory>

#include <gtest/gtest.h>

#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor::tests {

TEST(VisitorTree, BreadcrumbsFollowTheRegionsEnteredAndLeft) {
    Visitor visitor;
    EXPECT_EQ(visitor.breadcrumbs(), "__ROOT__");
    {
        auto scene = visitor.enter_region("Scene");
        ASSERT_TRUE(scene.has_value());
        auto graph = visitor.enter_region("Graph");
        ASSERT_TRUE(graph.has_value());
        EXPECT_EQ(visitor.breadcrumbs(), "__ROOT__ > Scene > Graph");
    }
    EXPECT_EQ(visitor.breadcrumbs(), "__ROOT__");
    EXPECT_EQ(visitor.current_handle(), visitor.root_handle());
}

TEST(VisitorTree, AWrittenRegionNameIsTakenOnce) {
    Visitor visitor;
    {
        auto a = visitor.enter_region("A");
        ASSERT_TRUE(a.has_value());
        std::uint32_t count = 7;
        ASSERT_TRUE(visit(count, "Count", visitor).has_value());
    }
    auto again = visitor.enter_region("A");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().to_string(), "region already exists A");
    EXPECT_EQ(visitor.child_region_names(), std::vector<std::string_view>{"A"});
    EXPECT_EQ(visitor.breadcrumbs(), "__ROOT__");

    // The first A keeps its content.
    Visitor reader = reloaded(visitor);
    auto a = reader.enter_region("A");
    ASSERT_TRUE(a.has_value());
    std::uint32_t count = 0;
    ASSERT_TRUE(visit(count, "Count", reader).has_value());
    EXPECT_EQ(count, 7u);
}

TEST(VisitorTree, AMissingRegionIsNamedByItsPath) {
    Visitor writer;
    { auto body = writer.enter_region("Body"); }
    Visitor reader = reloaded(writer);
    auto foo = reader.enter_region("Foo");
    ASSERT_FALSE(foo.has_value());
    EXPECT_EQ(foo.error().to_string(), "region does not exist: __ROOT__ > Foo");
    EXPECT_EQ(reader.breadcrumbs(), "__ROOT__");

    auto body = reader.enter_region("Body");
    ASSERT_TRUE(body.has_value());
    float mass = 1.0f;
    auto missing = visit(mass, "Mass", reader);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().to_string(), "field does not exist: __ROOT__ > Body > Mass");
    EXPECT_EQ(mass, 1.0f);
}

TEST(VisitorTree, RegionsNestAtMostTheReadableDepth) {
    Visitor visitor;
    std::vector<RegionGuard> regions;
    for (std::size_t depth = 1; depth <= Visitor::max_depth; ++depth) {
        auto region = visitor.enter_region("N");
        ASSERT_TRUE(region.has_value()) << depth;
        regions.push_back(std::move(*region));
    }
    auto deeper = visitor.enter_region("N");
    ASSERT_FALSE(deeper.has_value());
    EXPECT_EQ(deeper.error(), VisitError::user("Regions are nested deeper than 1024 levels."));
    regions.clear();
    EXPECT_EQ(visitor.breadcrumbs(), "__ROOT__");

    // The deepest tree that saves also loads.
    EXPECT_TRUE(Visitor::load_from_memory(saved(visitor)).has_value());
}

struct Context {
    int id = 0;
};

TEST(VisitorTree, BlackboardHoldsOneObjectPerType) {
    Visitor visitor;
    EXPECT_EQ(visitor.blackboard.get<Context>(), nullptr);
    auto first = std::make_shared<Context>(Context{1});
    visitor.blackboard.register_object(first);
    visitor.blackboard.register_object(std::make_shared<Context>(Context{2}));
    EXPECT_EQ(first.use_count(), 1);  // the earlier object was released
    ASSERT_NE(visitor.blackboard.get<Context>(), nullptr);
    EXPECT_EQ(visitor.blackboard.get<Context>()->id, 2);
    EXPECT_EQ(visitor.blackboard.get<int>(), nullptr);
}

class Failure final : public AnyError {
public:
    std::string to_string() const override { return "Unknown type uuid 7!"; }
};

TEST(VisitError, DisplayTexts) {
    using namespace errors;
    struct Case {
        VisitError error;
        std::string_view text;
    };
    const Case cases[] = {
        {Multiple{}, "multiple errors:[]"},
        {Multiple{{NoActiveNode{}, InvalidName{}}}, "multiple errors:[no active node;invalid name;]"},
        {VisitError::io("disk full"), "io error: disk full"},
        {UnknownFieldType{51}, "unknown field type 51"},
        {FieldDoesNotExist{"__ROOT__ > Body > Mass"}, "field does not exist: __ROOT__ > Body > Mass"},
        {FieldAlreadyExists{"Count"}, "field already exists Count"},
        {RegionAlreadyExists{"A"}, "region already exists A"},
        {InvalidCurrentNode{}, "invalid current node"},
        {FieldTypeDoesNotMatch{"FieldKind::F32", debug_text(FieldKind(2.0))},
         "field type does not match. expected: FieldKind::F32, actual: F64(2.0)"},
        {RegionDoesNotExist{"__ROOT__ > Foo"}, "region does not exist: __ROOT__ > Foo"},
        {NotSupportedFormat{}, "not supported format"},
        {TypeMismatch{"u8", "Invalid Type"}, "type mismatch. expected: u8, actual: Invalid Type"},
        {RefCellAlreadyMutableBorrowed{}, "ref cell already mutable borrowed"},
        {VisitError::user("Unknown ID for type `PoseNode`: `7`"),
         "user defined error: Unknown ID for type `PoseNode`: `7`"},
        {UnexpectedRcNullIndex{}, "unexpected rc null index"},
        {PoisonedMutex{}, "attempt to lock poisoned mutex"},
        {FileLoadError{io::FileError::custom("gone")}, "file load error: Custom(\"gone\")"},
        {ParseIntError{"InvalidDigit"}, "unable to parse integer: InvalidDigit"},
        {ParseFloatError{"Invalid"}, "unable to parse float: Invalid"},
        {DecodeError{"InvalidByte(0, 33)"}, "base64 decoding error: InvalidByte(0, 33)"},
        {UuidError{"bad length"}, "uuid error: bad length"},
        {VisitError::any(std::make_shared<Failure>()), "Unknown type uuid 7!"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.to_string(), c.text) << c.error.debug();
    EXPECT_EQ(fmt::format("{}", cases[5].error), "field already exists Count");
    EXPECT_EQ(cases[5].error.debug(), "FieldAlreadyExists(\"Count\")");
    EXPECT_EQ(cases[11].error.debug(), "TypeMismatch { expected: \"u8\", actual: \"Invalid Type\" }");
}

TEST(FieldKind, DebugTextsNameTheVariantAndPayload) {
    struct Case {
        FieldKind kind;
        std::string_view text;
    };
    const Case cases[] = {
        {FieldKind(std::uint32_t{5}), "U32(5)"},
        {FieldKind(std::int8_t{-3}), "I8(-3)"},
        {FieldKind(true), "Bool(true)"},
        {FieldKind(2.0f), "F32(2.0)"},
        {FieldKind(std::string("a\"b")), "String(\"a\\\"b\")"},
        {FieldKind(PodArray{0, 1, {1, 2}}), "PodArray { type_id: 0, element_size: 1, bytes: [1, 2] }"},
        {FieldKind(std::vector<std::uint8_t>{7}), "BinaryBlob([7])"},
        {FieldKind(glm::vec3(1, 2.5f, -3)), "Vector3F32([1.0, 2.5, -3.0])"},
        {FieldKind(glm::vec<2, std::uint8_t>(1, 2)), "Vector2U8([1, 2])"},
        {FieldKind(make_quaternion(0, 0, 0, 1)), "UnitQuaternion([0.0, 0.0, 0.0, 1.0])"},
        {FieldKind(glm::mat2(1, 3, 2, 4)), "Matrix2([[1.0, 3.0], [2.0, 4.0]])"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_text(c.kind), c.text);
    constexpr std::size_t vec3u16 = field_kind_index<glm::vec<3, std::uint16_t>>();
    EXPECT_EQ(field_kind_names[vec3u16], "Vector3U16");
    EXPECT_EQ(text_markers[vec3u16], "vec3u16");
    EXPECT_EQ(binary_tags[vec3u16], 36);
}

}  // namespace kelvane_core::visitor::tests
