#pragma once
// The golden race: one lap of test_loop driven by a committed input script,
// shared by the race tests and the re-driving benchmark.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace game::race::golden {

inline std::string source_path(const std::string& relative) {
    return std::string(VELARKIN_SOURCE_DIR) + "/" + relative;
}

// The map, read once per process for the car step's tests and the race's.
using sim::car::step::testing::test_loop;

inline wire::WireInput wire_input(int steer, int throttle, int brake, int clutch, int handbrake, int flags) {
    const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(steer));
    return wire::WireInput{{static_cast<std::uint8_t>(s & 0xff), static_cast<std::uint8_t>(s >> 8),
                            static_cast<std::uint8_t>(throttle), static_cast<std::uint8_t>(brake),
                            static_cast<std::uint8_t>(clutch), static_cast<std::uint8_t>(handbrake),
                            static_cast<std::uint8_t>(flags)}};
}

// The script's inputs, one per tick. Lines hold a tick count and the wire
// input held for that many ticks; '#' starts a comment line.
inline std::vector<wire::WireInput> golden_inputs() {
    const std::string path = source_path("game/tests/golden/race_test_loop_inputs.txt");
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no input script at " + path);
    std::vector<wire::WireInput> inputs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int ticks = 0, steer = 0, throttle = 0, brake = 0, clutch = 0, handbrake = 0, flags = 0;
        if (!(fields >> ticks >> steer >> throttle >> brake >> clutch >> handbrake >> flags)) {
            throw std::runtime_error("a line of the input script does not read: " + line);
        }
        inputs.insert(inputs.end(), static_cast<std::size_t>(ticks),
                      wire_input(steer, throttle, brake, clutch, handbrake, flags));
    }
    return inputs;
}

}  // namespace game::race::golden
