#pragma once
// Small shared pieces of the life's motion: the circle constants, a
// direction on the unit sphere and the vessels' per-kind numbers.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <glm/vec3.hpp>

#include "game/scenery/life.hpp"

namespace client::life {

inline constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
inline constexpr float degrees = std::numbers::pi_v<float> / 180.0f;

// The point at height e (−1..1) and `angle` radians round the vertical.
inline glm::vec3 unit_direction(float e, float angle) {
    const float s = std::sqrt(std::max(1.0f - e * e, 0.0f));
    return {s * std::cos(angle), e, s * std::sin(angle)};
}

// A vessel kind's length (m), its parade factor, wake factor and beam share.
struct VesselRow {
    float length;
    float parade_factor;
    float wake;
    float beam;
};
inline constexpr std::array<VesselRow, 11> vessel_rows{{{46, 0.72f, 0.5f, 0.24f},
                                                        {20, 0.9f, 0.4f, 0.3f},
                                                        {38, 0.66f, 0.8f, 0.22f},
                                                        {28, 0.9f, 0.6f, 0.3f},
                                                        {32, 1.02f, 0.9f, 0.34f},
                                                        {110, 0.54f, 0.8f, 0.18f},
                                                        {230, 0.42f, 0.6f, 0.14f},
                                                        {210, 0.48f, 0.5f, 0.16f},
                                                        {200, 0.42f, 0.7f, 0.14f},
                                                        {16, 0.9f, 1.6f, 0.3f},
                                                        {30, 0.84f, 0.3f, 0.28f}}};
inline const VesselRow& vessel_row(game::scenery::Vessel vessel) {
    return vessel_rows[static_cast<std::size_t>(vessel) % vessel_rows.size()];
}

}  // namespace client::life
