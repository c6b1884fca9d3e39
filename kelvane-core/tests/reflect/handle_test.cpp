// Handles through reflection: their two fields by their exact names, the
// handle view, and erased handles with their read-only documented fields.

#include <gtest/gtest.h>

#include "kelvane-core/tests/reflect/fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;
using kelvane_core::pool::ErasedHandle;
using kelvane_core::pool::Handle;

std::optional<HandleRef> handle_view(Ref value) {
    std::optional<HandleRef> view;
    value.as_handle([&](std::optional<HandleRef> v) { view = v; });
    return view;
}

TEST(ReflectHandle, FieldsAreIndexAndGenerationByExactName) {
    Handle<PointLight> light{5, 2};
    EXPECT_EQ(field_names(Ref::of(light)), (std::vector<std::string>{"Index", "Generation"}));
    EXPECT_EQ(Ref::of(light).type_name(),
              "kelvane_core::pool::Handle<kelvane_impl::scene::light::point::PointLight>");
    EXPECT_EQ(Ref::of(light).debug_text(), "[Idx: 5; Gen: 2]");
    EXPECT_TRUE(Ref::of(light).query_derived_types().empty());
    EXPECT_EQ(Ref::of(light).doc(), "");
    Ref::of(light).fields_ref([](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) {
            EXPECT_EQ(field.metadata->display_name, field.metadata->name);
            EXPECT_EQ(field.metadata->doc, "");
            EXPECT_FALSE(field.metadata->read_only);
        }
    });

    EXPECT_TRUE(set_field(Mut::of(light), "Index", ReflectBox::make<std::uint32_t>(7u)).has_value());
    EXPECT_EQ(failure_text(set_field(Mut::of(light), "index", ReflectBox::make<std::uint32_t>(8u))),
              "FieldNotFound index");
    EXPECT_EQ(light, (Handle<PointLight>{7, 2}));

    ReflectBox other = ReflectBox::make<Handle<Node>>(1u, 1u);
    const void* offered = other.get();
    std::expected<ReflectBox, ReflectBox> refused = Mut::of(light).set(std::move(other));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), offered);
}

TEST(ReflectHandle, TheViewGivesTheTargetTypeAndTheTwoNumbers) {
    const struct {
        std::uint32_t index;
        std::uint32_t generation;
        bool is_some;
    } cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}};
    for (const auto& c : cases) {
        Handle<PointLight> handle{c.index, c.generation};
        EXPECT_EQ(handle_view(Ref::of(handle))->reflect_is_some(), c.is_some);
    }

    Handle<PointLight> light{3, 4};
    const HandleRef view = *handle_view(Ref::of(light));
    EXPECT_EQ(view.reflect_inner_type_id(), type_id_of<PointLight>);
    EXPECT_EQ(view.reflect_inner_type_name(), "kelvane_impl::scene::light::point::PointLight");
    ASSERT_EQ(view.reflect_inner_derived_types().size(), 1u);
    EXPECT_EQ(view.reflect_inner_derived_types()[0], type_id_of<Node>);
    EXPECT_EQ(view.vtable->reflect_as_erased(view.ptr), (ErasedHandle{3, 4}));
    EXPECT_EQ(view.reflect().type_name(), Ref::of(light).type_name());

    Mut::of(light).as_handle_mut([](std::optional<HandleMut> handle) {
        handle->reflect_set_index(9);
        handle->reflect_set_generation(1);
    });
    EXPECT_EQ(light, (Handle<PointLight>{9, 1}));

    // The scene graph's remap changes a node handle in place.
    Handle<Node> node{2, 2};
    downcast_mut<Handle<Node>>(Mut::of(node), [](Handle<Node>* h) { h->generation = 3; });
    EXPECT_EQ(node, (Handle<Node>{2, 3}));
}

TEST(ReflectHandle, ErasedHandlesListReadOnlyDocumentedLowerCaseFields) {
    ErasedHandle erased{7, 2};
    EXPECT_FALSE(handle_view(Ref::of(erased)).has_value());
    EXPECT_EQ(Ref::of(erased).doc(), " Type-erased handle.");
    EXPECT_EQ(Ref::of(erased).debug_text(), "ErasedHandle { index: 7, generation: 2 }");
    std::vector<std::string> docs;
    Ref::of(erased).fields_ref([&](std::span<const FieldRef> fields) {
        for (const FieldRef& field : fields) {
            EXPECT_TRUE(field.metadata->read_only);
            docs.emplace_back(field.metadata->doc);
        }
    });
    EXPECT_EQ(docs,
              (std::vector<std::string>{" Index of object in pool.",
                                        " Generation number, if it is same as generation of pool record at "
                                        "index of handle then this is valid handle."}));
    EXPECT_TRUE(set_field(Mut::of(erased), "index", ReflectBox::make<std::uint32_t>(8u)).has_value());
    EXPECT_EQ(erased, (ErasedHandle{8, 2}));
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
