// The machine's parameters: lookups by exact name, the later of two names,
// the index kept in step with adds, reflection and loads, the stored forms
// of parameters and pose weights.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-animation/machine/parameter.hpp"
#include "kelvane-animation/tests/support.hpp"
#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_animation_tests {
namespace {

using kelvane_animation::machine::Parameter;
using kelvane_animation::machine::ParameterContainer;
using kelvane_animation::machine::ParameterDefinition;
using kelvane_animation::machine::PoseWeight;
namespace kr = kelvane_core::reflect;
namespace kv = kelvane_core::visitor;

TEST(ParameterContainer, LooksNamesUpExactlyAndTheLaterDefinitionWins) {
    ParameterContainer parameters;
    parameters.add("Run", Parameter::rule(true));
    parameters.add("Speed", Parameter::weight(0.25f));
    parameters.add("Speed", Parameter::weight(0.75f));
    ASSERT_NE(parameters.get("Run"), nullptr);
    EXPECT_EQ(*parameters.get("Run"), Parameter::rule(true));
    EXPECT_EQ(parameters.get("run"), nullptr);
    EXPECT_EQ(parameters.get("Walk"), nullptr);
    EXPECT_EQ(*parameters.get("Speed"), Parameter::weight(0.75f));

    // A value changed in place keeps the index: no rebuild is needed.
    *parameters.get_mut("Speed") = Parameter::weight(0.5f);
    EXPECT_FALSE(parameters.is_index_stale());
    EXPECT_EQ(*parameters.get("Speed"), Parameter::weight(0.5f));

    // A clone answers as the original did.
    const ParameterContainer clone = parameters;
    EXPECT_EQ(*clone.get("Speed"), Parameter::weight(0.5f));
    EXPECT_EQ(clone.get("run"), nullptr);
}

TEST(ParameterContainer, MutableReflectionMarksTheIndexStale) {
    ParameterContainer parameters;
    parameters.add("Run", Parameter::rule(true));
    ASSERT_NE(parameters.get("Run"), nullptr);
    ASSERT_FALSE(parameters.is_index_stale());

    // Even a field name that does not match marks it.
    kr::Mut::of(parameters).field_mut("nothing", [](std::optional<kr::Mut> field) { EXPECT_FALSE(field); });
    EXPECT_TRUE(parameters.is_index_stale());
    (void)parameters.get("Run");

    // The editor renames a definition through reflection.
    kr::Mut::of(parameters).field_mut("parameters", [](std::optional<kr::Mut> list) {
        ASSERT_TRUE(list);
        list->as_array_mut([](std::optional<kr::ArrayMut> array) {
            ASSERT_TRUE(array);
            const std::optional<kr::Mut> definition = array->reflect_index_mut(0);
            ASSERT_TRUE(definition);
            definition->set_field("name", kr::ReflectBox::make<std::string>("Sprint"),
                                  [](kr::SetFieldResult result) { EXPECT_TRUE(result); });
        });
    });
    EXPECT_EQ(parameters.get("Run"), nullptr);
    ASSERT_NE(parameters.get("Sprint"), nullptr);
    EXPECT_EQ(kr::Ref::of(parameters).type_name(),
              "kelvane_animation::machine::parameter::ParameterContainer");
}

TEST(ParameterContainer, ALoadedContainerAnswersAtOnce) {
    ParameterContainer saved;
    saved.add("Run", Parameter::rule(true));
    saved.add("Where", Parameter::sampling_point({1.0f, 2.0f}));
    saved.add("Pick", Parameter::index(3));
    ParameterContainer loaded;
    ASSERT_EQ(loaded.get("Run"), nullptr);  // an index built for the empty list
    ASSERT_TRUE(round_trip(saved, loaded, "Parameters"));
    ASSERT_NE(loaded.get("Run"), nullptr);
    EXPECT_EQ(*loaded.get("Run"), Parameter::rule(true));
    EXPECT_EQ(*loaded.get("Where"), Parameter::sampling_point({1.0f, 2.0f}));
    EXPECT_EQ(*loaded.get("Pick"), Parameter::index(3));
    EXPECT_EQ(loaded, saved);
}

// A stored enumeration whose "Id" is written by hand.
template <class T>
kv::VisitResult load_with_id(std::uint32_t id, T& into) {
    const auto bytes = saved_bytes([id](kv::Visitor& writer) {
        auto region = writer.enter_region("Value");
        std::uint32_t stored = id;
        (void)kv::visit_field(stored, "Id", writer);
    });
    return load_from(bytes, into, "Value");
}

TEST(ParameterStoredForm, UnknownIdsAreRefusedByName) {
    Parameter parameter;
    auto parameter_read = load_with_id(7, parameter);
    ASSERT_FALSE(parameter_read);
    EXPECT_EQ(parameter_read.error().as<kv::errors::User>().text, "Unknown ID for type `Parameter`: `7`");
    PoseWeight weight;
    auto weight_read = load_with_id(2, weight);
    ASSERT_FALSE(weight_read);
    EXPECT_EQ(weight_read.error().as<kv::errors::User>().text, "Unknown ID for type `PoseWeight`: `2`");
}

TEST(ParameterStoredForm, PoseWeightNamesItsParameter) {
    PoseWeight by_name(std::string("Speed"));
    const auto bytes = saved_bytes([&](kv::Visitor& w) { (void)by_name.visit("Weight", w); });
    auto reader = kv::Visitor::load_from_memory(bytes);
    ASSERT_TRUE(reader);
    auto region = reader->enter_region("Weight");
    ASSERT_TRUE(region);
    std::uint32_t id = 0;
    std::string name;
    ASSERT_TRUE(kv::visit_field(id, "Id", *reader));
    ASSERT_TRUE(kv::visit(name, "0", *reader));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(name, "Speed");

    ParameterContainer parameters;
    parameters.add("Speed", Parameter::weight(0.3f));
    parameters.add("Run", Parameter::rule(true));
    EXPECT_EQ(by_name.resolve(parameters), 0.3f);
    EXPECT_EQ(PoseWeight(std::string("Run")).resolve(parameters), 0.0f);
    EXPECT_EQ(PoseWeight(std::string("None")).resolve(parameters), 0.0f);
    EXPECT_EQ(PoseWeight(0.6f).resolve(parameters), 0.6f);
}

TEST(ParameterReflection, ShowsOnlyTheHeldPayload) {
    Parameter weight = Parameter::weight(0.5f);
    std::vector<std::string> names;
    kr::Ref::of(weight).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const kr::FieldRef& field : fields) names.emplace_back(field.name());
    });
    EXPECT_EQ(names, std::vector<std::string>{"Weight@0"});
    EXPECT_EQ(kr::Ref::of(weight).type_name(), "kelvane_animation::machine::parameter::Parameter");
}

}  // namespace
}  // namespace kelvane_animation_tests
