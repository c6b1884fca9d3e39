#pragma once
// Applying a scene's baked lightmap to the meshes it was baked for. The
// lightmap is saved with the scene, but the geometry it patches is shared
// surface data loaded from its own resources and the materials come from
// elsewhere too, so every resolution of a graph applies it again: the
// patches whose key is a surface data's content hash give that data its
// lightmap coordinates (a `TexCoord1` attribute added when missing, the
// patch's triangles, duplicated vertices), and every lit surface gets its own
// copy of its material with the lightmap texture bound under the lightmap's
// `texture_name`.
//
// What callers may rely on:
// - Shared data are patched once, and a patched data's hash changes, so
//   applying again patches nothing; the materials are copied afresh on every
//   application (one copy per surface per mesh).
// - Entries of nodes no longer in the graph and of nodes that are not meshes
//   are skipped; so are surface data not loaded (or of another type).
// - A patch is checked whole before anything is written: one that does not
//   fit its data leaves the data as it was and logs "[WARNING]: The lightmap
//   patch for surface data 0x{hash:016x} does not fit it: {reason}. Its
//   geometry is left as it was." with a reason such as "3 coordinates for 4
//   vertices", "vertex 9 of 4 is duplicated", "a vertex would grow past 255
//   bytes" or "the vertex size is 0". Nothing is read or written outside the
//   data.
// - The content hash mixes the triangles (their count, then per triangle 3,
//   its first two indices as one word and its third) and the vertex bytes
//   (their length, then the bytes) with the engine's fast hasher and joins
//   the two as T ^ (V + 0x9e3779b9 + (T << 6) + (T >> 2)). Saved lightmaps
//   are keyed by exactly this value: any other function misses every patch.

#include <cstdint>
#include <optional>
#include <string>

#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/utils/lightmap.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::scene::mesh {

std::uint64_t content_hash(const surface::SurfaceData& data);

// Writes the patch into the data, or says why it does not fit (the data
// then left untouched). `location` is the shader location of a lightmap
// coordinate attribute this adds.
std::optional<std::string> apply_patch(surface::SurfaceData& data,
                                       const utils::lightmap::SurfaceDataPatch& patch, std::uint8_t location);

// Patches the surface data of the graph's lit meshes and binds their
// lightmap textures; nothing when the graph has no lightmap. The last step of
// resolving a graph.
void apply_lightmap(graph::Graph& graph);

}  // namespace kelvane_impl::scene::mesh
