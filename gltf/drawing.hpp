#pragma once
// Why the engine's drawing would refuse a primitive, told by one rule that
// every reader of a file holds its meshes to. The engine's surface build
// refuses by it as it builds; the map reader runs it over every mesh of a
// map before anything else, so that the server serves no track whose model a
// driver's game would not load.
//
// A primitive drawn as points or lines makes no surface and is never refused.
// One that makes triangles is refused, in this order, when
// - it has no readable POSITION;
// - it is skinned (a readable WEIGHTS_0) without a readable JOINTS_0;
// - a JOINTS_0 component of a vertex names a bone past `max_bone_index`;
// - a per-vertex attribute the vertex takes (NORMAL, TEXCOORD_0, TANGENT,
//   and WEIGHTS_0 and JOINTS_0 when skinned) runs out before its positions;
// - its count of indices makes no triangles in its mode, or is past what an
//   unsigned 32-bit count holds;
// - one of its indices reaches past its positions.
// An attribute the drawing cannot read counts as absent, as the drawing
// takes it: a primitive is never refused for an attribute it does not need.

#include <cstdint>
#include <optional>
#include <string>

#include "gltf/accessor.hpp"
#include "gltf/document.hpp"

namespace gltf {

// A vertex's bones are stored in one byte each.
inline constexpr std::uint32_t max_bone_index = 255;

enum class DrawFault : std::uint8_t {
    MissingPosition,
    MissingBoneIndex,
    InvalidBoneIndex,
    CountMismatch,
    TooManyIndices,
    InvalidIndexCount,
    IndexPastVertices,
};

struct Undrawable {
    DrawFault fault = DrawFault::MissingPosition;
    // What is wrong, as the rest of a sentence that begins with the
    // primitive: "has no POSITION to place its vertices",
    // "is a triangle list of 4 indices, and a triangle list takes a
    // multiple of three".
    std::string reason;
};

std::optional<Undrawable> undrawable(const Document& doc, const Primitive& primitive,
                                     const BufferSource& buffers);

}  // namespace gltf
