#pragma once
// Stand-in for the settings file until it lands: the settings folder as the
// game finds it, and a settings record with the fields start-up reads, each
// at its default. `GameSettings::load` reads nothing yet and writes nothing.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

namespace velarkin_client::settings {

// RACING_CONFIG_DIR when set and not empty, else ".velarkin" in the home
// folder; created when missing. A folder that cannot be found or made stops
// the program.
std::filesystem::path config_dir();

}  // namespace velarkin_client::settings

namespace velarkin_client {

struct GameSettings {
    std::string player_name = "Driver";
    std::pair<std::uint32_t, std::uint32_t> resolution{1600, 900};
    bool borderless = false;
    std::string vsync = "off";
    std::uint32_t fps_cap = 240;
    std::string graphics_card = "auto";
    bool pretty_mode = true;
    bool camera_shake = true;
    std::string camera = "chase";
    std::string rim_style = "race";

    // The player's settings from the settings folder.
    static GameSettings load();
};

}  // namespace velarkin_client
