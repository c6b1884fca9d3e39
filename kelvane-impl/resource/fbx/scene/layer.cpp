#include "kelvane-impl/resource/fbx/scene/layer.hpp"

#include <string>

namespace kelvane_impl::resource::fbx::scene {

FbxResult<FbxMapping> mapping_from_string(std::string_view text) {
    if (text == "ByPolygon") return FbxMapping::ByPolygon;
    if (text == "ByPolygonVertex") return FbxMapping::ByPolygonVertex;
    if (text == "ByVertex" || text == "ByVertice") return FbxMapping::ByVertex;
    if (text == "ByEdge") return FbxMapping::ByEdge;
    if (text == "AllSame") return FbxMapping::AllSame;
    return error::fail(FbxError::of(FbxError::Kind::InvalidMapping));
}

FbxResult<FbxReference> reference_from_string(std::string_view text) {
    if (text == "Direct") return FbxReference::Direct;
    if (text == "IndexToDirect" || text == "Index") return FbxReference::IndexToDirect;
    return error::fail(FbxError::of(FbxError::Kind::InvalidReference));
}

FbxResult<std::vector<glm::vec3>> attributes_to_vec3_array(const FbxValues& values) {
    std::vector<glm::vec3> out;
    out.reserve(values.size() / 3);
    for (std::size_t k = 0; k + 3 <= values.size(); k += 3) {
        glm::vec3 v(0.0f);
        for (int axis = 0; axis < 3; ++axis) {
            auto value = values[k + static_cast<std::size_t>(axis)].as_f32();
            if (!value) return fail_text(std::move(value.error()));
            v[axis] = *value;
        }
        out.push_back(v);
    }
    return out;
}

FbxResult<std::vector<glm::vec2>> read_uvs(const FbxValues& values) {
    std::vector<glm::vec2> out;
    out.reserve(values.size() / 2);
    for (std::size_t k = 0; k + 2 <= values.size(); k += 2) {
        auto u = values[k].as_f32();
        if (!u) return fail_text(std::move(u.error()));
        auto v = values[k + 1].as_f32();
        if (!v) return fail_text(std::move(v.error()));
        out.emplace_back(*u, *v);
    }
    return out;
}

FbxResult<std::vector<std::int32_t>> read_materials(const FbxValues& values) {
    std::vector<std::int32_t> out;
    out.reserve(values.size());
    for (const FbxValue element : values) {
        auto value = element.as_i32();
        if (!value) return fail_text(std::move(value.error()));
        out.push_back(*value);
    }
    return out;
}

template <class T>
FbxResult<FbxLayerElement<T>> FbxLayerElement<T>::read(const FbxNodeContainer& nodes, Handle<FbxNode> layer,
                                                       std::string_view data_name,
                                                       const AttributeConversion<T>& convert) {
    FbxLayerElement out;
    auto mapping_node = nodes.get_by_name(layer, "MappingInformationType");
    if (!mapping_node) return fail_text(std::move(mapping_node.error()));
    auto mapping_name = string_at(**mapping_node, 0);
    if (!mapping_name) return fail_text(std::move(mapping_name.error()));
    auto mapping = mapping_from_string(*mapping_name);
    if (!mapping) return error::fail(std::move(mapping.error()));
    out.mapping = *mapping;

    auto reference_node = nodes.get_by_name(layer, "ReferenceInformationType");
    if (!reference_node) return fail_text(std::move(reference_node.error()));
    auto reference_name = string_at(**reference_node, 0);
    if (!reference_name) return fail_text(std::move(reference_name.error()));
    auto reference = reference_from_string(*reference_name);
    if (!reference) return error::fail(std::move(reference.error()));
    out.reference = *reference;

    auto data = array_of(nodes, layer, data_name);
    if (!data) return fail_text(std::move(data.error()));

    // Exporters write "IndexToDirect" over material layers whose data are
    // already the indices.
    if (data_name == "Materials") {
        out.reference = FbxReference::Direct;
    } else if (out.reference == FbxReference::IndexToDirect) {
        auto index = array_of(nodes, layer, std::string(data_name) + "Index");
        if (!index) return fail_text(std::move(index.error()));
        const FbxValues index_values = (*index)->values();
        out.index.reserve(index_values.size());
        for (const FbxValue entry : index_values) {
            auto value = entry.as_i32();
            if (!value) return fail_text(std::move(value.error()));
            out.index.push_back(*value < 0 ? ~*value : *value);
        }
    }

    auto elements = convert((*data)->values());
    if (!elements) return error::fail(std::move(elements.error()));
    out.elements = std::move(*elements);
    return out;
}

template struct FbxLayerElement<glm::vec3>;
template struct FbxLayerElement<glm::vec2>;
template struct FbxLayerElement<std::int32_t>;

}  // namespace kelvane_impl::resource::fbx::scene
