#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"

namespace kelvane_core::visitor::tests {

// A record with a member visit, as engine types write them.
struct Wheel {
    float radius = 0.0f;
    std::vector<std::uint32_t> spokes;

    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(region.error());
        if (auto r = visitor::visit(radius, "Radius", visitor); !r) return r;
        return visitor::visit(spokes, "Spokes", visitor);
    }
    bool operator==(const Wheel&) const = default;
};

struct SoundState {
    std::uint32_t volume = 0;
    VisitResult visit(std::string_view name, Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return fail(region.error());
        return visitor::visit(volume, "Volume", visitor);
    }
};

struct OtherState {
    std::uint32_t volume = 0;
    VisitResult visit(std::string_view name, Visitor& visitor) {
        return visitor::visit(volume, name, visitor);
    }
};

// Cases of an enumeration: no members, one unnamed value, named members.
struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Blend {
    float weight = 0.5f;
    std::uint32_t frames = 0;
    VisitResult visit_members(Visitor& visitor) {
        if (auto r = visitor::visit(weight, "Weight", visitor); !r) return r;
        return visitor::visit(frames, "Frames", visitor);
    }
    bool operator==(const Blend&) const = default;
};
using PoseNode = std::variant<Idle, std::string, Blend>;

namespace {

std::vector<std::string_view> field_names(const VisitorNode& node) {
    std::vector<std::string_view> names;
    for (const Field& field : node.fields) names.push_back(field.name);
    return names;
}

// The node of the region `name` under the root.
const VisitorNode& region_node(const Visitor& visitor, std::string_view name) {
    for (const NodeHandle child : visitor.current_node().children) {
        if (visitor.node(child).name == name) return visitor.node(child);
    }
    ADD_FAILURE() << "no region " << name;
    return visitor.current_node();
}

}  // namespace

TEST(ContainerVisit, VectorsUseTheListForm) {
    Visitor writer;
    std::vector<float> points;
    std::vector<float> speeds = {1, 2, 3};
    std::vector<pool::Handle<Wheel>> handles = {{1, 2}, {3, 4}};
    ASSERT_TRUE(visit(points, "Points", writer).has_value());
    ASSERT_TRUE(visit(speeds, "Speeds", writer).has_value());
    ASSERT_TRUE(visit(handles, "Handles", writer).has_value());
    EXPECT_EQ(field_names(region_node(writer, "Points")), std::vector<std::string_view>{"Length"});
    EXPECT_EQ(field_names(region_node(writer, "Speeds")),
              (std::vector<std::string_view>{"Length", "Item0", "Item1", "Item2"}));
    EXPECT_EQ(region_node(writer, "Speeds").fields[3].kind, FieldKind(3.0f));
    EXPECT_EQ(region_node(writer, "Handles").children.size(), 2u);

    Visitor reader = reloaded(writer);
    std::vector<float> points_read = {9, 9};
    std::vector<float> speeds_read;
    std::vector<pool::Handle<Wheel>> handles_read;
    ASSERT_TRUE(visit(points_read, "Points", reader).has_value());
    ASSERT_TRUE(visit(speeds_read, "Speeds", reader).has_value());
    ASSERT_TRUE(visit(handles_read, "Handles", reader).has_value());
    EXPECT_TRUE(points_read.empty());
    EXPECT_EQ(speeds_read, speeds);
    EXPECT_EQ(handles_read, handles);
}

TEST(ContainerVisit, AVectorReadStopsAtTheFirstMissingItem) {
    Visitor writer;
    {
        auto region = writer.enter_region("Speeds");
        ASSERT_TRUE(writer.add_field("Length", FieldKind(std::uint32_t{3})).has_value());
        ASSERT_TRUE(writer.add_field("Item0", FieldKind(1.0f)).has_value());
        ASSERT_TRUE(writer.add_field("Item2", FieldKind(3.0f)).has_value());
    }
    Visitor reader = reloaded(writer);
    std::vector<float> speeds = {7, 7, 7, 7};
    auto result = visit(speeds, "Speeds", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(), "field does not exist: __ROOT__ > Speeds > Item1");
    EXPECT_EQ(speeds, std::vector<float>{1});
    EXPECT_EQ(reader.breadcrumbs(), "__ROOT__");
}

TEST(ContainerVisit, OptionalValuesAndCells) {
    Visitor writer;
    std::optional<Wheel> none;
    std::optional<std::size_t> five = 5;
    cell::Cell<glm::vec2> position(glm::vec2(1, 2));
    ASSERT_TRUE(visit(none, "Spare", writer).has_value());
    ASSERT_TRUE(visit(five, "Five", writer).has_value());
    ASSERT_TRUE(visit(position, "Position", writer).has_value());
    EXPECT_EQ(region_node(writer, "Spare").fields,
              std::vector<Field>{Field("IsSome", FieldKind(std::uint8_t{0}))});
    EXPECT_EQ(region_node(writer, "Five").fields,
              (std::vector<Field>{Field("IsSome", FieldKind(std::uint8_t{1})),
                                  Field("Data", FieldKind(std::uint64_t{5}))}));
    EXPECT_EQ(writer.current_node().fields,
              std::vector<Field>{Field("Position", FieldKind(glm::vec2(1, 2)))});
    {
        auto two = writer.enter_region("Two");
        ASSERT_TRUE(writer.add_field("IsSome", FieldKind(std::uint8_t{2})).has_value());
        ASSERT_TRUE(writer.add_field("Data", FieldKind(std::uint64_t{8})).has_value());
    }

    Visitor reader = reloaded(writer);
    std::optional<Wheel> spare = Wheel{1.0f, {}};
    std::optional<std::size_t> five_read;
    std::optional<std::size_t> two;
    cell::Cell<glm::vec2> position_read;
    ASSERT_TRUE(visit(spare, "Spare", reader).has_value());
    ASSERT_TRUE(visit(five_read, "Five", reader).has_value());
    ASSERT_TRUE(visit(two, "Two", reader).has_value());
    ASSERT_TRUE(visit(position_read, "Position", reader).has_value());
    EXPECT_EQ(spare, std::nullopt);
    EXPECT_EQ(five_read, std::optional<std::size_t>(5));
    EXPECT_EQ(two, std::optional<std::size_t>(8));  // any flag but 0 is present
    EXPECT_EQ(position_read.get(), glm::vec2(1, 2));

    // A failing "Data" leaves the optional value as it was.
    std::optional<float> wrong_kind = 4.0f;
    EXPECT_TRUE(visit(wrong_kind, "Five", reader).error().is<errors::FieldTypeDoesNotMatch>());
    EXPECT_EQ(wrong_kind, std::optional<float>(4.0f));
}

TEST(ContainerVisit, HashMapsStoreCountAndKeyValueItems) {
    hash::HashMap<std::string, Wheel> wheels = {{"front", Wheel{0.3f, {1, 2}}}, {"rear", Wheel{0.4f, {}}}};
    hash::HashMap<std::string, Wheel> read = {{"old", Wheel{}}};
    ASSERT_TRUE(round_trip(wheels, read).has_value());
    EXPECT_EQ(read, wheels);

    // Item0 and Item1 share a key: the later value stays. Item2 fails: the
    // read ends there, keeping what came before.
    Visitor writer;
    {
        auto map = writer.enter_region("Map");
        ASSERT_TRUE(writer.add_field("Count", FieldKind(std::uint32_t{4})).has_value());
        const std::pair<std::uint32_t, FieldKind> items[] = {
            {1, FieldKind(10.0f)}, {1, FieldKind(11.0f)}, {2, FieldKind(12.0)}, {3, FieldKind(13.0f)}};
        for (std::size_t i = 0; i < std::size(items); ++i) {
            auto item = writer.enter_region(fmt::format("Item{}", i));
            ASSERT_TRUE(writer.add_field("Key", FieldKind(items[i].first)).has_value());
            ASSERT_TRUE(writer.add_field("Value", items[i].second).has_value());
        }
    }
    Visitor reader = reloaded(writer);
    hash::HashMap<std::uint32_t, float> map = {{9, 9.0f}};
    auto result = visit(map, "Map", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(),
              "field type does not match. expected: FieldKind::F32, actual: F64(12.0)");
    EXPECT_EQ(map, (hash::HashMap<std::uint32_t, float>{{1, 11.0f}}));
}

TEST(ContainerVisit, VariantsStoreTheCaseIdAndItsMembers) {
    PoseNode idle = Idle{};
    PoseNode clip = std::string("run");
    PoseNode blend = Blend{0.25f, 12};
    Visitor writer;
    ASSERT_TRUE(visit_variant(idle, "PoseNode", "Idle", writer).has_value());
    ASSERT_TRUE(visit_variant(clip, "PoseNode", "Clip", writer).has_value());
    ASSERT_TRUE(visit_variant(blend, "PoseNode", "Blend", writer).has_value());
    EXPECT_EQ(field_names(region_node(writer, "Idle")), std::vector<std::string_view>{"Id"});
    EXPECT_EQ(field_names(region_node(writer, "Clip")), (std::vector<std::string_view>{"Id", "0"}));
    EXPECT_EQ(field_names(region_node(writer, "Blend")),
              (std::vector<std::string_view>{"Id", "Weight", "Frames"}));
    {
        auto unknown = writer.enter_region("Unknown");
        ASSERT_TRUE(writer.add_field("Id", FieldKind(std::uint32_t{7})).has_value());
    }

    Visitor reader = reloaded(writer);
    PoseNode read = std::string("keep");
    ASSERT_TRUE(visit_variant(read, "PoseNode", "Idle", reader).has_value());
    EXPECT_TRUE(std::holds_alternative<Idle>(read));
    ASSERT_TRUE(visit_variant(read, "PoseNode", "Clip", reader).has_value());
    EXPECT_EQ(read, PoseNode(std::string("run")));
    ASSERT_TRUE(visit_variant(read, "PoseNode", "Blend", reader).has_value());
    ASSERT_TRUE(std::holds_alternative<Blend>(read));
    EXPECT_EQ(std::get<Blend>(read).weight, 0.25f);
    EXPECT_EQ(std::get<Blend>(read).frames, 12u);

    EXPECT_EQ(visit_variant(read, "PoseNode", "Unknown", reader).error().to_string(),
              "user defined error: Unknown ID for type `PoseNode`: `7`");
    EXPECT_TRUE(std::holds_alternative<Blend>(read));
}

TEST(ContainerVisit, SharedValuesAreWrittenOnceAndReadBackAsOne) {
    using Shared = std::shared_ptr<sync::PoisoningMutex<SoundState>>;
    Shared state = std::make_shared<sync::PoisoningMutex<SoundState>>(SoundState{80});
    Shared first = state;
    Shared second = state;
    Shared other = std::make_shared<sync::PoisoningMutex<SoundState>>(SoundState{20});
    Visitor writer;
    ASSERT_TRUE(visit(first, "First", writer).has_value());
    ASSERT_TRUE(visit(second, "Second", writer).has_value());
    ASSERT_TRUE(visit(other, "Other", writer).has_value());
    EXPECT_EQ(region_node(writer, "First").fields,
              std::vector<Field>{Field("Id", FieldKind(std::uint64_t{1}))});
    EXPECT_EQ(region_node(writer, "First").children.size(), 1u);  // "ArcData"
    EXPECT_EQ(region_node(writer, "Second").fields,
              std::vector<Field>{Field("Id", FieldKind(std::uint64_t{1}))});
    EXPECT_TRUE(region_node(writer, "Second").children.empty());
    EXPECT_EQ(region_node(writer, "Other").fields,
              std::vector<Field>{Field("Id", FieldKind(std::uint64_t{2}))});
    {
        auto null = writer.enter_region("Null");
        ASSERT_TRUE(writer.add_field("Id", FieldKind(std::uint64_t{0})).has_value());
    }

    Visitor reader = reloaded(writer);
    Shared first_read;
    Shared second_read = std::make_shared<sync::PoisoningMutex<SoundState>>();
    Shared other_read;
    ASSERT_TRUE(visit(first_read, "First", reader).has_value());
    ASSERT_TRUE(visit(second_read, "Second", reader).has_value());
    ASSERT_TRUE(visit(other_read, "Other", reader).has_value());
    EXPECT_EQ(first_read, second_read);
    EXPECT_NE(first_read, other_read);
    EXPECT_EQ((*first_read->safe_lock())->volume, 80u);
    (*first_read->safe_lock())->volume = 50;
    EXPECT_EQ((*second_read->safe_lock())->volume, 50u);

    Shared null_read;
    EXPECT_EQ(visit(null_read, "Null", reader).error(), VisitError(errors::UnexpectedRcNullIndex{}));
    EXPECT_EQ(null_read, nullptr);

    // Id 1 was met as a SoundState: another holder type is refused.
    std::shared_ptr<sync::PoisoningMutex<OtherState>> wrong;
    auto mismatch = visit(wrong, "Second", reader);
    ASSERT_FALSE(mismatch.has_value());
    ASSERT_TRUE(mismatch.error().is<errors::TypeMismatch>());
    EXPECT_EQ(mismatch.error().as<errors::TypeMismatch>().expected,
              "kelvane_core::visitor::tests::OtherState");
    EXPECT_EQ(mismatch.error().as<errors::TypeMismatch>().actual, "kelvane_core::visitor::tests::SoundState");
    EXPECT_EQ(wrong, nullptr);
}

TEST(ContainerVisit, APoisonedSharedValueIsRefused) {
    auto state = std::make_shared<sync::PoisoningMutex<SoundState>>();
    try {
        auto guard = state->safe_lock();
        throw std::runtime_error("a holder failed");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(state->is_poisoned());
    Visitor writer;
    EXPECT_EQ(visit(state, "State", writer).error(), VisitError(errors::PoisonedMutex{}));
    EXPECT_EQ(writer.shared_objects.size(), 1u);  // later holders write the id only

    Visitor stored;
    auto healthy = std::make_shared<sync::PoisoningMutex<SoundState>>();
    ASSERT_TRUE(visit(healthy, "State", stored).has_value());
    Visitor reader = reloaded(stored);
    EXPECT_EQ(visit(state, "State", reader).error(), VisitError(errors::PoisonedMutex{}));
    EXPECT_TRUE(reader.shared_objects.empty());
    EXPECT_TRUE(reader.shared_type_names.empty());
}

TEST(ValueVisit, RangesRectsAndHandlesAreRegionsOfScalars) {
    range::Range<float> life{0.5f, 2.0f};
    range::Range<std::int32_t> backwards{5, -5};
    math::Rect<float> uv{{0, 0}, {1, 1}};
    math::Rect<std::size_t> pixels{{1, 2}, {std::size_t{1} << 40, 4}};
    pool::Handle<Wheel> handle{3, 9};
    Visitor writer;
    ASSERT_TRUE(visit(life, "LifeTime", writer).has_value());
    ASSERT_TRUE(visit(backwards, "Backwards", writer).has_value());
    ASSERT_TRUE(visit(uv, "UvRect", writer).has_value());
    ASSERT_TRUE(visit(pixels, "Pixels", writer).has_value());
    ASSERT_TRUE(visit(handle, "Node", writer).has_value());
    EXPECT_EQ(region_node(writer, "LifeTime").fields,
              (std::vector<Field>{Field("Start", FieldKind(0.5f)), Field("End", FieldKind(2.0f))}));
    EXPECT_EQ(field_names(region_node(writer, "UvRect")),
              (std::vector<std::string_view>{"X", "Y", "W", "H"}));
    EXPECT_EQ(region_node(writer, "Pixels").fields[2].kind, FieldKind(std::uint64_t{1} << 40));
    EXPECT_EQ(region_node(writer, "Node").fields,
              (std::vector<Field>{Field("Index", FieldKind(std::uint32_t{3})),
                                  Field("Generation", FieldKind(std::uint32_t{9}))}));

    Visitor reader = reloaded(writer);
    range::Range<float> life_read;
    range::Range<std::int32_t> backwards_read;
    math::Rect<std::size_t> pixels_read;
    pool::Handle<Wheel> handle_read;
    ASSERT_TRUE(visit(life_read, "LifeTime", reader).has_value());
    ASSERT_TRUE(visit(backwards_read, "Backwards", reader).has_value());
    ASSERT_TRUE(visit(pixels_read, "Pixels", reader).has_value());
    ASSERT_TRUE(visit(handle_read, "Node", reader).has_value());
    EXPECT_EQ(life_read, life);
    EXPECT_EQ(backwards_read, backwards);
    EXPECT_EQ(pixels_read, pixels);
    EXPECT_EQ(handle_read, handle);

    // Float fields do not read into a rectangle of doubles: it fails at "X"
    // and nothing changes.
    math::Rect<double> wide{{7, 7}, {7, 7}};
    auto result = visit(wide, "UvRect", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(),
              "field type does not match. expected: FieldKind::F64, actual: F32(0.0)");
    EXPECT_EQ(wide, (math::Rect<double>{{7, 7}, {7, 7}}));
    EXPECT_EQ(reader.breadcrumbs(), "__ROOT__");
}

TEST(ValueVisit, ARangeWithoutEndKeepsWhatWasRead) {
    Visitor writer;
    {
        auto region = writer.enter_region("Limits");
        ASSERT_TRUE(writer.add_field("Start", FieldKind(-1.0f)).has_value());
    }
    Visitor reader = reloaded(writer);
    range::Range<float> limits{3, 4};
    EXPECT_EQ(visit(limits, "Limits", reader).error().to_string(),
              "field does not exist: __ROOT__ > Limits > End");
    EXPECT_EQ(limits, (range::Range<float>{-1, 4}));
}

}  // namespace kelvane_core::visitor::tests
