#include "game/wire/style/car_decal_json.hpp"

#include <array>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "game/json/struct_reader.hpp"
#include "game/json/tree_cursor.hpp"
#include "game/wire/style/color_json.hpp"

namespace game::wire::style {
namespace {

using json::read_value;

template <class Source, auto member>
void read_member(Source& p, CarDecal& decal) {
    read_value(p, decal.*member);
}

template <auto member>
void hundred(CarDecal& decal) {
    decal.*member = 100;
}

template <class Source>
using DecalField = json::Field<CarDecal, Source>;

// The fields in declaration order: the order of the array form.
template <class Source>
constexpr std::array<DecalField<Source>, 15> decal_fields = {{
    {"shape", &read_member<Source, &CarDecal::shape>},
    {"projection", &read_member<Source, &CarDecal::projection>},
    {"along_permille", &read_member<Source, &CarDecal::along_permille>},
    {"up_permille", &read_member<Source, &CarDecal::up_permille>},
    {"across_permille", &read_member<Source, &CarDecal::across_permille>},
    {"size_permille", &read_member<Source, &CarDecal::size_permille>},
    {"stretch_up_percent", &read_member<Source, &CarDecal::stretch_up_percent>},
    {"stretch_across_percent", &read_member<Source, &CarDecal::stretch_across_percent>,
     &hundred<&CarDecal::stretch_across_percent>, true},
    {"angle_degrees", &read_member<Source, &CarDecal::angle_degrees>},
    {"color", &read_member<Source, &CarDecal::color>, &json::keep_default<CarDecal>},
    {"logo", &read_member<Source, &CarDecal::logo>},
    {"font", &read_member<Source, &CarDecal::font>},
    {"frame", &read_member<Source, &CarDecal::frame>},
    {"accent", &read_member<Source, &CarDecal::accent>, &json::keep_default<CarDecal>},
    {"frame_size_percent", &read_member<Source, &CarDecal::frame_size_percent>,
     &hundred<&CarDecal::frame_size_percent>, true},
}};

template <class Source>
common::Result<std::vector<CarDecal>> read_decals(Source& p) {
    std::vector<CarDecal> decals;
    if (!p.begin_array("a list of decals")) return p.failure();
    while (p.next_element()) {
        auto decal = json::read_struct<CarDecal, Source>(p, "CarDecal", decal_fields<Source>);
        if (!decal) return std::unexpected(decal.error());
        decals.push_back(*decal);
    }
    if (!p.ok()) return p.failure();
    return decals;
}

nlohmann::json decal_to_json(const CarDecal& d) {
    // nlohmann keeps an object's keys in byte order, so the printed text
    // lists them sorted whatever the order here.
    return {
        {"shape", d.shape},
        {"projection", d.projection},
        {"along_permille", d.along_permille},
        {"up_permille", d.up_permille},
        {"across_permille", d.across_permille},
        {"size_permille", d.size_permille},
        {"stretch_up_percent", d.stretch_up_percent},
        {"stretch_across_percent", d.stretch_across_percent},
        {"angle_degrees", d.angle_degrees},
        {"color", color_to_json(d.color)},
        {"logo", d.logo},
        {"font", d.font},
        {"frame", d.frame},
        {"accent", color_to_json(d.accent)},
        {"frame_size_percent", d.frame_size_percent},
    };
}

}  // namespace

nlohmann::json decals_to_json(const std::vector<CarDecal>& decals) {
    nlohmann::json out = nlohmann::json::array();
    for (const CarDecal& decal : decals) out.push_back(decal_to_json(decal));
    return out;
}

common::Result<std::vector<CarDecal>> decals_from_json(json::PullParser& p) {
    return read_decals(p);
}

common::Result<std::vector<CarDecal>> decals_from_json(const nlohmann::json& value) {
    json::TreeCursor cursor(value);
    return read_decals(cursor);
}

}  // namespace game::wire::style
