#pragma once
// The scene extras of a map file, the JSON object the map exporter writes on
// the first scene (sky, air, fog, world, speed bands and more), and one group
// of look settings read from it against environment_settings.csv. A group is
// read all or nothing: some of its settings without the rest is a broken
// export. Maps come from room servers and the website, so every fault is an
// error naming the map, never a stop.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/error.hpp"
#include "game/scenery/tables.hpp"
#include "gltf/glb.hpp"

namespace game::scenery {

// JSON text parsed with the nesting bound of the map reader; the parser's
// error as text.
common::Result<nlohmann::json> parse_json(std::string_view text);

// A value as compact JSON text, keys sorted, for messages.
std::string compact(const nlohmann::json& value);

// The extras of the file's first scene; none when the file has no scene or
// its first scene carries none.
common::Result<std::optional<nlohmann::json>> scene_extras(gltf::Bytes bytes, std::string_view map);

// A map file as read: its document and its binary chunk, a view into the
// caller's bytes.
struct MapRead {
    std::shared_ptr<const gltf::Document> document;
    std::optional<gltf::Bytes> bin;
};

// The file read as a map, or "{map} is not a valid GLB: {why}". A track's
// load reads its settings group by group from the same file (sky, air, fog,
// world, speed bands, life, water, surfaces), so the last map read on each
// thread is kept, its document with its scene's extras, and a read of a
// file with the same JSON chunk (compared byte for byte) and the same
// length of binary chunk, which is all the document depends on, gives it
// again: the load reads the file's JSON once.
common::Result<MapRead> read_map(gltf::Bytes bytes, std::string_view map);

class SceneSettings {
public:
    // Key → value for every setting of one group.
    std::map<std::string, Value, std::less<>> values;

    // None when the extras carry no setting of the group (prefix "sky_" or
    // "air_"); the group's values when they carry them all.
    static common::Result<std::optional<SceneSettings>> read(const nlohmann::json& extras,
                                                             std::string_view prefix, std::string_view group,
                                                             std::string_view preset_hint,
                                                             std::string_view map);
    // The group's settings at their table defaults.
    static SceneSettings defaults(std::string_view prefix);

    // The 64-bit number of a float setting; any other key stops the program
    // (a caller's fault, not the map's).
    double number(std::string_view key) const;
    // The three components of a colour setting, narrowed to 32 bits.
    std::array<float, 3> color(std::string_view key) const;
};

}  // namespace game::scenery
