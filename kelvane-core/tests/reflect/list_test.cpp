// Growable lists through reflection: the array and list views over lists of
// numbers, of records and of handles, each held to the same contract.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-core/tests/reflect/collections_fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;
using NodeHandle = kelvane_core::pool::Handle<Inner>;

template <class T>
ListMut list_view(std::vector<T>& list) {
    std::optional<ListMut> view;
    int calls = 0;
    Mut::of(list).as_list_mut([&](std::optional<ListMut> l) {
        ++calls;
        view = l;
    });
    EXPECT_EQ(calls, 1);
    return *view;
}

template <class T>
T item_of(const ReflectBox& box) {
    const T* typed = nullptr;
    downcast_ref<T>(box.ref(), [&](const T* t) { typed = t; });
    EXPECT_NE(typed, nullptr);
    return typed ? *typed : T{};
}

// The whole contract on a list of T, given four distinct values.
template <class T>
void check_list_contract(std::string_view name, const std::array<T, 4>& v) {
    SCOPED_TRACE(name);
    std::vector<T> list{v[0], v[1], v[2]};
    const ListMut view = list_view(list);
    const ArrayMut array = view.array();
    EXPECT_EQ(Ref::of(list).type_name(), name);
    EXPECT_EQ(array.reflect_len(), 3u);
    EXPECT_EQ(array.reflect_index_mut(2)->ptr, &list[2]);
    EXPECT_EQ(array.reflect_index(2)->type_name(), Ref::of(v[0]).type_name());
    EXPECT_FALSE(array.reflect_index(3).has_value());
    EXPECT_FALSE(array.reflect_index_mut(~std::uint64_t{0}).has_value());

    // A value of another type comes back as the same box, whatever the index.
    for (const std::uint64_t index : {std::uint64_t{0}, std::uint64_t{3}, std::uint64_t{1000}}) {
        ReflectBox wrong = ReflectBox::make<double>(1.0);
        const void* block = wrong.get();
        std::expected<void, ReflectBox> refused = view.reflect_insert(index, std::move(wrong));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().get(), block);
    }
    ReflectBox wrong = ReflectBox::make<std::vector<T>>();
    const void* block = wrong.get();
    std::expected<void, ReflectBox> refused = view.reflect_push(std::move(wrong));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().get(), block);
    EXPECT_EQ(list, (std::vector<T>{v[0], v[1], v[2]}));

    // Insert at the length appends, at 0 prepends; remove keeps the order.
    ASSERT_TRUE(view.reflect_insert(3, ReflectBox::make<T>(v[3])).has_value());
    ASSERT_TRUE(view.reflect_insert(0, ReflectBox::make<T>(v[3])).has_value());
    EXPECT_EQ(list, (std::vector<T>{v[3], v[0], v[1], v[2], v[3]}));
    std::optional<ReflectBox> removed = view.reflect_remove(2);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(item_of<T>(*removed), v[1]);
    EXPECT_EQ(list, (std::vector<T>{v[3], v[0], v[2], v[3]}));
    EXPECT_FALSE(view.reflect_remove(4).has_value());
    ASSERT_TRUE(view.reflect_push(ReflectBox::make<T>(v[1])).has_value());
    EXPECT_EQ(item_of<T>(*view.reflect_pop()), v[1]);
    EXPECT_EQ(list.size(), 4u);

    // Past the end: a caller's error that stops the program, once the item is taken.
    {
        common::PanicCatcher catcher;
        try {
            (void)view.reflect_insert(5, ReflectBox::make<T>(v[0]));
            ADD_FAILURE() << "no stop";
        } catch (const common::PanicCaught& caught) {
            EXPECT_STREQ(caught.what(), "insertion index (is 5) should be <= len (is 4)");
        }
    }
    EXPECT_EQ(list.size(), 4u);

    // Replaced only by a list of exactly its type.
    for (ReflectBox& offered : [] {
             std::vector<ReflectBox> boxes;
             boxes.push_back(ReflectBox::make<std::vector<double>>(2, 1.0));
             boxes.push_back(ReflectBox::make<T>());
             boxes.push_back(ReflectBox::make<std::optional<std::vector<T>>>());
             return boxes;
         }()) {
        const void* offered_block = offered.get();
        std::expected<ReflectBox, ReflectBox> result = Mut::of(list).set(std::move(offered));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().get(), offered_block);
    }
    std::expected<ReflectBox, ReflectBox> replaced =
        Mut::of(list).set(ReflectBox::make<std::vector<T>>(1, v[2]));
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*take<std::vector<T>>(std::move(*replaced)), (std::vector<T>{v[3], v[0], v[2], v[3]}));
    EXPECT_EQ(list, std::vector<T>{v[2]});

    // No names: not "self", not any field.
    EXPECT_TRUE(field_names(Ref::of(list)).empty());
    EXPECT_EQ(field_address(Ref::of(list), "self"), nullptr);
    const SetFieldResult missing = set_field(Mut::of(list), "x", ReflectBox::make<T>(v[0]));
    EXPECT_EQ(failure_text(missing), "FieldNotFound x");

    // A clone is independent; views other than array and list are absent.
    std::optional<ReflectBox> copy = Ref::of(list).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    list.push_back(v[0]);
    EXPECT_EQ(*take<std::vector<T>>(std::move(*copy)), std::vector<T>{v[2]});
    Ref::of(list).as_hash_map([](std::optional<HashMapRef> map) { EXPECT_FALSE(map.has_value()); });
    Ref::of(list).as_handle([](std::optional<HandleRef> handle) { EXPECT_FALSE(handle.has_value()); });

    // An empty list gives nothing by position.
    std::vector<T> empty;
    EXPECT_FALSE(list_view(empty).reflect_pop().has_value());
    EXPECT_FALSE(list_view(empty).reflect_remove(0).has_value());
    EXPECT_FALSE(list_view(empty).array().reflect_index(0).has_value());
    ASSERT_TRUE(list_view(empty).reflect_insert(0, ReflectBox::make<T>(v[1])).has_value());
    EXPECT_EQ(empty, std::vector<T>{v[1]});
}

TEST(ReflectList, ListsOfNumbersRecordsAndHandlesKeepOneContract) {
    check_list_contract<float>("std::vector<f32>", {1.0f, 2.0f, 3.0f, 4.0f});
    check_list_contract<Inner>("std::vector<kelvane_core_tests::Inner>",
                               {Inner{1.0f}, Inner{2.0f}, Inner{3.0f}, Inner{4.0f}});
    check_list_contract<NodeHandle>("std::vector<kelvane_core::pool::Handle<kelvane_core_tests::Inner>>",
                                    {NodeHandle(1, 1), NodeHandle(2, 1), NodeHandle(3, 2), NodeHandle(4, 7)});
}

TEST(ReflectList, AnItemsViewReachesItsOwnReflection) {
    std::vector<NodeHandle> handles{NodeHandle(3, 2)};
    const ArrayMut array = list_view(handles).array();
    bool is_handle = false;
    array.reflect_index(0)->as_handle([&](std::optional<HandleRef> handle) {
        is_handle = handle.has_value() && handle->reflect_index() == 3 && handle->reflect_generation() == 2;
    });
    EXPECT_TRUE(is_handle);
    EXPECT_EQ(Ref::of(handles).debug_text(), "[" + handles[0].debug() + "]");
    EXPECT_EQ(Ref::of(std::vector<float>{1.0f, 0.5f}).debug_text(), "[1.0, 0.5]");
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
