// Hash maps through reflection: entries by key and by position, insertion
// that refuses with both boxes, the name "self", copies that keep the order,
// and the order itself after a fixed history.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kelvane-core/tests/reflect/collections_fixtures.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"

namespace kelvane_core_tests::reflect_fixtures {
namespace {

using namespace kelvane_core::reflect;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::uuid::Uuid;
using Bindings = kelvane_core::hash::HashMap<ImmutableString, Binding>;
using ById = kelvane_core::hash::HashMap<Uuid, Inner>;

template <class M>
HashMapMut map_view(M& map) {
    std::optional<HashMapMut> view;
    int calls = 0;
    Mut::of(map).as_hash_map_mut([&](std::optional<HashMapMut> m) {
        ++calls;
        view = m;
    });
    EXPECT_EQ(calls, 1);
    return *view;
}

Bindings material_bindings() {
    Bindings map;
    const char* names[] = {"diffuseTexture", "normalTexture",   "metallicTexture", "roughnessTexture",
                           "heightTexture",  "emissionTexture", "lightmapTexture", "aoTexture"};
    std::uint32_t unit = 0;
    for (const char* name : names) map.emplace(ImmutableString(name), Binding{unit++});
    return map;
}

// The keys' texts in the order of the positional operations.
std::vector<std::string> keys_by_position(HashMapRef view) {
    std::vector<std::string> keys;
    for (std::uint64_t i = 0; i < view.reflect_len(); ++i) {
        std::optional<std::pair<Ref, Ref>> entry = view.reflect_get_at(i);
        downcast_ref<ImmutableString>(entry->first,
                                      [&](const ImmutableString* key) { keys.push_back(key->to_string()); });
    }
    return keys;
}

TEST(ReflectHashMap, PositionsVisitEveryEntryOnceInOneOrder) {
    Bindings map = material_bindings();
    const HashMapMut view = map_view(map);
    ASSERT_EQ(view.reflect_len(), 8u);
    std::set<const void*> seen;
    for (std::uint64_t i = 0; i < 8; ++i) {
        const std::optional<std::pair<Ref, Mut>> pair = view.reflect_get_at_mut(i);
        ASSERT_TRUE(pair.has_value());
        EXPECT_EQ(view.reflect_get_nth_value_ref(i)->ptr, pair->second.ptr);
        EXPECT_EQ(view.reflect_get_nth_value_mut(i)->ptr, pair->second.ptr);
        EXPECT_EQ(view.reflect_get_at(i)->first.ptr, pair->first.ptr);
        EXPECT_EQ(pair->first.type_name(), "kelvane_core::sstorage::ImmutableString");
        EXPECT_EQ(pair->second.type_name(), "kelvane_core_tests::Binding");
        seen.insert(pair->second.ptr);
    }
    EXPECT_EQ(seen.size(), 8u);
    EXPECT_FALSE(view.reflect_get_at(8).has_value());
    EXPECT_FALSE(view.reflect_get_nth_value_mut(8).has_value());
    EXPECT_FALSE(view.reflect_get_at_mut(~std::uint64_t{0}).has_value());

    // Writing every value by position moves nothing.
    const std::vector<std::string> before = keys_by_position(view);
    for (std::uint64_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(view.reflect_get_nth_value_mut(i)
                        ->set(ReflectBox::make<Binding>(Binding{100 + std::uint32_t(i)}))
                        .has_value());
    }
    EXPECT_EQ(keys_by_position(view), before);
    for (std::uint64_t i = 0; i < 8; ++i) {
        downcast_ref<Binding>(*view.reflect_get_nth_value_ref(i),
                              [&](const Binding* b) { EXPECT_EQ(b->unit, 100 + i); });
    }

    // An empty map gives nothing at any position.
    Bindings empty;
    EXPECT_EQ(map_view(empty).reflect_len(), 0u);
    EXPECT_FALSE(map_view(empty).reflect_get_at(0).has_value());
    EXPECT_FALSE(map_view(empty).reflect_get_nth_value_ref(0).has_value());
}

TEST(ReflectHashMap, InsertReplacesAPresentKeysValueAndRefusesOtherTypesWithBothBoxes) {
    Bindings map = material_bindings();
    const ImmutableString stored_key = map.find(std::string_view("normalTexture"))->first;
    const HashMapMut view = map_view(map);

    auto replaced = view.reflect_insert(ReflectBox::make<ImmutableString>("normalTexture"),
                                        ReflectBox::make<Binding>(Binding{42}));
    ASSERT_TRUE(replaced.has_value());
    ASSERT_TRUE(replaced->has_value());
    EXPECT_EQ(*take<Binding>(std::move(**replaced)), Binding{1});
    EXPECT_EQ(view.reflect_len(), 8u);
    EXPECT_EQ(map.find(std::string_view("normalTexture"))->second, Binding{42});
    EXPECT_TRUE(map.find(std::string_view("normalTexture"))->first.shares_state_with(stored_key));

    auto added = view.reflect_insert(ReflectBox::make<ImmutableString>("maskTexture"),
                                     ReflectBox::make<Binding>(Binding{9}));
    ASSERT_TRUE(added.has_value());
    EXPECT_FALSE(added->has_value());
    EXPECT_EQ(view.reflect_len(), 9u);

    // A key of another type, or a value of another type: both boxes back, map unchanged.
    ById by_id{{Uuid{}, Inner{1.0f}}};
    const HashMapMut id_view = map_view(by_id);
    struct Offer {
        ReflectBox key;
        ReflectBox value;
    };
    std::vector<Offer> offers;
    offers.push_back(
        {ReflectBox::make<std::string>("01020304-0506-0708-090a-0b0c0d0e0f10"), ReflectBox::make<Inner>()});
    offers.push_back({ReflectBox::make<Uuid>(Uuid{{7}}), ReflectBox::make<Binding>()});
    offers.push_back({ReflectBox::make<Uuid>(Uuid{}), ReflectBox::make<float>(2.0f)});
    for (Offer& offer : offers) {
        const void* key_block = offer.key.get();
        const void* value_block = offer.value.get();
        auto refused = id_view.reflect_insert(std::move(offer.key), std::move(offer.value));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().key.get(), key_block);
        EXPECT_EQ(refused.error().value.get(), value_block);
        EXPECT_EQ(id_view.reflect_len(), 1u);
    }
    EXPECT_EQ(by_id.at(Uuid{}), Inner{1.0f});
}

TEST(ReflectHashMap, LookupAndRemovalTakeOnlyKeysOfTheKeyType) {
    Bindings map = material_bindings();
    const HashMapMut view = map_view(map);
    const ImmutableString diffuse("diffuseTexture");
    const std::string diffuse_text = "diffuseTexture";

    const void* found = nullptr;
    view.reflect_get(Ref::of(diffuse), [&](std::optional<Ref> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, &map.find(diffuse)->second);
    view.reflect_get_mut(Ref::of(diffuse_text), [&](std::optional<Mut> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, nullptr);

    int calls = 0;
    view.reflect_remove(Ref::of(ImmutableString("nope")), [&](std::optional<ReflectBox> removed) {
        ++calls;
        EXPECT_FALSE(removed.has_value());
    });
    view.reflect_remove(Ref::of(diffuse), [&](std::optional<ReflectBox> removed) {
        ++calls;
        ASSERT_TRUE(removed.has_value());
        EXPECT_EQ(*take<Binding>(std::move(*removed)), Binding{0});
    });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(view.reflect_len(), 7u);
}

// Keys of other types: text keys found by a path's text, integer vectors
// (tile pages) by exact type only.
TEST(ReflectHashMap, TextKeysAnswerPathTextAndVectorKeysOnlyVectors) {
    kelvane_core::hash::HashMap<std::string, float> by_text{{"grass", 1.0f}, {"sand", 2.0f}};
    const void* found = nullptr;
    map_view(by_text).try_fetch_by_str_path_mut("sand",
                                                [&](std::optional<Mut> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, &by_text.at("sand"));
    map_view(by_text).try_fetch_by_str_path_mut("san",
                                                [&](std::optional<Mut> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, nullptr);

    kelvane_core::hash::HashMap<glm::ivec2, Inner> pages{{glm::ivec2(0, 0), Inner{1.0f}},
                                                         {glm::ivec2(-1, 3), Inner{2.0f}}};
    const HashMapMut view = map_view(pages);
    EXPECT_EQ(
        Ref::of(pages).type_name(),
        "std::unordered_map<glm::vec<2, i32>, kelvane_core_tests::Inner, kelvane_core::hash::FastHasher>");
    view.reflect_get(Ref::of(glm::ivec2(-1, 3)), [&](std::optional<Ref> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, &pages.at(glm::ivec2(-1, 3)));
    view.reflect_get(Ref::of(glm::vec2(-1, 3)), [&](std::optional<Ref> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, nullptr);
    view.try_fetch_by_str_path_mut("0", [&](std::optional<Mut> v) { found = v ? v->ptr : nullptr; });
    EXPECT_EQ(found, nullptr);
}

TEST(ReflectHashMap, TheMapAnswersSelfButNotItsKeys) {
    Bindings map = material_bindings();
    EXPECT_EQ(field_address(Ref::of(map), "self"), &map);
    EXPECT_EQ(field_address(Ref::of(map), "diffuseTexture"), nullptr);
    EXPECT_TRUE(field_names(Ref::of(map)).empty());
    EXPECT_EQ(Ref::of(map).type_name(),
              "std::unordered_map<kelvane_core::sstorage::ImmutableString, kelvane_core_tests::Binding, "
              "kelvane_core::hash::FastHasher>");

    const SetFieldResult wrong = set_field(Mut::of(map), "self", ReflectBox::make<ById>());
    EXPECT_EQ(failure_text(wrong), "ValueTypeMismatch " + std::string(Ref::of(map).type_name()));
    EXPECT_EQ(failure_text(set_field(Mut::of(map), "diffuseTexture", ReflectBox::make<Binding>())),
              "FieldNotFound diffuseTexture");

    SetFieldResult swapped = set_field(Mut::of(map), "self", ReflectBox::make<Bindings>());
    ASSERT_TRUE(swapped.has_value());
    EXPECT_EQ(take<Bindings>(std::move(*swapped))->size(), 8u);
    EXPECT_TRUE(map.empty());
}

TEST(ReflectHashMap, ACloneIsIndependentAndKeepsThePositions) {
    Bindings map = material_bindings();
    map.erase(map.find(std::string_view("heightTexture")));
    std::optional<ReflectBox> copy = Ref::of(map).try_clone_box();
    ASSERT_TRUE(copy.has_value());
    Bindings cloned = *take<Bindings>(std::move(*copy));
    EXPECT_EQ(keys_by_position(map_view(cloned)), keys_by_position(map_view(map)));
    cloned.begin()->second.unit = 77;
    EXPECT_NE(map.find(cloned.begin()->first)->second.unit, 77u);
}

// The iteration order depends only on the keys and the history (no seed):
// this list is the order of this standard library's table under the engine's
// hasher, and changes only if one of them does.
TEST(ReflectHashMap, TheOrderAfterAFixedHistoryIsGolden) {
    Bindings map = material_bindings();
    const HashMapMut view = map_view(map);
    view.reflect_remove(Ref::of(ImmutableString("heightTexture")), [](std::optional<ReflectBox>) {});
    (void)view.reflect_insert(ReflectBox::make<ImmutableString>("maskTexture"), ReflectBox::make<Binding>());
    (void)view.reflect_insert(ReflectBox::make<ImmutableString>("diffuseTexture"),
                              ReflectBox::make<Binding>());
    const std::vector<std::string> golden{
        "maskTexture",      "lightmapTexture", "aoTexture",     "emissionTexture",
        "roughnessTexture", "metallicTexture", "normalTexture", "diffuseTexture",
    };
    EXPECT_EQ(keys_by_position(view), golden);
}

}  // namespace
}  // namespace kelvane_core_tests::reflect_fixtures
