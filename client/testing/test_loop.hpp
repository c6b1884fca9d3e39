#pragma once
// What the client's tests and benchmarks drive on: the test loop's track,
// read once per program, and the golden lap recorded on it.
#include <memory>
#include <stdexcept>
#include <string>

#include "game/race/replay/replay.hpp"
#include "game/track/track.hpp"

namespace client::testing {

inline std::shared_ptr<const game::track::Track> test_loop_track() {
    static const std::shared_ptr<const game::track::Track> track = [] {
        auto loaded =
            game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::make_shared<const game::track::Track>(std::move(*loaded));
    }();
    return track;
}

inline const game::race::Replay& test_loop_golden_lap() {
    static const game::race::Replay replay = game::race::Replay::load(
        std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/race_test_loop.replay");
    return replay;
}

}  // namespace client::testing
