// Getting the concrete type back: owned boxes by the id the value reports,
// views by what `as_any` hands out, and a wrapper that forwards to the value
// it holds (as an inheritable variable does) handed back by the owned forms.

#include <gtest/gtest.h>

#include "kelvane-core/tests/reflect/fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {

// Holds a value and forwards the views to it, as an inheritable variable does.
template <class T>
struct Forwarding {
    T value{};
    std::uint8_t flags = 0;
};

// Holds one boxed reflected object and forwards every operation to it, as
// the scene node container does, so that reflection sees through it.
struct BoxedNode {
    kelvane_core::reflect::ReflectBox kind;
};

}  // namespace kelvane_core_tests::reflect_fixtures

namespace kelvane_core::reflect {

template <>
struct Reflector<kelvane_core_tests::reflect_fixtures::BoxedNode>
    : DefaultReflector<kelvane_core_tests::reflect_fixtures::BoxedNode> {
    using N = kelvane_core_tests::reflect_fixtures::BoxedNode;
    static Ref inner(Ref self) { return cast<N>(self).kind.ref(); }
    static Mut inner(Mut self) { return cast<N>(self).kind.mut(); }

    static std::string_view type_name(Ref self) { return inner(self).type_name(); }
    static std::string_view doc(Ref self) { return inner(self).doc(); }
    static std::string_view assembly_name(Ref self) { return inner(self).assembly_name(); }
    static std::span<const TypeId> derived_types(Ref self) { return inner(self).query_derived_types(); }
    static void fields_ref(Ref self, FunctionRef<void(std::span<const FieldRef>)> callback) {
        inner(self).fields_ref(callback);
    }
    static void field(Ref self, std::string_view name, FunctionRef<void(std::optional<Ref>)> callback) {
        inner(self).field(name, callback);
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) { inner(self).as_any(callback); }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) { inner(self).as_any_mut(callback); }
    static std::optional<ReflectBox> try_clone_box(Ref self) {
        std::optional<ReflectBox> copy = inner(self).try_clone_box();
        if (!copy) return std::nullopt;
        return ReflectBox::make<N>(N{std::move(*copy)});
    }
};

template <class T>
struct Reflector<kelvane_core_tests::reflect_fixtures::Forwarding<T>>
    : DefaultReflector<kelvane_core_tests::reflect_fixtures::Forwarding<T>> {
    using W = kelvane_core_tests::reflect_fixtures::Forwarding<T>;
    static constexpr std::string_view type_name = Reflector<T>::type_name;
    static constexpr std::string_view field_value_type_name = "kelvane_core_tests::Forwarding";

    static AnyBox into_any(void* owned_self) {
        std::unique_ptr<W> wrapper(static_cast<W*>(owned_self));
        return std::move(ReflectBox::make<T>(std::move(wrapper->value))).into_any();
    }
    static void as_any(Ref self, FunctionRef<void(AnyRef)> callback) {
        callback(AnyRef{&cast<W>(self).value, type_id_of<T>});
    }
    static void as_any_mut(Mut self, FunctionRef<void(AnyMut)> callback) {
        cast<W>(self).flags |= 3;
        callback(AnyMut{&cast<W>(self).value, type_id_of<T>});
    }
};

}  // namespace kelvane_core::reflect

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;

TEST(ReflectDowncast, OwnedFormsKeepTheBlockOrHandItBack) {
    ReflectBox boxed = ReflectBox::make<float>(1.5f);
    const void* block = boxed.get();

    std::expected<std::unique_ptr<double>, ReflectBox> as_double = downcast<double>(std::move(boxed));
    ASSERT_FALSE(as_double.has_value());
    EXPECT_EQ(as_double.error().get(), block);

    std::expected<std::unique_ptr<float>, ReflectBox> as_float =
        downcast<float>(std::move(as_double.error()));
    ASSERT_TRUE(as_float.has_value());
    EXPECT_EQ(as_float->get(), block);
    EXPECT_EQ(**as_float, 1.5f);

    ReflectBox text = ReflectBox::make<std::string>("kept");
    std::expected<float, ReflectBox> wrong = take<float>(std::move(text));
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(*take<std::string>(std::move(wrong.error())), "kept");
}

TEST(ReflectDowncast, TakeDependsOnTheTypeNotTheContents) {
    std::expected<std::optional<float>, ReflectBox> empty =
        take<std::optional<float>>(ReflectBox::make<std::optional<float>>());
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
    EXPECT_FALSE(take<float>(ReflectBox::make<std::optional<float>>(2.0f)).has_value());
}

TEST(ReflectDowncast, ViewFormsCallBackOnce) {
    const std::uint32_t count = 4;
    int calls = 0;
    const std::uint32_t* seen = nullptr;
    downcast_ref<std::uint32_t>(Ref::of(count), [&](const std::uint32_t* value) {
        ++calls;
        seen = value;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &count);

    downcast_ref<std::int32_t>(Ref::of(count), [&](const std::int32_t* value) {
        ++calls;
        EXPECT_EQ(value, nullptr);
    });
    EXPECT_EQ(calls, 2);

    std::uint32_t changed = 1;
    downcast_mut<std::uint32_t>(Mut::of(changed), [](std::uint32_t* value) { *value = 8; });
    EXPECT_EQ(changed, 8u);
}

TEST(ReflectDowncast, AForwardingWrapperIsReachedByViewsButNeverConsumedAsTheWrongType) {
    using Wrapped = Forwarding<bool>;
    Wrapped variable{true, 0};
    const bool* seen = nullptr;
    downcast_ref<bool>(Ref::of(variable), [&](const bool* value) { seen = value; });
    EXPECT_EQ(seen, &variable.value);
    EXPECT_EQ(Ref::of(variable).as_any_raw().type_id, type_id_of<Wrapped>);
    EXPECT_EQ(Ref::of(variable).type_name(), "bool");
    const FieldValueRef as_field{&variable, &field_value_vtable<Wrapped>};
    EXPECT_EQ(as_field.type_name(), "kelvane_core_tests::Forwarding");

    // The owned forms hand the very box back, to the wrapped type and to the
    // wrapper alike: the wrapper reports its own id, and what it hands out
    // is not a wrapper.
    ReflectBox boxed = ReflectBox::make<Wrapped>(Wrapped{true, 1});
    const void* block = boxed.get();
    std::expected<std::unique_ptr<bool>, ReflectBox> as_bool = downcast<bool>(std::move(boxed));
    ASSERT_FALSE(as_bool.has_value());
    std::expected<bool, ReflectBox> taken_bool = take<bool>(std::move(as_bool.error()));
    ASSERT_FALSE(taken_bool.has_value());
    std::expected<std::unique_ptr<Wrapped>, ReflectBox> as_wrapper =
        downcast<Wrapped>(std::move(taken_bool.error()));
    ASSERT_FALSE(as_wrapper.has_value());
    std::expected<Wrapped, ReflectBox> taken_wrapper = take<Wrapped>(std::move(as_wrapper.error()));
    ASSERT_FALSE(taken_wrapper.has_value());
    EXPECT_EQ(taken_wrapper.error().get(), block);

    // into_any hands out the wrapped value.
    AnyBox any = std::move(taken_wrapper.error()).into_any();
    EXPECT_EQ(any.type_id(), type_id_of<bool>);
    std::unique_ptr<bool> inner = any.release_as<bool>();
    ASSERT_TRUE(inner);
    EXPECT_TRUE(*inner);
}

TEST(ReflectDowncast, AForwardingContainerIsSeenAsWhatItHolds) {
    BoxedNode node{ReflectBox::make<PointLight>()};
    const void* light = node.kind.get();
    EXPECT_EQ(Ref::of(node).type_name(), "kelvane_impl::scene::light::point::PointLight");
    EXPECT_EQ(Ref::of(node).assembly_name(), "kelvane-impl");
    ASSERT_EQ(Ref::of(node).query_derived_types().size(), 1u);
    EXPECT_EQ(Ref::of(node).query_derived_types()[0], type_id_of<Node>);
    EXPECT_EQ(field_names(Ref::of(node)), (std::vector<std::string>{"shadow_bias", "radius", "intensity"}));

    const PointLight* seen = nullptr;
    downcast_ref<PointLight>(Ref::of(node), [&](const PointLight* value) { seen = value; });
    EXPECT_EQ(seen, light);

    std::optional<ReflectBox> copy = Ref::of(node).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->type_id(), type_id_of<BoxedNode>);
    EXPECT_EQ(copy->ref().type_name(), "kelvane_impl::scene::light::point::PointLight");
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
