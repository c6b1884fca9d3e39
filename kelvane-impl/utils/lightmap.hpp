#pragma once
// Baked lighting records of a scene: for each mesh node the lightmap texture
// of each of its surfaces with the lights baked into it, and for each surface
// data (keyed by its content hash) the patch that gives it a second set of
// texture coordinates. Nothing here bakes or applies a lightmap: the records
// are stored, loaded, copied and reflected; the scene's resolve applies them.
//
// What callers may rely on:
// - A default lightmap binds to "lightmapTexture", puts the second texture
//   coordinates at attribute location 6 and has empty maps.
// - A copy owns its maps, lists and patches and shares the textures.
// - Saved form of the optional lightmap (`visit_optional_lightmap`): region
//   "Lightmap" with "IsSome" (U8) and, when present, region "Data" holding
//   "TextureName", "SecondTexCoordLocation", "Map" and "Patches" in that
//   order. A missing or mistyped name or location keeps its value. "Map" and
//   "Patches" are hash maps ("Count", then "Item<i>" with "Key" and
//   "Value"); an entry is "Texture" (optional resource) and "Lights" (a list
//   of node handles); a patch is "DataId" and three blobs of little-endian
//   elements: "Triangles" (12 bytes each), "SecondTexCoords" (8) and
//   "AdditionalVertices" (4). A blob that holds no whole number of elements
//   is refused ("\"Triangles\" holds 25 bytes, not a whole number of 12-byte
//   triangles."). Stored counts never size an allocation: entries are added
//   as they are read.
// - Reading an absent lightmap drops the present one; a present one replaces
//   the current value only when its whole "Data" region was read, so a
//   damaged lightmap leaves the scene's lightmap as it was.
// - Reflection lists `texture_name`, `second_tex_coord_location` and `map`;
//   the patches are not reflected.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"
#include "kelvane-math/triangle.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::utils::lightmap {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_texture::texture_resource::TextureResource;
using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;

struct LightmapEntry {
    std::optional<TextureResource> texture;
    std::vector<NodeHandle> lights;

    VisitResult visit(std::string_view name, Visitor& visitor);
};

KELVANE_REFLECT(LightmapEntry, "kelvane_impl::utils::lightmap::LightmapEntry", "kelvane-impl",
                type_doc(" Lightmap entry."),
                KELVANE_FIELD(texture,
                              doc(" Lightmap texture.\n\n Keep in mind that a single texture may not be "
                                  "enough for surfaces with a very large amount of faces: most GPUs limit "
                                  "the size of a texture to 8192x8192 pixels.")),
                KELVANE_FIELD(lights,
                              doc(" List of lights that were used to generate this lightmap. This list is "
                                  "used for masking when applying dynamic lights for surfaces with light, "
                                  "it prevents double lighting.")))

// The second texture coordinates of one surface data.
struct SurfaceDataPatch {
    std::uint64_t data_id = 0;
    std::vector<std::uint32_t> additional_vertices;  // vertex indices to duplicate, in order
    std::vector<kelvane_math::TriangleDefinition> triangles;
    std::vector<glm::vec2> second_tex_coords;  // one per vertex after duplication

    bool operator==(const SurfaceDataPatch&) const = default;
};

struct SurfaceDataPatchWrapper {
    SurfaceDataPatch patch;

    VisitResult visit(std::string_view name, Visitor& visitor);
    bool operator==(const SurfaceDataPatchWrapper&) const = default;
};

struct Lightmap {
    std::string texture_name = "lightmapTexture";
    std::uint8_t second_tex_coord_location = 6;
    // Mesh node → one entry per surface.
    kelvane_core::hash::HashMap<NodeHandle, std::vector<LightmapEntry>> map;
    // Surface data content hash → its patch.
    kelvane_core::hash::HashMap<std::uint64_t, SurfaceDataPatchWrapper> patches;

    // The "Data" region's members, in the current region.
    VisitResult visit_members(Visitor& visitor);
    VisitResult visit(std::string_view name, Visitor& visitor);
};

KELVANE_REFLECT(Lightmap, "kelvane_impl::utils::lightmap::Lightmap", "kelvane-impl",
                type_doc(" Lightmap is a texture with precomputed lighting."),
                KELVANE_FIELD(texture_name,
                              doc(" Name of the property this light map is bound to in all materials across "
                                  "all surfaces for which the light map was generated.")),
                KELVANE_FIELD(second_tex_coord_location,
                              doc(" Location of the second texture coordinate attribute in the vertex buffer "
                                  "of all surfaces.")),
                KELVANE_FIELD(map,
                              doc(" Node handle to lightmap mapping. It is used to quickly get information "
                                  "about lightmaps for any node in scene.")))

// The scene's optional lightmap under the region "Lightmap" (header comment).
VisitResult visit_optional_lightmap(std::optional<Lightmap>& lightmap, Visitor& visitor);

}  // namespace kelvane_impl::utils::lightmap
