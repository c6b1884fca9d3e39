#pragma once
// The `blender_road` test map, built in code, for a track as Blender's glTF
// exporter leaves it: every material double-sided (Blender shows both sides
// of a face by default), on a 120 × 200 m square of grass facing up,
// - the road, a tarmac strip 12 m wide, and its red kerbs along both edges,
//   all wound facing down with their normals down, as a road modelled
//   upside down exports: drawn from above only because its materials are
//   double-sided, and lit as if it faced up;
// - a concrete run-off strip on the road's left (+x) that has positions and
//   triangles only, no normals and no texture coordinates;
// - the start at the road's near end, the checkpoint and finish markers
//   (hidden when the track is drawn) and a day sky.
// client/tests/maps/blender_road/map.glb is exactly `blender_road_map()`
// (tools/maps/make_fixtures.cpp writes it).

#include <cstdint>
#include <vector>

namespace client::testing {

std::vector<std::uint8_t> blender_road_map();

}  // namespace client::testing
