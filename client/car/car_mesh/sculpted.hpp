#pragma once
// The sculpted body: the body part of the car parts model split into the
// five pieces the paint shader colours apart (shell, wing, wing uprights,
// intake rings, intakes), its box, a height grid of its rear top (where the
// flag cloth rests) and the height of the drawn body over any point of the
// car's plan (where suspension mounts are tucked in). Any car part becomes a
// drawable surface through `sculpted_surface`.
//
// The shared values are built once per process on first use, whichever
// thread asks first, and never change. Each has a pure form over a given
// part, so that bodies built in code show the rules.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/shapes.hpp"
#include "client/content/car_parts.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace client::car::car_mesh {

inline constexpr std::string_view body_part_name = "body_new_uv_unwrap";

enum class BodyKind : std::uint8_t { Paint, Spoiler, SpoilerMount, IntakeRing, Intake };

struct Segment {
    glm::vec3 a{0.0f};
    glm::vec3 b{0.0f};
};

struct SculptedParts {
    std::vector<BodyKind> kinds;          // one per triangle, all surfaces in order
    std::vector<Segment> intake_outline;  // where intake triangles meet the shell
};

struct BodyBox {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
};

// Heights of the upward faces over 2 cm cells of the body's plan, from its
// tail to the middle of the car.
struct BodyTop {
    std::vector<std::vector<float>> cells;  // cell (i, j) at j * columns + i, ascending
    std::size_t columns = 0;
    std::size_t rows = 0;
    float x0 = 0.0f;
    float z0 = 0.0f;

    // The heights over (x, z); none outside the grid.
    std::span<const float> heights(float x, float z) const;
};

// A body's triangles sorted into 5 cm slices along the car, each triangle in
// every slice its length range touches (with 1 mm to spare), so that a
// lookup at one length reads only the triangles around it.
struct LengthSlices {
    using Triangle = std::array<glm::vec3, 3>;
    float z0 = 0.0f;
    std::vector<std::vector<Triangle>> slices;

    // The triangles that may reach length z; none outside the body.
    std::span<const Triangle> at(float z) const;
};

// Pure forms over a given body part.
LengthSlices slice_by_length(const content::CarPart& body);
SculptedParts sculpt(const content::CarPart& body);
BodyBox box_of(const content::CarPart& body);
BodyTop top_of(const content::CarPart& body, const BodyBox& box);
std::optional<float> drawn_top_of(const content::CarPart& body, float x, float z);

// The shared values of the built-in body.
const content::CarPart& body_part();
const SculptedParts& sculpted_body_parts();
const BodyBox& body_box();
const BodyTop& body_top();
const LengthSlices& body_slices();
std::optional<float> drawn_body_top(float x, float z);

// The part's triangles (all surfaces, or those of one material) as welded
// static vertices, positions relative to `origin`; `kinds` tags the body's
// pieces in the third texture coordinate. Stops the program when the
// surfaces taken hold no vertex.
kelvane_impl::utils::RawMesh<StaticVertex> sculpted_mesh(const content::CarPart& part,
                                                         std::optional<std::string_view> material,
                                                         glm::vec3 origin, const SculptedParts* kinds);

using SurfaceResource = kelvane_impl::scene::mesh::surface::SurfaceResource;

// A drawable surface of a part: the body's pieces tagged when the whole body
// is asked for.
SurfaceResource sculpted_surface(const content::CarPart& part, std::optional<std::string_view> material,
                                 glm::vec3 origin);
// Surface data of a built mesh, tangents computed, as a new embedded resource.
SurfaceResource surface(MeshBuilder&& builder);
SurfaceResource surface(const kelvane_impl::utils::RawMesh<StaticVertex>& mesh);

}  // namespace client::car::car_mesh
