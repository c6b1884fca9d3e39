#pragma once
// The car body's texture map as the decal painter needs it: for every texel
// of the 1024 × 1024 decal layer, the body point it shows, the normal there
// and the triangle it lies in; the body seen orthographically from its five
// sides on a grid of 3 cm cells, so a decal's aim finds the texel under it;
// and the body's triangles welded into one corner mesh that a decal walks
// across like a sticker. Built once per process by the first painter that
// asks, from the body part of the car parts model; the pure form over a
// given part checks its unwrap and stops the program with what the artist
// must fix.
//
// Body space: x to the car's left, y up, z forward.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/content/car_parts.hpp"

namespace client::paint::decals {

inline constexpr std::uint32_t LAYER_SIZE = 1024;

struct Texel {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    std::uint32_t triangle = 0;
    glm::vec3 weights{0.0f};
};

// Lists of indices stored back to back: list k is items[offsets[k] .. offsets[k + 1]).
struct IndexLists {
    std::vector<std::uint32_t> offsets{0};
    std::vector<std::uint32_t> items;

    std::size_t size() const { return offsets.size() - 1; }
    std::span<const std::uint32_t> operator[](std::size_t k) const {
        return std::span(items).subspan(offsets[k], offsets[k + 1] - offsets[k]);
    }
    // From unsorted lists: each sorted, repeats dropped.
    static IndexLists of(std::vector<std::vector<std::uint32_t>> lists);
};

// The lit texels seen along one axis: u to the viewer's right, v up, depth
// towards the viewer.
struct ProjectorView {
    std::vector<float> depth;           // per cell, the front-most lit texel's depth
    std::vector<std::uint32_t> starts;  // cells + 1
    std::vector<std::uint32_t> texels;  // visible texels grouped by cell
    glm::vec2 origin{0.0f};
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;

    std::span<const std::uint32_t> visible(std::uint32_t cell) const {
        return std::span(texels).subspan(starts[cell], starts[cell + 1] - starts[cell]);
    }
};

inline constexpr float VIEW_CELL = 0.03f;

// View 0 looks from +x (left), 1 from −x (right), 2 from +y (top), 3 from
// +z (front), 4 from −z (back): (u, v, depth) of a body point.
glm::vec3 view_axes(std::uint32_t view, glm::vec3 p);
// The body direction the view's depth grows along.
glm::vec3 view_depth_direction(std::uint32_t view);

struct Surface {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    IndexLists neighbours;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<glm::vec3> face_normals;
    IndexLists corner_triangles;
    IndexLists triangle_texels;

    // Welds the part's corners (0.1 mm keys) across all its surfaces.
    static Surface of(const content::CarPart& part, const std::vector<std::optional<Texel>>& texels);
};

struct BodyMap {
    std::vector<std::optional<Texel>> texels;  // row × 1024 + column
    std::array<ProjectorView, 5> views;
    Surface surface;
    std::uint32_t size = LAYER_SIZE;
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    float texel_size = 0.0f;

    std::size_t lit_count() const;
};

ProjectorView build_view(const std::vector<std::optional<Texel>>& texels, std::uint32_t view);

// The map of a given body part; stops the program when its unwrap cannot
// carry decals.
BodyMap build_body_map(const content::CarPart& body);
// The map of the built-in body, built on first use.
const BodyMap& body_map();

}  // namespace client::paint::decals
