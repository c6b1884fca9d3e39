#pragma once
// The boxes in which ground detail and road paint are cleared: the track's
// conveyor belts, its effect pads and the map's speed bands, in that order,
// each as the three clear planes the surface detail shader takes. Plane i
// of a box is (axis_i / half_i, −(axis_i / half_i) · centre) in single
// precision, so xyz · p + w lies within [−1, 1] exactly when p is inside the
// box's slab along axis i. The shader holds no more than 32 boxes, so a
// track with more is refused.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "common/error.hpp"
#include "game/track/obb.hpp"
#include "game/track/track.hpp"

namespace client::scene::surface_look {

inline constexpr std::size_t most_cleared_boxes = 32;

struct Cleared {
    std::vector<glm::vec4> planes;  // three a box, in box order

    std::size_t boxes() const { return planes.size() / 3; }

    // The track's conveyor zones (bumpers left out), its effect zones and
    // the map file's speed-band boxes. More than 32 boxes is refused with a
    // sentence naming the map; so is whatever the band reader refuses.
    static common::Result<Cleared> of(const game::track::Track& track, std::span<const std::uint8_t> glb,
                                      std::string_view map);
    // The boxes as given, more than 32 refused.
    static common::Result<Cleared> of_boxes(std::span<const game::track::Obb> boxes, std::string_view map);

    // Whether p lies in some box grown by `margin` m on every face.
    bool contains(glm::vec3 p, float margin) const;
};

// The three planes of one box.
std::array<glm::vec4, 3> planes_of(const game::track::Obb& box);

}  // namespace client::scene::surface_look
