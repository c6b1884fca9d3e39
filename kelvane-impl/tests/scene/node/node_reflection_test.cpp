// What an editor sees of nodes through reflection: the base node's fields,
// the transform's steps, custom property values, and the script slot, which
// sees through its wrapper to the script object.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/tests/support/counting_nodes.hpp"

namespace kelvane_impl::scene::tests::node_reflection {

namespace kr = kelvane_core::reflect;
using base::Base;
using base::BaseBuilder;
using script::Script;
using testing::TestScript;
using Slot = std::optional<Script>;

struct FieldRow {
    std::string name;
    std::string display;
    bool read_only;
    bool documented;
};

std::vector<FieldRow> rows_of(kr::Ref value) {
    std::vector<FieldRow> rows;
    value.fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const kr::FieldRef& f : fields) {
            rows.push_back({std::string(f.metadata->name), std::string(f.metadata->display_name),
                            f.metadata->read_only, !f.metadata->doc.empty()});
        }
    });
    return rows;
}

TEST(BaseReflection, EighteenFieldsInOrderWithTheirNamesAndFlags) {
    const FieldRow expected[] = {
        {"name", "Name", false, false},
        {"local_transform", "Local Transform", false, false},
        {"visibility", "Visibility", false, false},
        {"enabled", "Enabled", false, false},
        {"render_mask", "Render Mask", false, true},
        {"lifetime", "Lifetime", false, true},
        {"lod_group", "Lod Group", false, false},
        {"tag", "Tag", false, false},
        {"cast_shadows", "Cast Shadows", false, false},
        {"properties", "Properties", false, true},
        {"frustum_culling", "Frustum Culling", false, false},
        {"is_resource_instance_root", "Is Resource Instance Root", true, true},
        {"global_visibility", "Global Visibility", true, false},
        {"global_transform", "Global Transform", true, false},
        {"resource", "Resource", true, false},
        {"instance_id", "Instance Id", false, true},
        {"scripts", "Scripts", false, false},
        {"global_enabled", "Global Enabled", true, false},
    };
    const Base base;
    const std::vector<FieldRow> rows = rows_of(kr::Ref::of(base));
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].display, expected[i].display);
        EXPECT_EQ(rows[i].read_only, expected[i].read_only);
        EXPECT_EQ(rows[i].documented, expected[i].documented);
    }
    EXPECT_EQ(kr::Ref::of(base).assembly_name(), "kelvane-impl");
    EXPECT_FALSE(kr::Ref::of(base).doc().empty());

    // The tracked properties show their values, not their wrappers.
    const struct {
        const char* field;
        std::string_view type;
    } inner[] = {
        {"local_transform", kr::Ref::of(base.local_transform()).type_name()},
        {"visibility", kr::Reflector<kelvane_core::variable::InheritableVariable<bool>>::type_name},
        {"enabled", kr::Reflector<kelvane_core::variable::InheritableVariable<bool>>::type_name},
    };
    for (const auto& c : inner) {
        SCOPED_TRACE(c.field);
        kr::Ref::of(base).field(c.field, [&](std::optional<kr::Ref> field) {
            ASSERT_TRUE(field.has_value());
            EXPECT_EQ(field->type_name(), c.type);
        });
    }
}

TEST(BaseReflection, TransformStepsAndPropertyValueFields) {
    const transform::Transform t;
    const struct {
        const char* name;
        double step;
    } steps[] = {{"local_scale", 0.1},    {"local_position", 0.1}, {"local_rotation", 1.0},
                 {"pre_rotation", 1.0},   {"post_rotation", 1.0},  {"rotation_offset", 0.1},
                 {"rotation_pivot", 0.1}, {"scaling_offset", 0.1}, {"scaling_pivot", 0.1}};
    std::vector<std::pair<std::string, std::optional<double>>> seen;
    kr::Ref::of(t).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& f : fields) seen.emplace_back(f.metadata->name, f.metadata->step);
    });
    ASSERT_EQ(seen.size(), std::size(steps));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].first, steps[i].name);
        EXPECT_EQ(seen[i].second, std::optional<double>(steps[i].step)) << steps[i].name;
    }

    const base::PropertyValue value = base::property_value::F32{2.5f};
    const std::vector<FieldRow> rows = rows_of(kr::Ref::of(value));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "F32@0");
    EXPECT_EQ(rows[0].display, "0");
    kr::Ref::of(value).field("F32@0", [](std::optional<kr::Ref> field) {
        ASSERT_TRUE(field.has_value());
        EXPECT_EQ(*field->as_any_raw().get<float>(), 2.5f);
    });
}

Script started_script(std::uint32_t counter) {
    Script s = testing::make_test_script(counter);
    s.initialized = true;
    s.started = true;
    return s;
}

TEST(ScriptSlotReflection, ClonesStartAgain) {
    const Script script = started_script(4);
    const Slot slot = started_script(5);
    const struct {
        const char* name;
        std::optional<kr::ReflectBox> clone;
        std::uint32_t counter;
    } cases[] = {
        {"copied directly", kr::ReflectBox::make<Script>(script), 4},
        {"boxed through its reflection", kr::Ref::of(script).try_clone_box(), 4},
        {"through the slot", kr::Ref::of(slot).try_clone_box(), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.clone.has_value());
        const void* held = c.clone->get();
        const Script* copy = c.clone->type_id() == kr::type_id_of<Slot> ? &**static_cast<const Slot*>(held)
                                                                        : static_cast<const Script*>(held);
        ASSERT_EQ(c.clone->type_id() == kr::type_id_of<Slot> || c.clone->type_id() == kr::type_id_of<Script>,
                  true);
        EXPECT_FALSE(copy->initialized);
        EXPECT_FALSE(copy->started);
        ASSERT_NE(copy->cast<TestScript>(), nullptr);
        EXPECT_EQ(copy->cast<TestScript>()->counter, c.counter);
    }
}

TEST(ScriptSlotReflection, TheWrapperAnswersAsItsObject) {
    Script script = testing::make_test_script(3, "x");
    const kr::Ref ref = kr::Ref::of(script);
    EXPECT_EQ(ref.type_name(), "kelvane_impl::testing::TestScript");
    EXPECT_EQ(ref.assembly_name(), "kelvane-impl-tests");
    EXPECT_EQ(ref.doc(), " A script of the tests.");
    const std::vector<FieldRow> rows = rows_of(ref);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "counter");
    EXPECT_EQ(script.debug(),
              "Script { instance: " + script.instance().debug() + ", initialized: false, started: false }");

    kr::AnyBox object = kr::ReflectBox::make<Script>(std::move(script)).into_any();
    EXPECT_EQ(object.release_as<Script>(), nullptr);
    auto typed = object.release_as<TestScript>();
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->counter, 3u);
}

TEST(ScriptSlotReflection, FilledAndEmptySlots) {
    Slot filled = testing::make_test_script(1);
    Slot empty;
    EXPECT_EQ(kr::Ref::of(filled).assembly_name(), "kelvane-core");
    EXPECT_EQ(kr::Ref::of(filled).type_name(), "std::optional<kelvane_impl::script::Script>");
    EXPECT_TRUE(kr::Ref::of(filled).doc().empty());

    const std::vector<FieldRow> rows = rows_of(kr::Ref::of(filled));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Some@0");
    EXPECT_EQ(rows[0].display, "0");
    EXPECT_FALSE(rows[0].read_only);
    kr::Ref::of(filled).fields_ref([](std::span<const kr::FieldRef> fields) {
        EXPECT_EQ(fields[0].value.type_name(), "kelvane_impl::script::Script");
    });
    EXPECT_TRUE(rows_of(kr::Ref::of(empty)).empty());
    kr::Ref::of(empty).field("Some@0", [](std::optional<kr::Ref> field) { EXPECT_FALSE(field.has_value()); });

    // Setting the object through the slot replaces the script object.
    kr::Mut::of(filled).set_field("Some@0", kr::ReflectBox::make<TestScript>(8u, "eight"),
                                  [](kr::SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    EXPECT_EQ(filled->cast<TestScript>()->counter, 8u);
    kr::Mut::of(filled).set_field("Some@0", kr::ReflectBox::make<float>(1.0f), [](kr::SetFieldResult result) {
        ASSERT_FALSE(result.has_value());
        const auto* mismatch = std::get_if<kr::ValueTypeMismatch>(&result.error());
        ASSERT_NE(mismatch, nullptr);
        EXPECT_EQ(mismatch->expected_type_name, "kelvane_impl::testing::TestScript");
    });
    kr::Mut::of(empty).set_field("Some@0", kr::ReflectBox::make<TestScript>(), [](kr::SetFieldResult result) {
        ASSERT_FALSE(result.has_value());
        const auto* missing = std::get_if<kr::FieldNotFound>(&result.error());
        ASSERT_NE(missing, nullptr);
        EXPECT_EQ(missing->name, "Some@0");
    });

    // `set` takes a whole slot, flags included, and hands the old one back.
    Slot replacement = started_script(2);
    auto previous = kr::Mut::of(filled).set(kr::ReflectBox::make<Slot>(std::move(replacement)));
    ASSERT_TRUE(previous.has_value());
    EXPECT_TRUE(filled->initialized);
    EXPECT_EQ(filled->cast<TestScript>()->counter, 2u);
    const Slot* old = static_cast<const Slot*>(previous->get());
    EXPECT_EQ((*old)->cast<TestScript>()->counter, 8u);
    EXPECT_FALSE(kr::Mut::of(filled).set(kr::ReflectBox::make<float>(1.0f)).has_value());
}

}  // namespace kelvane_impl::scene::tests::node_reflection
