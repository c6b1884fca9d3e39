#include "client/tests/maps/life_map.hpp"

#include <optional>
#include <span>

#include <nlohmann/json.hpp>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

std::vector<std::uint8_t> life_map() {
    using game::tests::GlbBuilder;
    namespace parts = map_parts;
    GlbBuilder glb;
    const std::uint32_t asphalt = glb.add_material("Asphalt", {0.34f, 0.34f, 0.36f, 1.0f});
    const std::uint32_t brick = glb.add_material("Concrete_red", {0.55f, 0.25f, 0.2f, 1.0f});
    const std::uint32_t white = glb.add_material("Plastic_white", {0.9f, 0.9f, 0.92f, 1.0f});
    parts::node(glb, "Road", parts::ground(glb, -20, -30, 20, 30, asphalt), {0, 0, 0});
    const std::uint32_t marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    parts::node(glb, "Start", std::nullopt, {0, 0.5f, -25});
    parts::node(glb, "Checkpoint_1", marker, {0, 2, 24});
    parts::node(glb, "Finish", marker, {0, 2, 28});

    // The chimney stands clear of the road, drawn only; its smoke node sits
    // on its top.
    parts::node(glb, "no_col_Chimney", glb.add_box_mesh({3.0f, 30.0f, 3.0f}, brick), {-60, 15, 60});
    const std::optional<std::uint32_t> dot;
    parts::node(glb, "Chimney_life_smoke", dot, {-60, 30, 60}, R"({"life_smoke": 5, "life_rise": 45})");
    // The cooling tower's steam rises beside the road's far end.
    parts::node(glb, "Tower_life_steam", dot, {24, 12, 40},
                R"({"life_smoke": 9, "life_rise": 40, "life_steam": 1})");
    parts::node(glb, "Hill_life_starlings", dot, {-40, 70, 300},
                R"({"life_swarm": "murmuration", "life_count": 300, "life_radius": 30})");
    // The starlings and the airliner are moved out to the distances their
    // kinds keep. The airliner's built trail reaches back past 40 m along
    // its own z.
    parts::node(glb, "Far_life_airliner", glb.add_box_mesh({1.0f, 1.0f, 60.0f}, white), {-300, 900, 3500},
                R"({"life_path": "line", "life_heading": 0, "life_travel": 30000, "life_period": 600, )"
                R"("life_phase": 0.4767, "life_bob": 0, "life_bob_period": 10})");
    parts::node(glb, "no_col_Sky_life_kite", glb.add_box_mesh({1.2f, 0.2f, 0.5f}, white), {10, 30, 80},
                R"({"life_path": "circle", "life_radius": 10, "life_period": 12, "life_phase": 0, "life_turn": 1, )"
                R"("life_bank": 20, "life_bob": 1, "life_bob_period": 4, "life_facing": 1, "life_spin": 0})");
    // White clouds make the steam white.
    nlohmann::json doc = nlohmann::json::parse(glb.json_text());
    doc["scenes"][0]["extras"] = {{"sky_clouds", 0.3}, {"sky_cloud_color", {1.0, 1.0, 1.0}}};
    return game::tests::pack_glb(doc.dump(), std::span<const std::uint8_t>(glb.bin()));
}

std::string life_racing_line() {
    std::string text = "{\n  \"closed\": false,\n  \"points\": [\n";
    for (int z = -25; z <= 28; z += 1) {
        text += "    [0, 0, " + std::to_string(z) + "]";
        text += z < 28 ? ",\n" : "\n";
    }
    return text + "  ]\n}\n";
}

}  // namespace client::testing
