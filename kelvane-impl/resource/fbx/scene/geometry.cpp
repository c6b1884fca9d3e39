#include "kelvane-impl/resource/fbx/scene/geometry.hpp"

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::fbx::scene {

namespace {

void warn_fallback(const FbxError& reason) {
    kelvane_core::log::Log::writeln(
        kelvane_core::log::MessageKind::Warning,
        "Unable to read FBX element, fallback to defaults. Reason: " + reason.debug());
}

// The part read, or its default with a warning.
template <class T>
T or_default(FbxResult<T> part) {
    if (part) return std::move(*part);
    warn_fallback(part.error());
    return T{};
}

template <class T>
std::optional<FbxLayerElement<T>> optional_layer(const FbxNodeContainer& nodes, Handle<FbxNode> geometry,
                                                 std::string_view layer_name, std::string_view data_name,
                                                 const AttributeConversion<T>& convert) {
    auto layer = nodes.find(geometry, layer_name);
    if (!layer) return std::nullopt;
    auto element = FbxLayerElement<T>::read(nodes, *layer, data_name, convert);
    if (!element) {
        warn_fallback(element.error());
        return std::nullopt;
    }
    return std::move(*element);
}

}  // namespace

FbxResult<std::optional<std::vector<glm::vec3>>> read_vec3_plain_array(std::string_view name,
                                                                       Handle<FbxNode> geometry,
                                                                       const FbxNodeContainer& nodes) {
    auto record = nodes.find(geometry, name);
    if (!record) return std::optional<std::vector<glm::vec3>>();
    auto array = nodes.get_by_name(*record, "a");
    if (!array) return fail_text(std::move(array.error()));
    auto vectors = attributes_to_vec3_array((*array)->values());
    if (!vectors) return error::fail(std::move(vectors.error()));
    return std::optional(std::move(*vectors));
}

FbxResult<std::vector<std::int32_t>> read_indices(std::string_view name, Handle<FbxNode> geometry,
                                                  const FbxNodeContainer& nodes) {
    auto array = array_of(nodes, geometry, name);
    if (!array) return fail_text(std::move(array.error()));
    return read_materials((*array)->values());
}

FbxMeshGeometry FbxMeshGeometry::read(Handle<FbxNode> geometry, const FbxNodeContainer& nodes) {
    FbxMeshGeometry out;
    out.vertices = or_default([&]() -> FbxResult<std::vector<glm::vec3>> {
        auto array = array_of(nodes, geometry, "Vertices");
        if (!array) return fail_text(std::move(array.error()));
        return attributes_to_vec3_array((*array)->values());
    }());
    out.indices = or_default(read_indices("PolygonVertexIndex", geometry, nodes));
    out.normals = optional_layer(nodes, geometry, "LayerElementNormal", "Normals", make_vec3_container());
    out.uvs = optional_layer<glm::vec2>(nodes, geometry, "LayerElementUV", "UV", read_uvs);
    out.materials =
        optional_layer<std::int32_t>(nodes, geometry, "LayerElementMaterial", "Materials", read_materials);
    out.tangents = optional_layer(nodes, geometry, "LayerElementTangent", "Tangents", make_vec3_container());
    out.binormals =
        optional_layer(nodes, geometry, "LayerElementBinormal", "Binormals", make_vec3_container());
    return out;
}

FbxResult<FbxShapeGeometry> FbxShapeGeometry::read(Handle<FbxNode> geometry, const FbxNodeContainer& nodes) {
    FbxShapeGeometry out;
    auto vertices = read_vec3_plain_array("Vertices", geometry, nodes);
    if (!vertices) return error::fail(std::move(vertices.error()));
    if (!*vertices) return fail_text("No vertices element!");
    out.vertices = std::move(**vertices);

    auto indices = read_indices("Indexes", geometry, nodes);
    if (!indices) return error::fail(std::move(indices.error()));
    for (std::size_t position = 0; position < indices->size(); ++position) {
        out.indices[(*indices)[position]] = static_cast<std::int32_t>(position);
    }

    for (auto [name, field] : {std::pair{"Normals", &out.normals}, std::pair{"Tangents", &out.tangents},
                               std::pair{"Binormals", &out.binormals}}) {
        auto vectors = read_vec3_plain_array(name, geometry, nodes);
        if (!vectors) return error::fail(std::move(vectors.error()));
        *field = std::move(*vectors);
    }
    return out;
}

}  // namespace kelvane_impl::resource::fbx::scene
