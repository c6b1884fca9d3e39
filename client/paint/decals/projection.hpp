#pragma once
// Decals put on the body like stickers: aimed from one of five sides at a
// point of the body's box, then walked across the welded body surface from
// the texel under the aim, unfolding it flat while a tangent frame is
// carried along, so lengths are kept over curved panels and creases. Every
// texel the walk reaches gets its decal-plane coordinates (s along the
// view's right, t along its up, metres, 0 at the aim texel).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/paint/decals/body_map.hpp"
#include "game/wire/style/car_decal.hpp"

namespace client::paint::decals {

// Where a decal's picture comes from when it is painted.
enum class SourceKind : std::uint8_t { Framed, Flag, Logo, Shape };
struct DecalSource {
    SourceKind kind = SourceKind::Shape;
    std::uint16_t logo = 0;   // logo sources
    std::uint32_t index = 0;  // framed: index of its style; shape: the shape's index
};

struct Placed {
    std::vector<std::uint32_t> views;
    std::optional<glm::vec3> tint;
    DecalSource source;
    glm::vec2 aim{0.0f};
    glm::vec2 half{0.0f};
    float cos = 1.0f;
    float sin = 0.0f;
    float softness = 0.0f;
};

struct Frame {
    glm::vec3 right{0.0f};
    glm::vec3 up{0.0f};

    // The frame turned by the smallest rotation taking normal `from` to `to`,
    // kept unturned between parallel or opposite normals, then made
    // perpendicular to `to`.
    Frame carried(glm::vec3 from, glm::vec3 to) const;
};

// A view's right and up directions in body space.
glm::vec3 view_right(std::uint32_t view);
glm::vec3 view_up(std::uint32_t view);
// The views of a projection index ("sides", "left", "right", "top", "front", "back").
std::vector<std::uint32_t> projection_views(std::uint8_t projection);

// `aspect` is the picture's width over its height.
Placed place(const game::wire::style::CarDecal& decal, float aspect, const BodyMap& body);

struct Reached {
    std::uint32_t texel = 0;
    glm::vec2 st{0.0f};
};
// One decal's texels, its views' walks one after the other.
std::vector<Reached> project(const Placed& decal, const BodyMap& body);
// The texel a view finds under (u, v); none within 20 cells each way.
std::optional<std::uint32_t> aim_texel(const BodyMap& body, std::uint32_t view, glm::vec2 uv);
// Every decal, in parallel, results in decal order.
std::vector<std::vector<Reached>> project_all(std::span<const Placed> decals, const BodyMap& body);

}  // namespace client::paint::decals
