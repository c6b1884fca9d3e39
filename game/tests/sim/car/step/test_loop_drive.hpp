#pragma once
// The scripted drive on test_loop: the map read once per process, and the
// committed script of wire inputs (game/tests/golden/car_step_test_loop_script.txt,
// one line per change: "tick steer throttle brake handbrake shift") turned
// into one input per tick. Shared by the golden test and the benchmark.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/track/track.hpp"
#include "game/wire/wire_input.hpp"

namespace game::sim::car::step::testing {

inline const track::Track& test_loop() {
    static const track::Track track = [] {
        auto loaded = track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::move(*loaded);
    }();
    return track;
}

inline common::Result<std::vector<wire::WireInput>> test_loop_script(std::size_t ticks) {
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/car_step_test_loop_script.txt";
    std::ifstream in(path);
    if (!in) return common::fail("there is no script at " + path + ".");
    std::vector<wire::WireInput> script(ticks);
    wire::WireInput held;
    std::size_t next = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::size_t tick = 0;
        int steer = 0, throttle = 0, brake = 0, handbrake = 0;
        std::string shift;
        if (!(fields >> tick >> steer >> throttle >> brake >> handbrake >> shift) || tick < next ||
            steer < -32767 || steer > 32767 || throttle < 0 || throttle > 255 || brake < 0 || brake > 255 ||
            handbrake < 0 || handbrake > 255 || (shift != "-" && shift != "up" && shift != "down")) {
            return common::fail("the script line '" + line + "' does not read.");
        }
        for (; next < tick && next < ticks; ++next) script[next] = held;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(steer));
        held.bytes = {static_cast<std::uint8_t>(s & 0xff),
                      static_cast<std::uint8_t>(s >> 8),
                      static_cast<std::uint8_t>(throttle),
                      static_cast<std::uint8_t>(brake),
                      0,
                      static_cast<std::uint8_t>(handbrake),
                      0};
        if (tick < ticks) {
            script[tick] = held;
            script[tick].bytes[6] = shift == "up" ? 2 : shift == "down" ? 4 : 0;
            next = tick + 1;
        }
    }
    for (; next < ticks; ++next) script[next] = held;
    return script;
}

}  // namespace game::sim::car::step::testing
