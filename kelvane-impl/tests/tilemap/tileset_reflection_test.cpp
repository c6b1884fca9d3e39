// What editors see of tile sets through reflection: type names, the fields
// each type lists with their display names and docs, and a collider's custom
// resource reachable only while the collider is custom.

#include <gtest/gtest.h>

#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tileset {
namespace {

namespace reflect = kelvane_core::reflect;

struct ListedField {
    std::string name, display, doc;
    bool operator==(const ListedField&) const = default;
};

template <class T>
std::vector<ListedField> listed_fields(const T& value) {
    std::vector<ListedField> out;
    reflect::Ref::of(value).fields_ref([&](std::span<const reflect::FieldRef> fields) {
        for (const reflect::FieldRef& f : fields) {
            out.push_back({std::string(f.metadata->name), std::string(f.metadata->display_name),
                           std::string(f.metadata->doc)});
        }
    });
    return out;
}

TEST(TileSetReflection, TypeNamesAndFields) {
    struct Case {
        std::string_view type_name;
        std::vector<ListedField> fields;
        std::string_view type_name_seen;
        std::vector<ListedField> fields_seen;
        std::string_view package;
    };
    const TileSet set;
    const TileSetPage page;
    const TileData data;
    const TileBounds bounds;
    const AnimationTiles animation;
    const auto name_of = [](const auto& v) { return reflect::Ref::of(v).type_name(); };
    const auto package_of = [](const auto& v) { return reflect::Ref::of(v).assembly_name(); };
    EXPECT_EQ(name_of(set), "kelvane_impl::scene::tilemap::tileset::TileSet");
    EXPECT_EQ(name_of(page), "kelvane_impl::scene::tilemap::tileset::TileSetPage");
    EXPECT_EQ(name_of(data), "kelvane_impl::scene::tilemap::tileset::TileData");
    EXPECT_EQ(name_of(tile_collider::TileCollider()),
              "kelvane_impl::scene::tilemap::tile_collider::TileCollider");
    EXPECT_EQ(reflect::Reflector<tile_source::TileGridMap<TileDefinition>>::type_name,
              "kelvane_impl::scene::tilemap::tile_source::TileGridMap<kelvane_impl::scene::tilemap::tileset::"
              "TileDefinition>");
    for (std::string_view package :
         {package_of(set), package_of(page), package_of(data), package_of(bounds)}) {
        EXPECT_EQ(package, "kelvane-impl");
    }
    EXPECT_EQ(listed_fields(set),
              (std::vector<ListedField>{
                  {"pages", "Pages", " The set of pages, organized by position."},
                  {"colliders", "Colliders",
                   " Collider layers, in the order in which the layers should be presented in the editor."},
                  {"properties", "Properties",
                   " Property types in the order in which the layers should be presented in the editor."}}));
    EXPECT_EQ(listed_fields(page),
              (std::vector<ListedField>{{"icon", "Icon", " The tile that represents this page in the editor"},
                                        {"source", "Source", " The source of the page's data."}}));
    EXPECT_EQ(listed_fields(animation),
              (std::vector<ListedField>{
                  {"frame_rate", "Frame Rate", " The speed of the animation in frames per second."}}));
    std::vector<std::string> corner_names;
    for (const auto& f : listed_fields(bounds)) corner_names.push_back(f.display);
    EXPECT_EQ(corner_names, (std::vector<std::string>{"Left Top Corner", "Right Top Corner",
                                                      "Right Bottom Corner", "Left Bottom Corner"}));
    EXPECT_EQ(listed_fields(page.source).front().name, "Atlas@0");
    EXPECT_EQ(listed_fields(testing::animation_page({}).source).front().name, "Animation@0");
}

TEST(TileColliderReflection, TheCustomResourceIsAFieldOnlyWhileCustom) {
    tile_collider::TileCollider collider = tile_collider::collider_case::Rectangle{};
    EXPECT_TRUE(listed_fields(collider).empty());
    collider = tile_collider::collider_case::Custom{};
    const auto fields = listed_fields(collider);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "Custom@0");
    EXPECT_EQ(fields[0].display, "0");

    const tile_collider::CustomTileColliderResource other =
        tile_collider::CustomTileColliderResource::new_embedded(
            std::make_unique<tile_collider::CustomTileCollider>());
    bool replaced = false;
    reflect::Mut::of(collider).set_field(
        "Custom@0", reflect::ReflectBox::make<tile_collider::CustomTileColliderResource>(other),
        [&](reflect::SetFieldResult result) { replaced = result.has_value(); });
    EXPECT_TRUE(replaced);
    EXPECT_EQ(std::get<tile_collider::collider_case::Custom>(collider).value, other);
    bool refused = false;
    reflect::Mut::of(collider).set_field(
        "Custom@0", reflect::ReflectBox::make<float>(1.0f),
        [&](reflect::SetFieldResult result) { refused = !result.has_value(); });
    EXPECT_TRUE(refused);
    EXPECT_EQ(std::get<tile_collider::collider_case::Custom>(collider).value, other);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tileset
