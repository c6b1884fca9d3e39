// The recursive walk: every value, callback before contents, through a
// forwarding container, lists, maps (values only), arrays and GLM values,
// never into a skipped type.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"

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

// Holds a value with its flags and passes the value's views through, marking
// itself on every mutable one, as an inheritable variable does.
template <class T>
struct Variable {
    T value{};
    std::uint8_t flags = 0;
};

struct Props {
    Variable<std::vector<Inner>> list{{Inner{}, Inner{}}};
};
KELVANE_REFLECT(Props, "kelvane_core_tests::Props", "kelvane-core", KELVANE_FIELD(list))

}  // namespace kelvane_core_tests::reflect_fixtures

namespace kelvane_core::reflect {

template <class T>
struct Reflector<kelvane_core_tests::reflect_fixtures::Variable<T>>
    : DefaultReflector<kelvane_core_tests::reflect_fixtures::Variable<T>> {
    using V = kelvane_core_tests::reflect_fixtures::Variable<T>;
    static constexpr std::string_view type_name = Reflector<T>::type_name;

    static void fields_mut(Mut self, FunctionRef<void(std::span<FieldMut>)> callback) {
        cast<V>(self).flags |= 3;
        Mut::of(cast<V>(self).value).fields_mut(callback);
    }
    static void as_array_mut(Mut self, FunctionRef<void(std::optional<ArrayMut>)> callback) {
        cast<V>(self).flags |= 3;
        Mut::of(cast<V>(self).value).as_array_mut(callback);
    }
    static Mut inner_value_mut(void* self) { return Mut::of(static_cast<V*>(self)->value); }
    static void as_inheritable_variable_mut(Mut self,
                                            FunctionRef<void(std::optional<InheritableMut>)> callback);
};

template <class T>
inline constexpr InheritableVTable variable_vtable{
    .base = reflect_vtable<kelvane_core_tests::reflect_fixtures::Variable<T>>,
    .try_inherit = nullptr,
    .reset_modified_flag = nullptr,
    .flags = nullptr,
    .set_flags = nullptr,
    .is_modified = nullptr,
    .value_equals = nullptr,
    .clone_value_box = nullptr,
    .mark_modified = nullptr,
    .inner_value_mut = &Reflector<kelvane_core_tests::reflect_fixtures::Variable<T>>::inner_value_mut,
    .inner_value_ref = nullptr,
};

template <class T>
void Reflector<kelvane_core_tests::reflect_fixtures::Variable<T>>::as_inheritable_variable_mut(
    Mut self, FunctionRef<void(std::optional<InheritableMut>)> callback) {
    callback(InheritableMut{self.ptr, &variable_vtable<T>});
}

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
    EXPECT_EQ(props.list.flags, 0);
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
