#pragma once
// Map files for the scenery readers' tests: a builder's map with the first
// scene's extras set as the test needs them.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace game::tests {

inline std::vector<std::uint8_t> with_scene_extras(const GlbBuilder& builder, const nlohmann::json& extras) {
    nlohmann::json doc = nlohmann::json::parse(builder.json_text());
    doc["scenes"][0]["extras"] = extras;
    const std::string text = doc.dump();
    if (builder.bin().empty()) return pack_glb(text, std::nullopt);
    return pack_glb(text, std::span<const std::uint8_t>(builder.bin()));
}

// A map of one plain node whose first scene carries `extras`.
inline std::vector<std::uint8_t> map_with_extras(const nlohmann::json& extras) {
    GlbBuilder builder;
    builder.add_node({.name = "ground"});
    return with_scene_extras(builder, extras);
}

// The committed test_loop map, as the server serves it.
inline std::vector<std::uint8_t> test_loop_bytes() {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace game::tests
