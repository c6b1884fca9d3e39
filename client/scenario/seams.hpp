#pragma once
// Stand-ins for the scripted scenarios until they land: an empty table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velarkin_client {

class Game;

namespace scenario {

struct Scenario {
    std::string name;
    std::string description;
    bool orbit_camera = false;  // a mirror-ball or car-looks step
};

std::vector<std::string> list_scenarios();
std::optional<Scenario> get_scenario(std::string_view name);

struct ScenarioRunner {
    std::string name;
};

// The scenario's checks and verdict; the mirror-ball check and HUD facts of
// the frame tail.
void step(Game& game);
void frame_tail(Game& game);

}  // namespace scenario
}  // namespace velarkin_client
