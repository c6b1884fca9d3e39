#pragma once
// The player's car as a Wavefront OBJ text file for the car's modeller: the
// stock car (`CarParams::gt_v10`) cut into 79 named parts (body, underside,
// wing, rear panel, lamps, digits, then eighteen parts a wheel), each an
// object of its own with a material name, in the car's frame (+y up, +z the
// nose, +x the driver's left) and in metres. The parts come from the same
// builders that draw the car; the body and underside from the simulation's
// body hull, so the file shows the car as it collides.
//
//   car_export::write_obj("out", car_export::rim_style_or_race(settings.rim_style));
//   // out/car.obj, and "[EXPORT] out/car.obj -> 79 parts, ..." on standard error
//
// The file is composed in memory and written atomically: a failed write
// leaves an older car.obj whole.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/car/car_mesh/rim.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "common/error.hpp"
#include "game/sim/car/params.hpp"

namespace client::car::car_mesh::car_export {

using Triangle = std::array<std::uint32_t, 3>;

struct Mesh {
    std::vector<StaticVertex> vertices;
    std::vector<Triangle> triangles;  // indices into `vertices`, from 0
};

// One named part of the export.
struct Part {
    std::string name;      // unique in the export
    std::string material;  // one of the thirteen material names
    std::vector<StaticVertex> vertices;
    std::vector<Triangle> triangles;
};

// Rotation ⊗ (p · scale) + translation, the scale applied per component first.
struct PartPlacement {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 translation{0.0f};
    glm::vec3 scale{1.0f};
};

// The rim style of a settings name; a name of no style gives race (the
// settings file may come from another version of the game).
RimStyle rim_style_or_race(std::string_view name);
// "race", "thin sparse", …: the style's settings name.
std::string_view rim_style_name(RimStyle style);

// The welded vertices and triangles of a builder.
Mesh mesh_of(MeshBuilder&& builder);
// Appends a part; stops the program when the mesh has no vertex or no triangle.
void push(std::vector<Part>& parts, std::string name, std::string material, Mesh mesh);
// A copy with every vertex moved: normals by rotation ⊗ (normal / scale), unit length.
Mesh placed(const Mesh& mesh, const PartPlacement& placement);
// The engine's 16-sided unit cylinder (radius 1, y from 0 to 1, capped).
Mesh unit_cylinder();
// Pushes the unit cylinder stood between two points with the given radius.
void tube(std::vector<Part>& parts, const Mesh& cylinder, std::string name, glm::vec3 from, glm::vec3 to,
          std::string material, float radius);

// The body hull's faces: those facing down (normal y below -0.3) in `under`,
// the rest in `body`.
struct HullFaces {
    Mesh body;
    Mesh under;
};
HullFaces hull_faces(const game::sim::car::CarParams& params);

// The ordered part list; the list order is the file order.
std::vector<Part> parts(RimStyle style);

// The whole file's text and the summary lines for standard error.
struct ObjText {
    std::string text;
    std::string summary;
};
// `path` is the file's path as the summary names it.
ObjText obj_text(const std::vector<Part>& parts, const std::filesystem::path& path, RimStyle style);

// The export into `folder` (made with its missing parents): answers the
// summary, or "cannot create the car export folder {}: {}" / "cannot write {}: {}".
common::Result<std::string> try_write_obj(const std::filesystem::path& folder, RimStyle style);
// The same, the summary printed on standard error; a failure stops the program.
void write_obj(const std::filesystem::path& folder, RimStyle style);

}  // namespace client::car::car_mesh::car_export
