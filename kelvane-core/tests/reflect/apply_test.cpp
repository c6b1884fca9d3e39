// The recursive walk: every value, callback before contents, through a
// forwarding container, lists, maps (values only), arrays and GLM values,
// never into a skipped type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"

namespace kelvane_core_tests::reflect_fixtures {

// Holds one boxed reflected object and forwards to it, as the scene node
// container does.
struct NodeBox {
    kelvane_core::reflect::ReflectBox kind;
};

struct Lamp {
    float radius = 1.0f;
    Inner inner;
};
KELVANE_REFLECT(Lamp, "kelvane_core_tests::Lamp", "kelvane-core", KELVANE_FIELD(radius), KELVANE_FIELD(inner))

struct Skipped {
    float hidden = 0.0f;
};
KELVANE_REFLECT(Skipped, "kelvane_core_tests::Skipped", "kelvane-core", KELVANE_FIELD(hidden))

struct Scene {
    NodeBox node{kelvane_core::reflect::ReflectBox::make<Lamp>()};
    std::vector<Inner> items{Inner{}, Inner{}};
    kelvane_core::hash::HashMap<kelvane_core::sstorage::ImmutableString, Inner> by_name{
        {kelvane_core::sstorage::ImmutableString("left"), Inner{}},
        {kelvane_core::sstorage::ImmutableString("right"), Inner{}},
    };
    Skipped skipped;
    std::array<float, 2> pair{};
    glm::vec2 v{};
};
KELVANE_REFLECT(Scene, "kelvane_core_tests::Scene", "kelvane-core", KELVANE_FIELD(node), KELVANE_FIELD(items),
                KELVANE_FIELD(by_name), KELVANE_FIELD(skipped), KELVANE_FIELD(pair), KELVANE_FIELD(v))

struct Props {
    kelvane_core::variable::InheritableVariable<std::vector<Inner>> list{
        std::vector<Inner>{Inner{}, Inner{}}, kelvane_core::variable::VariableFlags::NONE};
};
KELVANE_REFLECT(Props, "kelvane_core_tests::Props", "kelvane-core", KELVANE_FIELD(list))

}  // namespace kelvane_core_tests::reflect_fixtures

namespace kelvane_core::reflect {

template <>
struct Reflector<kelvane_core_tests::reflect_fixtures::NodeBox>
    : DefaultReflector<kelvane_core_tests::reflect_fixtures::NodeBox> {
    using N = kelvane_core_tests::reflect_fixtures::NodeBox;
    static Ref inner(Ref self) { return cast<N>(self).kind.ref(); }
    static Mut inner(Mut self) { return cast<N>(self).kind.mut(); }

    static std::string_view type_name(Ref self) { return inner(self).type_name(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        inner(self).fields_ref(callback);
    }
    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        inner(self).fields_mut(callback);
    }
    static std::optional<ReflectBox> try_clone_box(Ref) { return std::nullopt; }
};

}  // namespace kelvane_core::reflect

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;

TEST(ReflectApply, VisitsEverythingDepthFirstCallbackBeforeContents) {
    Scene scene;
    std::vector<std::string> visited;
    const TypeId skip[] = {type_id_of<Skipped>};
    apply_recursively_mut(
        Mut::of(scene),
        [&](Mut value) {
            visited.emplace_back(value.type_name());
            downcast_mut<float>(value, [](float* f) {
                if (f != nullptr) *f += 1.0f;
            });
        },
        skip);

    const std::vector<std::string> golden{
        "kelvane_core_tests::Scene",
        "kelvane_core_tests::Lamp",
        "f32",
        "kelvane_core_tests::Inner",
        "f32",
        "std::vector<kelvane_core_tests::Inner>",
        "kelvane_core_tests::Inner",
        "f32",
        "kelvane_core_tests::Inner",
        "f32",
        "std::unordered_map<kelvane_core::sstorage::ImmutableString, kelvane_core_tests::Inner, "
        "kelvane_core::hash::FastHasher>",
        "kelvane_core_tests::Inner",
        "f32",
        "kelvane_core_tests::Inner",
        "f32",
        "std::array<f32, 2>",
        "f32",
        "f32",
        "glm::vec<2, f32>",
        "kelvane_core::reflect::ArrayStorage<f32, 2, 1>",
        "std::array<std::array<f32, 2>, 1>",
        "std::array<f32, 2>",
        "f32",
        "f32",
    };
    EXPECT_EQ(visited, golden);

    // Every float was reached once for change, none inside the skipped type.
    EXPECT_EQ(take<Lamp>(*scene.node.kind.ref().try_clone_box())->radius, 2.0f);
    EXPECT_EQ(scene.items[1].b, 1.0f);
    for (const auto& [name, inner] : scene.by_name) EXPECT_EQ(inner.b, 1.0f) << name.text();
    EXPECT_EQ(scene.skipped.hidden, 0.0f);
    EXPECT_EQ(scene.pair, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_EQ(scene.v, glm::vec2(1.0f, 1.0f));
}

// The variable is entered through its held value, which the walk visits
// itself, not through the array view the variable passes on (which would
// mark it).
TEST(ReflectApply, AnInheritableVariableIsEnteredThroughItsHeldValue) {
    Props props;
    std::vector<std::string> visited;
    apply_recursively_mut(Mut::of(props), [&](Mut value) { visited.emplace_back(value.type_name()); }, {});
    const std::vector<std::string> golden{
        "kelvane_core_tests::Props",
        "std::vector<kelvane_core_tests::Inner>",
        "std::vector<kelvane_core_tests::Inner>",
        "kelvane_core_tests::Inner",
        "f32",
        "kelvane_core_tests::Inner",
        "f32",
    };
    EXPECT_EQ(visited, golden);
    EXPECT_EQ(props.list.flags(), kelvane_core::variable::VariableFlags::NONE);
}

TEST(ReflectApply, ASkippedRootIsNotVisitedAtAll) {
    Skipped skipped;
    int calls = 0;
    const TypeId skip[] = {type_id_of<float>, type_id_of<Skipped>};
    apply_recursively_mut(
        Mut::of(skipped), [&](Mut) { ++calls; }, skip);
    EXPECT_EQ(calls, 0);
    apply_recursively_mut(
        Mut::of(skipped), [&](Mut) { ++calls; }, std::span<const TypeId>(skip, 1));
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
