// An inheritable variable seen through reflection: the value it holds, except
// for its identity, and marked by exactly the operations that replace the
// value or hand it out for change by name or as a list.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kelvane-core/tests/reflect/helpers.hpp"
#include "kelvane-core/tests/variable/fixtures.hpp"

namespace kelvane_core_tests::variable_fixtures {
namespace {

using namespace kelvane_core::reflect;

using Variable = InheritableVariable<float>;

const FieldValueVTable& field_value = field_value_vtable<Variable>;

TEST(VariableReflection, MarksExactlyWhenTheValueIsReplacedOrHandedOutByNameOrAsAList) {
    const struct {
        const char* name;
        bool marks;
        // Runs the operation on a variable holding 1 and checks its answer.
        std::function<void(Variable&)> run;
    } cases[] = {
        {"set of a float", true,
         [](Variable& v) {
             auto previous = Mut::of(v).set(ReflectBox::make<float>(2.0f));
             ASSERT_TRUE(previous.has_value());
             EXPECT_EQ(*take<float>(std::move(*previous)), 1.0f);
             EXPECT_EQ(*v, 2.0f);
         }},
        {"set of a double", true,
         [](Variable& v) {
             ReflectBox offered = ReflectBox::make<double>(2.0);
             const void* block = offered.get();
             auto refused = Mut::of(v).set(std::move(offered));
             ASSERT_FALSE(refused.has_value());
             EXPECT_EQ(refused.error().get(), block);
             EXPECT_EQ(*v, 1.0f);
         }},
        {"set of a boxed variable", true,
         [](Variable& v) {
             EXPECT_FALSE(Mut::of(v).set(ReflectBox::make<Variable>(3.0f)).has_value());
             EXPECT_EQ(*v, 1.0f);
         }},
        {"set_field", true,
         [](Variable& v) {
             SetFieldResult r = set_field(Mut::of(v), "self", ReflectBox::make<float>(4.0f));
             ASSERT_TRUE(r.has_value());
             EXPECT_EQ(*take<float>(std::move(*r)), 1.0f);
             EXPECT_EQ(*v, 4.0f);
         }},
        {"set_field of an unknown name", true,
         [](Variable& v) {
             SetFieldResult r = set_field(Mut::of(v), "radius", ReflectBox::make<float>(4.0f));
             ASSERT_FALSE(r.has_value());
             EXPECT_EQ(std::get<FieldNotFound>(r.error()).name, "radius");
             EXPECT_EQ(*v, 1.0f);
         }},
        {"field_mut found", true,
         [](Variable& v) {
             Mut::of(v).field_mut("self", [&](std::optional<Mut> f) { EXPECT_EQ(f->ptr, &*v); });
         }},
        {"field_mut not found", true,
         [](Variable& v) { Mut::of(v).field_mut("x", [](std::optional<Mut> f) { EXPECT_FALSE(f); }); }},
        {"as_array_mut", true,
         [](Variable& v) { Mut::of(v).as_array_mut([](std::optional<ArrayMut> a) { EXPECT_FALSE(a); }); }},
        {"as_list_mut", true,
         [](Variable& v) { Mut::of(v).as_list_mut([](std::optional<ListMut> l) { EXPECT_FALSE(l); }); }},
        {"field", false,
         [](Variable& v) {
             Ref::of(v).field("self", [&](std::optional<Ref> f) { EXPECT_EQ(f->ptr, &*v); });
         }},
        {"fields_mut", false,
         [](Variable& v) { Mut::of(v).fields_mut([](std::span<FieldMut> f) { EXPECT_TRUE(f.empty()); }); }},
        {"as_reflect_mut", false,
         [](Variable& v) {
             Mut::of(v).as_reflect_mut([](Mut inner) { (void)inner.set(ReflectBox::make<float>(5.0f)); });
             EXPECT_EQ(*v, 5.0f);
         }},
        {"as_any_mut", false,
         [](Variable& v) {
             Mut::of(v).as_any_mut([](AnyMut any) { *any.get<float>() = 6.0f; });
             EXPECT_EQ(*v, 6.0f);
         }},
        {"as_any_raw_mut", false,
         [](Variable& v) { EXPECT_EQ(Mut::of(v).as_any_raw_mut().get<Variable>(), &v); }},
        {"as_inheritable_variable_mut", false,
         [](Variable& v) {
             Mut::of(v).as_inheritable_variable_mut([&](std::optional<InheritableMut> view) {
                 EXPECT_EQ(view->ptr, &v);
                 (void)view->inner_value_mut().set(ReflectBox::make<float>(7.0f));
             });
             EXPECT_EQ(*v, 7.0f);
         }},
        {"field_value_as_reflect_mut", false,
         [](Variable& v) {
             const FieldValueMut view{&v, &field_value};
             (void)view.as_reflect_mut().as_any_raw_mut();
             EXPECT_EQ(view.as_any_mut().get<Variable>(), &v);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Variable variable(1.0f, VariableFlags::NONE);
        c.run(variable);
        EXPECT_EQ(variable.flags(),
                  c.marks ? VariableFlags::MODIFIED | VariableFlags::NEED_SYNC : VariableFlags::NONE);

        // Marking keeps the unnamed bits.
        Variable unnamed(1.0f, static_cast<VariableFlags>(0x80));
        c.run(unnamed);
        EXPECT_EQ(bits_of(unnamed.flags()), c.marks ? 0x83 : 0x80);
    }
}

TEST(VariableReflection, AnswersForTheHeldValueExceptForItsIdentity) {
    const Variable variable(1.5f, VariableFlags::MODIFIED);
    const Ref view = Ref::of(variable);
    EXPECT_EQ(view.type_id(), type_id_of<Variable>);
    EXPECT_EQ(view.type_name(), "f32");
    EXPECT_EQ(view.assembly_name(), "kelvane-core");
    EXPECT_EQ(view.as_any_raw().get<Variable>(), &variable);

    const FieldValueRef as_field{&variable, &field_value};
    EXPECT_EQ(as_field.type_id(), type_id_of<Variable>);
    EXPECT_EQ(as_field.type_name(), "kelvane_core::variable::InheritableVariable<f32>");
    EXPECT_EQ(as_field.as_any().get<float>(), nullptr);
    EXPECT_EQ(as_field.as_any().get<Variable>(), &variable);
    EXPECT_EQ(as_field.as_reflect().ptr, &variable);

    const float* seen = nullptr;
    downcast_ref<float>(view, [&](const float* value) { seen = value; });
    EXPECT_EQ(seen, &*variable);
    view.as_reflect([&](Ref inner) { EXPECT_EQ(inner.ptr, &*variable); });
    view.as_handle([](std::optional<HandleRef> handle) { EXPECT_FALSE(handle); });
    view.as_hash_map([](std::optional<HashMapRef> map) { EXPECT_FALSE(map); });

    std::optional<ReflectBox> copy = view.try_clone_box();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->type_id(), type_id_of<float>);
    // A copy fits another variable of the same type, which it marks.
    Variable other(0.0f, VariableFlags::NONE);
    ASSERT_TRUE(Mut::of(other).set(std::move(*copy)).has_value());
    EXPECT_EQ(*other, 1.5f);
    EXPECT_TRUE(other.is_modified());

    // Owned, the variable hands back the box to `take`, and its value to `into_any`.
    ReflectBox boxed = ReflectBox::make<Variable>(2.5f);
    std::expected<float, ReflectBox> taken = take<float>(std::move(boxed));
    ASSERT_FALSE(taken.has_value());
    AnyBox any = std::move(taken.error()).into_any();
    EXPECT_EQ(any.type_id(), type_id_of<float>);
    EXPECT_EQ(*any.release_as<float>(), 2.5f);
}

TEST(VariableReflection, ForwardsTheHeldRecordAndListAndNothingElse) {
    const InheritableVariable<Exposure> exposure(Exposure{0.25f}, VariableFlags::NONE);
    const Ref record = Ref::of(exposure);
    EXPECT_EQ(record.type_name(), "kelvane_impl::scene::camera::Exposure");
    EXPECT_EQ(record.assembly_name(), "kelvane-core");
    EXPECT_EQ(record.doc(), " Exposure of a camera.");
    record.fields_ref([](std::span<const FieldRef> fields) {
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].name(), "key_value");
    });
    EXPECT_EQ(record.debug_text(), "Exposure { key_value: 0.25 } (flags:NONE)");

    InheritableVariable<std::vector<float>> list(std::vector<float>{1.0f, 2.0f}, VariableFlags::NONE);
    Ref::of(list).as_list([&](std::optional<ListRef> items) {
        ASSERT_TRUE(items);
        EXPECT_EQ(items->array().reflect_len(), 2u);
    });
    Mut::of(list).as_list_mut([&](std::optional<ListMut> items) {
        ASSERT_TRUE(items->reflect_push(ReflectBox::make<float>(3.0f)).has_value());
    });
    EXPECT_EQ(list->size(), 3u);
    EXPECT_TRUE(list.is_modified());
}

}  // namespace
}  // namespace kelvane_core_tests::variable_fixtures

namespace kelvane_core_tests::variable_fixtures {
namespace {

using namespace kelvane_core::reflect;

// A record's field held in a variable: reached by name and by path as the
// value, and marked by the lookups that hand it out for change.
TEST(VariableReflection, FieldsAndPathsOfAnOwnerReachTheValueAndMarkTheVariable) {
    Prop prop;
    prop.parts = following(std::vector<Part>{Part{}, Part{}});

    SetFieldResult refused = set_field(Mut::of(prop), "radius", ReflectBox::make<double>(2.0));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(std::get<ValueTypeMismatch>(refused.error()).expected_type_name, "f32");
    EXPECT_EQ(prop.radius.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);

    resolve_path_mut(Mut::of(prop), "parts[1].size", [&](std::expected<Mut, ReflectPathError> size) {
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->ptr, &(*prop.parts)[1].size);
        ASSERT_TRUE(size->set(ReflectBox::make<float>(3.0f)).has_value());
    });
    EXPECT_EQ(*(*prop.parts)[1].size, 3.0f);
    EXPECT_TRUE(prop.parts.is_modified());
    EXPECT_TRUE((*prop.parts)[1].size.is_modified());
    EXPECT_FALSE((*prop.parts)[0].size.is_modified());
}

}  // namespace
}  // namespace kelvane_core_tests::variable_fixtures
