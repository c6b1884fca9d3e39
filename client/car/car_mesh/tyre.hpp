#pragma once
// The tyre: one smooth ring (flat side walls from 0.72 R, round shoulders of
// 4.5 cm, a flat tread top) in the wheel's own frame, x along the axle. The
// tread pattern is no geometry: the tyre's material draws it from the second
// texture coordinate laid down here (±1 at the tread top's edges, ±2 at the
// shoulders' ends, ±3 at the side walls' feet).

#include <cstdint>
#include <string_view>

#include "client/car/car_mesh/shapes.hpp"

namespace client::car::car_mesh {

enum class Tread : std::uint8_t { Grooved, Slick, F1, Rain, Hex, Knobby, Mud, Trail, Chevron };

// The tread of that exact name; any other stops the program (car styles are
// checked before they get here).
Tread tread_named(std::string_view name);

// Appends the tyre of outer radius `radius` and half-width `half_width`.
void tyre_faces(MeshBuilder& builder, float radius, float half_width);

}  // namespace client::car::car_mesh
