#include "client/tests/maps/life_map.hpp"

#include <optional>

#include "client/tests/maps/map_parts.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace client::testing {

std::vector<std::uint8_t> life_map() {
    using game::tests::GlbBuilder;
    namespace parts = map_parts;
    GlbBuilder glb;
    parts::tarmac_stretch(glb);
    const std::uint32_t brick = glb.add_material("Concrete_red", {0.55f, 0.25f, 0.2f, 1.0f});
    const std::uint32_t white = glb.add_material("Plastic_white", {0.9f, 0.9f, 0.92f, 1.0f});

    // The chimney stands clear of the road, drawn only; its smoke node sits
    // on its top.
    parts::node(glb, "no_col_Chimney", glb.add_box_mesh({2.0f, 6.0f, 2.0f}, brick), {-40, 6, 80});
    const std::optional<std::uint32_t> dot;
    parts::node(glb, "Chimney_life_smoke", dot, {-40, 12, 80}, R"({"life_smoke": 4, "life_rise": 30})");
    // The cooling tower's steam rises beside the road's far end.
    parts::node(glb, "Tower_life_steam", dot, {35, 4, 70},
                R"({"life_smoke": 7, "life_rise": 25, "life_steam": 1})");
    // The starlings are moved out to the distance their kind keeps; the
    // airliner, 3.5 km off, keeps its own already. The airliner's built
    // trail reaches back past 40 m along its own z.
    parts::node(glb, "Hill_life_starlings", dot, {-40, 70, 300},
                R"({"life_swarm": "murmuration", "life_count": 300, "life_radius": 30})");
    parts::node(glb, "Far_life_airliner", glb.add_box_mesh({1.0f, 1.0f, 60.0f}, white), {-300, 900, 3500},
                R"({"life_path": "line", "life_heading": 0, "life_travel": 30000, "life_period": 600, )"
                R"("life_phase": 0.4767, "life_bob": 0, "life_bob_period": 10})");
    parts::node(
        glb, "no_col_Sky_life_kite", glb.add_box_mesh({1.2f, 0.2f, 0.5f}, white), {0, 14, 40},
        R"({"life_path": "circle", "life_radius": 8, "life_period": 12, "life_phase": 0, "life_turn": 1, )"
        R"("life_bank": 20, "life_bob": 1, "life_bob_period": 4, "life_facing": 1, "life_spin": 0, "life_pitch": 0})");
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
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
