#pragma once
// The previous drawn pose of a car (body position and rotation), kept by the
// session's car records so that a frame draws between two ticks.

#include <array>

namespace client::session {

struct Pose {
    std::array<double, 3> position{};
    std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};
};

}  // namespace client::session
