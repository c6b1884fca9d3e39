#pragma once
// One primitive of a glTF mesh as the engine's surface data: its vertices in
// one of three fixed formats (skinned, static, or positions alone), its
// triangles from a list, a strip or a fan, its morph targets as sparse
// half-precision deltas, and the normals and tangents the file leaves out.
//
// What callers may rely on:
// - Only the primitive is read, through the shared glTF reader and the
//   buffers the caller hands over; an accessor whose buffer is not there is
//   treated as absent.
// - Points and lines give no surface and no error.
// - Every triangle names a vertex that exists: a primitive whose indices
//   reach past its vertices is refused (`InvalidIndex`) before any normal or
//   tangent is computed.
// - A primitive with texture coordinates but neither weights nor normals
//   gets the static format, with computed normals and tangents.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gltf/accessor.hpp"
#include "gltf/document.hpp"
#include "kelvane-impl/resource/gltf/error.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::resource::gltf {

using scene::mesh::buffer::TriangleBuffer;
using scene::mesh::buffer::VertexBuffer;
using scene::mesh::surface::HalfVector3;
using scene::mesh::surface::InputBlendShapeData;
using scene::mesh::surface::SurfaceData;

template <class T>
using SurfaceResult = std::expected<T, SurfaceDataError>;

// What a mesh says of its morph targets: names, and default weights in
// percent; either may be shorter than the list of targets.
struct MorphDefaults {
    std::span<const std::string> names;
    std::span<const float> weights;
};

// The surface data of a primitive, nothing for points and lines, or why not.
SurfaceResult<std::optional<SurfaceData>> build_surface_data(const ::gltf::Document& doc,
                                                             const ::gltf::Primitive& primitive,
                                                             const MorphDefaults& morphs,
                                                             const ::gltf::BufferSource& buffers);

// The steps, for tests and for the model import's own use.

// The vertex buffer of a primitive in the format its attributes choose.
SurfaceResult<VertexBuffer> build_vertex_data(const ::gltf::Document& doc, const ::gltf::Primitive& primitive,
                                              const ::gltf::BufferSource& buffers);

// The triangles of a triangle list, strip or fan over `indices`.
SurfaceResult<std::vector<kelvane_math::TriangleDefinition>> triangles_from_indices(
    std::span<const std::uint32_t> indices, GeometryType type);

// The triangles of a primitive: of its index accessor, or of 0 … vertex_count − 1
// when it has none (or its buffer is not there).
SurfaceResult<TriangleBuffer> build_triangle_data(const ::gltf::Document& doc,
                                                  const ::gltf::Primitive& primitive,
                                                  const ::gltf::BufferSource& buffers,
                                                  std::uint32_t vertex_count, GeometryType type);

// One blend-shape input per morph target, in file order.
std::vector<InputBlendShapeData> inner_build_morph_data(const ::gltf::Document& doc,
                                                        const ::gltf::Primitive& primitive,
                                                        const MorphDefaults& morphs,
                                                        const ::gltf::BufferSource& buffers);

// The non-zero deltas of a stream of three-float elements (x, y, z after one
// another), keyed by element index, as half floats.
std::unordered_map<std::uint32_t, HalfVector3> iter_to_map(std::span<const float> xyz);

}  // namespace kelvane_impl::resource::gltf
