#pragma once
// Layer elements: per-vertex or per-polygon data of a mesh (normals,
// tangents, binormals, texture coordinates, material indices), how they map
// onto the mesh and whether they are addressed through an index array; and
// the conversions from a run of values to the element type.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/resource/fbx/scene/values.hpp"

namespace kelvane_impl::resource::fbx::scene {

enum class FbxMapping { ByPolygon, ByPolygonVertex, ByVertex, ByEdge, AllSame };
enum class FbxReference { Direct, IndexToDirect };

// "ByVertice" is the spelling most exporters write for ByVertex.
FbxResult<FbxMapping> mapping_from_string(std::string_view text);
FbxResult<FbxReference> reference_from_string(std::string_view text);

template <class T>
using AttributeConversion = std::function<FbxResult<std::vector<T>>(const FbxValues&)>;

template <class T>
struct FbxLayerElement {
    std::vector<T> elements;
    // Empty unless reference is IndexToDirect; negative entries of the file
    // are stored as their bitwise complement.
    std::vector<std::int32_t> index;
    FbxMapping mapping = FbxMapping::ByPolygon;
    FbxReference reference = FbxReference::Direct;

    // The layer record `layer`, its data array named `data_name` (and
    // `data_name` + "Index" when indexed), converted by `convert`. A
    // "Materials" layer is always read as Direct.
    static FbxResult<FbxLayerElement> read(const FbxNodeContainer& nodes, Handle<FbxNode> layer,
                                           std::string_view data_name, const AttributeConversion<T>& convert);

    friend bool operator==(const FbxLayerElement&, const FbxLayerElement&) = default;
};

// Vectors of three values each through as_f32; one or two left over are
// ignored.
FbxResult<std::vector<glm::vec3>> attributes_to_vec3_array(const FbxValues& values);
// Pairs of values through as_f32; one left over is ignored.
FbxResult<std::vector<glm::vec2>> read_uvs(const FbxValues& values);
// Every value through as_i32.
FbxResult<std::vector<std::int32_t>> read_materials(const FbxValues& values);
inline AttributeConversion<glm::vec3> make_vec3_container() {
    return attributes_to_vec3_array;
}

extern template struct FbxLayerElement<glm::vec3>;
extern template struct FbxLayerElement<glm::vec2>;
extern template struct FbxLayerElement<std::int32_t>;

}  // namespace kelvane_impl::resource::fbx::scene
