#pragma once
// Builds small binary glTF map files in code, so that each test holds exactly
// the map that shows its point: named nodes with extras, matrices or
// translation, rotation and scale, children, box and plane meshes, named
// materials, sparse accessors and a directional light. Tests that need a
// broken file change the JSON through `json()` before `build()`.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "gltf/document.hpp"

namespace game::tests {

using Vec3f = std::array<float, 3>;
using Vec2f = std::array<float, 2>;

struct NodeDesc {
    std::optional<std::string> name{};
    std::optional<std::array<float, 16>> matrix{};
    std::optional<Vec3f> translation{};
    std::optional<std::array<float, 4>> rotation{};  // x, y, z, w
    std::optional<Vec3f> scale{};
    std::optional<std::uint32_t> mesh{};
    std::optional<std::uint32_t> light{};
    std::optional<std::string> extras{};  // JSON text
};

class GlbBuilder {
public:
    GlbBuilder();
    ~GlbBuilder();
    GlbBuilder(const GlbBuilder&) = delete;
    GlbBuilder& operator=(const GlbBuilder&) = delete;

    // Appends bytes to the binary chunk (four-byte aligned) as a buffer view.
    std::uint32_t add_view(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> stride = {});
    // An accessor over a view, as the document would spell it.
    std::uint32_t add_accessor(std::optional<std::uint32_t> view, ::gltf::ComponentType component,
                               std::string_view type, std::uint64_t count, std::uint64_t byte_offset = 0,
                               bool normalized = false);
    // A VEC3 accessor of floats with its bounds (min and max), for positions.
    std::uint32_t add_positions(const std::vector<Vec3f>& positions);
    // A VEC3 accessor of floats without bounds, for normals.
    std::uint32_t add_vec3s(const std::vector<Vec3f>& values);
    // A VEC2 accessor of floats, for texture coordinates.
    std::uint32_t add_vec2s(const std::vector<Vec2f>& values);
    std::uint32_t add_indices(const std::vector<std::uint32_t>& indices,
                              ::gltf::ComponentType component = ::gltf::ComponentType::UnsignedInt);
    // Makes an accessor sparse: `values` (whole elements of float components)
    // replace the elements at `indices`.
    void make_sparse(std::uint32_t accessor, const std::vector<std::uint32_t>& indices,
                     ::gltf::ComponentType index_component, const std::vector<float>& values);

    std::uint32_t add_material(std::string_view name);
    // A material with a metallic-roughness base colour factor (linear RGBA).
    std::uint32_t add_material(std::string_view name, std::array<float, 4> base_color);
    // A mesh of one primitive; more primitives with add_primitive.
    std::uint32_t add_mesh(std::uint32_t positions, std::optional<std::uint32_t> indices,
                           std::optional<std::uint32_t> material, std::string_view name = "");
    void add_primitive(std::uint32_t mesh, std::uint32_t positions, std::optional<std::uint32_t> indices,
                       std::optional<std::uint32_t> material);
    // Gives primitive `primitive` of `mesh` one more attribute ("NORMAL",
    // "TEXCOORD_0", ...).
    void add_attribute(std::uint32_t mesh, std::uint32_t primitive, std::string_view semantic,
                       std::uint32_t accessor);
    // Gives primitive `primitive` of `mesh` its third texture coordinate set
    // ("TEXCOORD_2", where the screens and signs read their pictures). glTF
    // numbers the sets from 0 without a gap, so a second set of zeros
    // ("TEXCOORD_1") comes before it: the values a reader gives a vertex
    // without one, so nothing read changes. "TEXCOORD_0" must be there.
    void add_third_texcoords(std::uint32_t mesh, std::uint32_t primitive, const std::vector<Vec2f>& values);
    // An axis-aligned box around the origin: 8 corners, 12 outward triangles.
    std::uint32_t add_box_mesh(Vec3f half, std::optional<std::uint32_t> material);
    // A square in the x-z plane around the origin, facing +y: 4 corners, 2 triangles.
    std::uint32_t add_plane_mesh(float half, std::optional<std::uint32_t> material);

    std::uint32_t add_directional_light(Vec3f color, float intensity);

    // A node of the first scene's roots until it is made a child.
    std::uint32_t add_node(const NodeDesc& desc);
    void add_child(std::uint32_t parent, std::uint32_t child);

    nlohmann::json& json();
    // The scene's extras (JSON text), where a map says its world and time of
    // day; a map without them is refused by the track load.
    void set_scene_extras(std::string extras) { scene_extras_ = std::move(extras); }
    const std::vector<std::uint8_t>& bin() const { return bin_; }

    // The JSON text as build() packs it.
    std::string json_text() const;
    std::vector<std::uint8_t> build() const;

private:
    std::unique_ptr<nlohmann::json> doc_;
    std::vector<std::uint8_t> bin_;
    std::vector<std::uint32_t> roots_;
    std::string scene_extras_;
};

// One mesh added to an existing map: a row of `corners` vertices zigzagging
// along +x (so that it makes triangles in every mode), drawn in `mode`, with
// `indices` when given, a material named "Road", and a root node `node` 3 m
// above the origin that shows it. With `bone` the mesh is skinned by a skin
// of one joint (a root node `node` + "Bone"), every vertex weighed wholly to
// the bone of that number; without `positions` the primitive has no
// POSITION, its vertices given as NORMAL alone.
struct AddedMesh {
    std::string node;
    std::uint8_t mode = 4;
    std::uint32_t corners = 3;
    std::optional<std::vector<std::uint32_t>> indices{};
    std::optional<std::uint16_t> bone{};
    bool positions = true;
};

// A copy of the map file `map` (a GLB with its binary chunk) with the mesh
// added; no bytes for a map that is no such GLB.
std::vector<std::uint8_t> with_mesh_added(std::span<const std::uint8_t> map, const AddedMesh& mesh);

// A map file opened for additions: its JSON and its binary chunk, packed
// again by build(). Adds what the drawing decodes beside the map's own
// meshes: pictures and morph targets.
class MapEdit {
public:
    // An empty document when `map` is no GLB with a binary chunk.
    explicit MapEdit(std::span<const std::uint8_t> map);
    ~MapEdit();
    MapEdit(const MapEdit&) = delete;
    MapEdit& operator=(const MapEdit&) = delete;

    // Appends bytes to the binary chunk (four-byte aligned) as a buffer view.
    std::size_t add_view(std::span<const std::uint8_t> bytes);
    // `images` images named "Sail" of one view holding `picture` (typed
    // image/png whatever it holds), each drawn by a texture of its own; with
    // `sampler` (a sampler's JSON text) every texture samples by it.
    void add_pictures(std::span<const std::uint8_t> picture, std::size_t images,
                      std::optional<std::string> sampler = std::nullopt);
    // A decoration mesh "Sail" (shown by a root node "Sail_no_col") of
    // `vertices` vertices in rows of 256 and one triangle, with `targets`
    // morph targets that all name one accessor of deltas.
    void add_morph_targets(std::uint32_t vertices, std::size_t targets);

    nlohmann::json& json();
    std::vector<std::uint8_t> build() const;

private:
    std::unique_ptr<nlohmann::json> doc_;
    std::vector<std::uint8_t> bin_;
};

// A side × side RGBA picture of one colour as a PNG file, its rows stored
// without compression.
std::vector<std::uint8_t> plain_png(std::uint32_t side);

// Packs JSON text and an optional binary chunk into a container, padding the
// JSON with spaces and the binary chunk with zeros.
std::vector<std::uint8_t> pack_glb(std::string_view json, std::optional<std::span<const std::uint8_t>> bin);

// Little-endian bytes of numbers, for hand-made buffer data.
std::vector<std::uint8_t> f32_bytes(const std::vector<float>& values);
std::vector<std::uint8_t> u16_bytes(const std::vector<std::uint16_t>& values);
std::vector<std::uint8_t> u32_bytes(const std::vector<std::uint32_t>& values);

}  // namespace game::tests
