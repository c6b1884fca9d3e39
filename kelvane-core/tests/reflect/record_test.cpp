// Declared records and enumerations: lookup by exact name, replacement by
// field and as a whole, setters, derived types, and the case-dependent
// fields of enumerations.

#include <gtest/gtest.h>

#include "kelvane-core/tests/reflect/fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {

// The game's plug-in object: no fields, no copy, no replacement.
struct Plugin {
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
};
KELVANE_REFLECT(Plugin, "velarkin_client::game::Game", "client")

// Decoded samples: copied by the code that owns them, never by an editor.
struct DecodedSound {
    std::vector<float> samples;
};
KELVANE_REFLECT(DecodedSound, "kelvane_core_tests::DecodedSound", "kelvane-core", no_clone,
                KELVANE_FIELD(samples))
namespace sound_case {
struct Empty {
    friend bool operator==(const Empty&, const Empty&) = default;
};
}  // namespace sound_case
struct SoundKind : std::variant<sound_case::Empty> {
    using variant::variant;
};
KELVANE_REFLECT_ENUM(SoundKind, "kelvane_core_tests::SoundKind", "kelvane-core", no_clone,
                     KELVANE_CASE(Empty, sound_case::Empty))

namespace {

using namespace kelvane_core::reflect;

TEST(ReflectRecord, FieldsAreFoundByTheirExactNameOnly) {
    AnimationSignal signal{7, "hit", 1.25f, true, 99};
    EXPECT_EQ(field_names(Ref::of(signal)), (std::vector<std::string>{"id", "name", "time", "enabled"}));
    const struct {
        std::string_view name;
        const void* expected;
    } cases[] = {{"time", &signal.time}, {"enabled", &signal.enabled},
                 {"id", &signal.id},     {"time ", nullptr},
                 {"", nullptr},          {"Time", nullptr},
                 {"scratch", nullptr},   {"self", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(field_address(Ref::of(signal), c.name), c.expected);
        EXPECT_EQ(field_mut_address(Mut::of(signal), c.name), c.expected);
    }
}

TEST(ReflectRecord, SetFieldTakesTheFieldsExactType) {
    AnimationSignal signal{7, "hit", 1.25f, true, 0};

    SetFieldResult replaced = set_field(Mut::of(signal), "time", ReflectBox::make<float>(2.0f));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<float>(std::move(*replaced)), 1.25f);
    EXPECT_EQ(signal.time, 2.0f);

    ReflectBox wide = ReflectBox::make<double>(3.0);
    const void* offered = wide.get();
    SetFieldResult mismatch = set_field(Mut::of(signal), "time", std::move(wide));
    EXPECT_EQ(failure_text(mismatch), "ValueTypeMismatch f32");
    EXPECT_EQ(handed_back(mismatch).get(), offered);

    ReflectBox misnamed = ReflectBox::make<float>(3.0f);
    const void* misnamed_block = misnamed.get();
    SetFieldResult missing = set_field(Mut::of(signal), "Time", std::move(misnamed));
    EXPECT_EQ(failure_text(missing), "FieldNotFound Time");
    EXPECT_EQ(handed_back(missing).get(), misnamed_block);
    EXPECT_EQ(signal.time, 2.0f);
}

TEST(ReflectRecord, TwoWholeSetsRestoreTheFirstValue) {
    AnimationSignal signal{1, "first", 0.5f, true, 0};
    std::expected<ReflectBox, ReflectBox> previous =
        Mut::of(signal).set(ReflectBox::make<AnimationSignal>(AnimationSignal{2, "second", 1.5f, false, 0}));
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(signal.name, "second");
    ASSERT_TRUE(Mut::of(signal).set(std::move(*previous)).has_value());
    EXPECT_EQ(signal.id, 1u);
    EXPECT_EQ(signal.name, "first");
    EXPECT_EQ(signal.time, 0.5f);
    EXPECT_TRUE(signal.enabled);

    ReflectBox other = ReflectBox::make<PointLight>();
    const void* offered = other.get();
    std::expected<ReflectBox, ReflectBox> refused = Mut::of(signal).set(std::move(other));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), offered);
}

TEST(ReflectRecord, ACloneIsAnEqualIndependentValue) {
    AnimationSignal signal{3, "step", 0.75f, false, 5};
    std::optional<ReflectBox> copy = Ref::of(signal).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(copy->get(), &signal);
    EXPECT_EQ(copy->ref().debug_text(),
              "AnimationSignal { id: 3, name: \"step\", time: 0.75, enabled: false }");
}

TEST(ReflectRecord, SettersApplyTheTypesRulesAndFieldMutBypassesThem) {
    PointLight light;
    SetFieldResult replaced = set_field(Mut::of(light), "radius", ReflectBox::make<float>(-2.0f));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<float>(std::move(*replaced)), 10.0f);
    EXPECT_EQ(light.radius(), 2.0f);
    EXPECT_TRUE(light.modified());

    SetFieldResult mismatch = set_field(Mut::of(light), "shadow_bias", ReflectBox::make<double>(0.5));
    EXPECT_EQ(failure_text(mismatch), "ValueTypeMismatch f32");
    EXPECT_EQ(light.shadow_bias(), 0.025f);

    // A field without a setter goes the shared way.
    EXPECT_TRUE(set_field(Mut::of(light), "intensity", ReflectBox::make<float>(3.0f)).has_value());
    EXPECT_EQ(failure_text(set_field(Mut::of(light), "radius_", ReflectBox::make<float>(1.0f))),
              "FieldNotFound radius_");

    PointLight untouched;
    Mut::of(untouched).field_mut("radius", [](std::optional<Mut> radius) {
        downcast_mut<float>(*radius, [](float* value) { *value = -4.0f; });
    });
    EXPECT_EQ(untouched.radius(), -4.0f);
    EXPECT_FALSE(untouched.modified());
}

TEST(ReflectRecord, DerivedTypesAreOneConstantList) {
    PointLight light;
    std::span<const TypeId> first = Ref::of(light).query_derived_types();
    std::span<const TypeId> second = Ref::of(PointLight{}).query_derived_types();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], type_id_of<Node>);
    EXPECT_EQ(first.data(), second.data());
    EXPECT_TRUE(Ref::of(AnimationSignal{}).query_derived_types().empty());
}

TEST(ReflectRecord, AValueThatCannotBeCopiedHasNoCloneAndRefusesEverySet) {
    Plugin plugin;
    EXPECT_FALSE(Ref::of(plugin).try_clone_box().has_value());
    ReflectBox offered = ReflectBox::make<Plugin>();
    const void* block = offered.get();
    std::expected<ReflectBox, ReflectBox> refused = Mut::of(plugin).set(std::move(offered));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), block);
    EXPECT_EQ(Ref::of(plugin).assembly_name(), "client");
}

TEST(ReflectRecord, NoCloneRefusesAReflectedCopyOfACopyableValue) {
    DecodedSound sound{{0.5f, -0.5f}};
    SoundKind kind;
    EXPECT_FALSE(Ref::of(sound).try_clone_box().has_value());
    EXPECT_FALSE(Ref::of(kind).try_clone_box().has_value());
    // Everything else stays: fields, and replacing the whole value.
    EXPECT_EQ(field_names(Ref::of(sound)), std::vector<std::string>{"samples"});
    ASSERT_TRUE(Mut::of(sound).set(ReflectBox::make<DecodedSound>(DecodedSound{{1.0f}})).has_value());
    EXPECT_EQ(sound.samples, std::vector<float>{1.0f});
}

TEST(ReflectEnum, OnlyTheHeldCaseListsItsFields) {
    ValueBinding binding{binding::Position{}};
    EXPECT_TRUE(field_names(Ref::of(binding)).empty());
    EXPECT_EQ(field_address(Ref::of(binding), "Property@name"), nullptr);
    EXPECT_EQ(failure_text(set_field(Mut::of(binding), "Property@name", ReflectBox::make<std::string>("x"))),
              "FieldNotFound Property@name");
    EXPECT_EQ(Ref::of(binding).debug_text(), "Position");

    ASSERT_TRUE(
        Mut::of(binding).set(ReflectBox::make<ValueBinding>(binding::Property{"speed", 2})).has_value());
    const auto& property = std::get<binding::Property>(binding);
    EXPECT_EQ(field_address(Ref::of(binding), "Property@name"), &property.name);
    EXPECT_EQ(field_address(Ref::of(binding), "name"), nullptr);
    EXPECT_TRUE(
        set_field(Mut::of(binding), "Property@value_type", ReflectBox::make<std::uint32_t>(5u)).has_value());
    EXPECT_EQ(Ref::of(binding).debug_text(), "Property { name: \"speed\", value_type: 5 }");

    Parameter parameter;  // declared default: Index
    EXPECT_EQ(Ref::of(parameter).debug_text(), "Index(0)");
    ASSERT_TRUE(Mut::of(parameter).set(ReflectBox::make<Parameter>(parameter::Weight{0.5f})).has_value());
    EXPECT_EQ(failure_text(set_field(Mut::of(parameter), "Weight@0", ReflectBox::make<std::uint32_t>(1u))),
              "ValueTypeMismatch f32");
    EXPECT_EQ(Ref::of(parameter).debug_text(), "Weight(0.5)");
}

TEST(ReflectEnum, PlainEnumerationsAreOpaque) {
    BlendMode mode = BlendMode::Opaque;
    EXPECT_TRUE(field_names(Ref::of(mode)).empty());
    EXPECT_EQ(field_address(Ref::of(mode), "self"), nullptr);
    ASSERT_TRUE(Mut::of(mode).set(ReflectBox::make<BlendMode>(BlendMode::Additive)).has_value());
    EXPECT_EQ(mode, BlendMode::Additive);
    EXPECT_EQ(Ref::of(mode).debug_text(), "BlendMode(1)");
    EXPECT_EQ(Ref::of(mode).assembly_name(), "kelvane-graphics");
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
