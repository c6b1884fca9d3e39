#pragma once
// The two geometry objects of the graph: the polygon mesh of a model and a
// blend-shape target. A mesh never fails to read: a broken part costs that
// part alone (logged as a warning, left at its default); a shape fails the
// whole graph.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-impl/resource/fbx/scene/layer.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent;

struct FbxMeshGeometry {
    std::vector<glm::vec3> vertices;
    // The polygon vertex stream as stored: the last index of each polygon is
    // written as its bitwise complement (negative).
    std::vector<std::int32_t> indices;
    std::optional<FbxLayerElement<glm::vec3>> normals;
    std::optional<FbxLayerElement<glm::vec3>> tangents;
    std::optional<FbxLayerElement<glm::vec3>> binormals;
    std::optional<FbxLayerElement<glm::vec2>> uvs;
    std::optional<FbxLayerElement<std::int32_t>> materials;
    // Filled by the linking of the graph.
    std::vector<Handle<FbxComponent>> deformers;

    static FbxMeshGeometry read(Handle<FbxNode> geometry, const FbxNodeContainer& nodes);
};

struct FbxShapeGeometry {
    std::vector<glm::vec3> vertices;
    std::optional<std::vector<glm::vec3>> normals;
    std::optional<std::vector<glm::vec3>> tangents;
    std::optional<std::vector<glm::vec3>> binormals;
    // Vertex index of the base mesh → position in this shape's arrays.
    std::unordered_map<std::int32_t, std::int32_t> indices;

    static FbxResult<FbxShapeGeometry> read(Handle<FbxNode> geometry, const FbxNodeContainer& nodes);
};

// The vectors of the record `name` below the geometry; none when there is
// no such record.
FbxResult<std::optional<std::vector<glm::vec3>>> read_vec3_plain_array(std::string_view name,
                                                                       Handle<FbxNode> geometry,
                                                                       const FbxNodeContainer& nodes);
// The integers of the record `name` below the geometry, as stored.
FbxResult<std::vector<std::int32_t>> read_indices(std::string_view name, Handle<FbxNode> geometry,
                                                  const FbxNodeContainer& nodes);

}  // namespace kelvane_impl::resource::fbx::scene
