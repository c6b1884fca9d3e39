#pragma once
// Bumper posts are drawn by the bumpers themselves, from the triangles of
// the track model that lie inside them: while the static meshes are merged,
// every triangle whose centroid is inside a post's box is taken out of its
// surface and filed under the first such post, with a summary per look of
// where along the post its triangles lie.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/scene/batch/look.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-math/triangle.hpp"

namespace client::scene::map_batch {

// What a post draws: a round pinball bumper or a bouncy rail. The cut
// itself takes no notice of it.
enum class BumperKind : std::uint8_t { Round, Rail };

struct BumperPost {
    // When given, only meshes whose node name holds one of these (case
    // sensitive) are cut by this post.
    std::optional<std::vector<std::string>> names;
    std::size_t axis = 1;  // the axis, 0 to 2, along which the bands are measured
    glm::vec3 centre{0.0f};
    std::array<glm::vec3, 3> axes{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    glm::vec3 half_extents{0.0f};
    BumperKind kind = BumperKind::Round;
};

struct CutTriangle {
    glm::vec3 a{0.0f}, b{0.0f}, c{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

// The triangles of one colour and glow under a post: how far along the
// post's axis from its centre they reach, how far from the axis line, and
// their summed area.
struct CutBand {
    std::array<std::uint8_t, 4> colour{};
    glm::vec3 emission{0.0f};
    float low = 0.0f;
    float high = 0.0f;
    float radius = 0.0f;
    float area = 0.0f;
};

struct PostCut {
    std::vector<CutBand> bands;
    std::vector<CutTriangle> triangles;
};

// Takes out of `triangles` (keeping the order of the rest) every triangle
// that a post holds and files it in that post's cut; `cuts` has one entry
// per post. `node` is the mesh node's name, `look` the surface's.
void cut_posts(std::vector<kelvane_math::TriangleDefinition>& triangles,
               std::span<const kelvane_impl::scene::mesh::vertex::StaticVertex> vertices,
               std::span<const BumperPost> posts, std::vector<PostCut>& cuts, std::string_view node,
               const Look& look);

}  // namespace client::scene::map_batch
