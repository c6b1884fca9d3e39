#pragma once
// What a map costs a game that opens it, and whether it can open it at all:
// the drawing decodes every picture a texture of the file draws, builds a
// blend-shape store for every primitive with morph targets and a vertex and
// triangle buffer for every primitive, decoration too. The room server
// serves no track a driver's game would refuse, so the map reader holds a
// map to the same decoding and to one bound on what it all takes:
// - each picture a texture draws is decoded by the very decoders the game's
//   textures use (pictures/), once however many textures draw it, and one
//   that does not decode is refused with the decoder's sentence;
// - a picture counts its texels as decoded, with its mip levels unless the
//   first texture that draws it samples only its largest level; a DDS
//   picture, kept as stored, counts its bytes;
// - a primitive's morph targets count the store the drawing packs them into:
//   18 bytes for each of its vertices, rounded up to whole rows of 512, in
//   each target's layer;
// - a primitive's vertices count the vertex the drawing makes of them (68
//   bytes skinned, 64 with normals or texture coordinates, 12 else) and its
//   triangles 12 bytes each.
// A map whose parts need more than `most_decoded_bytes` together is refused
// with a sentence naming the part that needs the most. A map embeds every
// picture it has (read_map_glb), so every picture is judged.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gltf/document.hpp"

namespace game::track {

// The most a track's pictures, morph targets and meshes may take decoded. A
// game holds what it decodes twice, its own copy and the graphics card's, so
// a track within it costs a driver's game at most about 256 MB beyond an
// empty one.
inline constexpr std::uint64_t most_decoded_bytes = 128'000'000;  // B

// One part of a map as the drawing decodes it.
struct DecodedPart {
    std::string what;  // "mesh 'Sail': 200 morph targets over 65535 vertices"
    std::uint64_t bytes = 0;
};

// Every problem with what the map's model decodes to: each picture that does
// not decode ("image 0 'Sail' cannot be decoded: The PNG file is damaged:
// …"), and then, when every one decodes, the bound passed ("mesh 'Sail':
// 200 morph targets over 65535 vertices need 236 MB, and a track may need at
// most 128 MB"). None for a map the drawing decodes within `bound` bytes.
std::vector<std::string> undecodable_model(const gltf::Document& doc, std::span<const std::uint8_t> bin,
                                           std::uint64_t bound = most_decoded_bytes);

// The parts of the model that do not need a picture decoded: each mesh's
// vertices and triangles, and each primitive's morph targets, in file order.
std::vector<DecodedPart> geometry_parts(const gltf::Document& doc);

}  // namespace game::track
