#pragma once
// Blend shapes (morph targets): per-vertex offsets of position, normal and
// tangent that the renderer adds to a mesh's vertices, each scaled by its
// shape's weight. Surface data owns a `BlendShapesContainer`: the shapes in
// layer order with their default weights, and one volume texture that packs
// every offset. A mesh keeps its own list of `BlendShape` values, whose
// weights are the ones drawn.
//
// The storage texture, for V vertices and S shapes: W = min(V, 512) vertices
// a row, H = ceil(V / W) rows, S layers; RGB16F texels, three a vertex
// (position, normal, tangent offset), so the texture is 3W × H × S. Vertex i
// of shape s is record s·W·H + i of 18 bytes. Texels nothing was written to
// are zero. The container is never saved: model import rebuilds it.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::mesh::surface {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_texture::texture_resource::TextureResource;

// One named weight: 0 no effect, 100 the full offset.
struct BlendShape {
    std::string name;
    float weight = 100.0f;

    // A region under `name`: "Weight", then "Name"; both must be there.
    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const BlendShape&, const BlendShape&) = default;
};

KELVANE_REFLECT(BlendShape, "kelvane_impl::scene::mesh::surface::BlendShape", "kelvane-impl",
                type_doc(" A target shape for blending."),
                KELVANE_FIELD(weight, doc(" Weight of the shape."), min(0), max(100), step(1)),
                KELVANE_FIELD(name, doc(" A name of the shape."), read_only))

// Three half-precision floats, as their bit patterns.
using HalfVector3 = std::array<std::uint16_t, 3>;

// The half-precision bits of a vector's three components.
HalfVector3 to_half(glm::vec3 value);

// What model import hands over for one shape: offsets by vertex index; a
// vertex missing from a map has a zero offset there.
struct InputBlendShapeData {
    std::string name;
    float default_weight = 0.0f;  // 0 to 100
    std::unordered_map<std::uint32_t, HalfVector3> positions;
    std::unordered_map<std::uint32_t, HalfVector3> normals;
    std::unordered_map<std::uint32_t, HalfVector3> tangents;
};

// The storage texture's layout for a vertex count and a shape count.
struct BlendShapeStorageLayout {
    std::uint32_t width = 0;    // vertices a row (W)
    std::uint32_t height = 0;   // rows (H)
    std::uint32_t depth = 0;    // shapes (S)
    std::uint64_t records = 0;  // W × H × S, 18 bytes each

    static BlendShapeStorageLayout of(std::uint32_t vertex_count, std::size_t shape_count);
};

inline constexpr std::size_t blend_shape_record_bytes = 18;

struct BlendShapesContainer {
    std::vector<BlendShape> blend_shapes;
    std::optional<TextureResource> blend_shape_storage;

    // The shapes (one per input, its name and default weight) and the packed
    // storage: a new embedded volume texture with a fresh UUID. Offsets of
    // vertices past the texture are dropped. No texture is made without
    // shapes. Fails, allocating nothing, when the records would pass
    // 4294967295.
    static std::expected<BlendShapesContainer, std::string> from_lists(
        std::uint32_t vertex_count, const std::vector<InputBlendShapeData>& inputs);

    friend bool operator==(const BlendShapesContainer&, const BlendShapesContainer&) = default;
};

KELVANE_REFLECT(BlendShapesContainer, "kelvane_impl::scene::mesh::surface::BlendShapesContainer",
                "kelvane-impl", type_doc(" A container for multiple blend shapes/"),
                KELVANE_FIELD(blend_shapes, doc(" A list of blend shapes.")),
                KELVANE_FIELD(blend_shape_storage,
                              doc(" A volume texture that stores all blend shapes at once.")))

// "BlendShapesContainer { blend_shapes: 2, blend_shape_storage: Some(...) }"
std::string debug_text(const BlendShapesContainer& container);

}  // namespace kelvane_impl::scene::mesh::surface
