#pragma once
// Speed bands: strips laid across a track that show the driver a speed to
// keep under ("max"), to keep over ("min") or full throttle ("flat"). The
// speeds are a list in the scene extras, each entry placed near the band
// mesh it describes; the meshes themselves are nodes named "speed_band".
// Surface looks ask for one oriented box around every connected piece of
// every band mesh, so that nothing grows on the bands.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/track/obb.hpp"
#include "gltf/glb.hpp"

namespace game::scenery {

enum class BandLimit { Max, Min, Flat };

struct SpeedBand {
    BandLimit limit = BandLimit::Max;
    float speed = 0.0f;         // metres per second
    std::array<float, 3> at{};  // in the map's frame, Y up
    float light = 0.0f;         // 0 to 1, handed on to the band's look

    bool operator==(const SpeedBand&) const = default;
};

// The scene's "speed_bands" list, in its order; empty when the scene has none.
common::Result<std::vector<SpeedBand>> speed_bands_from_gltf(gltf::Bytes bytes, std::string_view track);

// The scene's "speed_band_round_to", 1 or more; 1 when absent.
common::Result<std::uint32_t> round_to_from_gltf(gltf::Bytes bytes, std::string_view track);

// One box per connected piece of every band mesh: in node order (as
// `nodes_in_world` walks them), then primitive, then piece order.
common::Result<std::vector<track::Obb>> band_boxes(gltf::Bytes bytes, std::string_view track);

// The boxes of one primitive's pieces: world positions and a triangle list
// whose indices all lie below the positions' count.
common::Result<std::vector<track::Obb>> piece_boxes(std::span<const std::array<float, 3>> positions,
                                                    std::span<const std::uint32_t> indices,
                                                    std::string_view track, std::string_view node);

}  // namespace game::scenery
