#include "kelvane-impl/resource/fbx/scene/scene.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "kelvane-impl/resource/fbx/document/binary/reader.hpp"

namespace kelvane_impl::resource::fbx::scene {

namespace {

enum class Kind {
    Deformer,
    Cluster,
    BlendShapeChannel,
    Texture,
    Video,
    Light,
    Model,
    Material,
    CurveNode,
    Curve,
    Mesh,
    Shape
};

template <class T>
FbxResult<FbxComponent> component_of(TextResult<T> payload) {
    if (!payload) return fail_text(std::move(payload.error()));
    return FbxComponent{std::move(*payload)};
}

// The kind of an object record, none for one the importer skips; a missing
// subtype where one is needed is an error.
FbxResult<std::optional<Kind>> kind_of(const FbxNode& object) {
    const std::string& name = object.name;
    if (name == "Texture") return Kind::Texture;
    if (name == "Model") return Kind::Model;
    if (name == "Material") return Kind::Material;
    if (name == "AnimationCurveNode") return Kind::CurveNode;
    if (name == "AnimationCurve") return Kind::Curve;
    if (name != "Video" && name != "Geometry" && name != "Deformer" && name != "NodeAttribute") {
        return std::optional<Kind>();
    }
    auto subtype = string_at(object, 2);
    if (!subtype) {
        if (name == "NodeAttribute") return std::optional<Kind>();
        return fail_text(std::move(subtype.error()));
    }
    if (name == "Video" && *subtype == "Clip") return Kind::Video;
    if (name == "NodeAttribute" && *subtype == "Light") return Kind::Light;
    if (name == "Geometry" && *subtype == "Mesh") return Kind::Mesh;
    if (name == "Geometry" && *subtype == "Shape") return Kind::Shape;
    if (name == "Deformer" && (*subtype == "Skin" || *subtype == "BlendShape")) return Kind::Deformer;
    if (name == "Deformer" && *subtype == "Cluster") return Kind::Cluster;
    if (name == "Deformer" && *subtype == "BlendShapeChannel") return Kind::BlendShapeChannel;
    return std::optional<Kind>();
}

FbxResult<FbxComponent> read_component(Kind kind, Handle<FbxNode> object, const FbxNodeContainer& nodes) {
    switch (kind) {
        case Kind::Deformer:
            return FbxComponent{FbxDeformer{}};
        case Kind::Cluster:
            return component_of(FbxCluster::read(object, nodes));
        case Kind::BlendShapeChannel:
            return component_of(FbxBlendShapeChannel::read(object, nodes));
        case Kind::Texture:
            return component_of(FbxTexture::read(object, nodes));
        case Kind::Video:
            return component_of(FbxVideo::read(object, nodes));
        case Kind::Light:
            return component_of(FbxLight::read(object, nodes));
        case Kind::Model:
            return component_of(FbxModel::read(object, nodes));
        case Kind::Material:
            return component_of(FbxMaterial::read(object, nodes));
        case Kind::CurveNode:
            return component_of(FbxAnimationCurveNode::read(object, nodes));
        case Kind::Curve:
            return component_of(FbxAnimationCurve::read(object, nodes));
        case Kind::Mesh:
            return FbxComponent{FbxMeshGeometry::read(object, nodes)};
        case Kind::Shape: {
            auto shape = FbxShapeGeometry::read(object, nodes);
            if (!shape) return error::fail(std::move(shape.error()));
            return FbxComponent{std::move(*shape)};
        }
    }
    return fail_text("unknown object kind");
}

FbxResult<void> check_version(const FbxNodeContainer& nodes) {
    auto header = nodes.find(nodes.root, "FBXHeaderExtension");
    if (!header) return fail_text(std::move(header.error()));
    auto version_record = nodes.get_by_name(*header, "FBXVersion");
    if (!version_record) return fail_text(std::move(version_record.error()));
    auto version = i32_at(**version_record, 0);
    if (!version) return fail_text(std::move(version.error()));
    if (*version < document::binary::oldest_version)
        return error::fail(FbxError::unsupported_version(*version));
    return {};
}

}  // namespace

void link_child_with_parent_component(FbxComponent& parent, FbxComponent& child,
                                      Handle<FbxComponent> child_handle, std::string_view property) {
    if (auto* deformer = parent.as_mut<FbxDeformer>()) {
        if (child.as<FbxCluster>() || child.as<FbxBlendShapeChannel>())
            deformer->members.push_back(child_handle);
    } else if (auto* cluster = parent.as_mut<FbxCluster>()) {
        if (auto* bone = child.as_mut<FbxModel>()) {
            cluster->model = child_handle;
            bone->inv_bind_transform = cluster->transform;
        }
    } else if (auto* channel = parent.as_mut<FbxBlendShapeChannel>()) {
        if (child.as<FbxShapeGeometry>()) channel->geometry = child_handle;
    } else if (auto* texture = parent.as_mut<FbxTexture>()) {
        if (child.as<FbxTexture>()) texture->source_texture = child_handle;
        if (const auto* video = child.as<FbxVideo>()) texture->content = video->content;
    } else if (auto* model = parent.as_mut<FbxModel>()) {
        if (child.as<FbxLight>()) model->light = child_handle;
        if (child.as<FbxModel>()) model->children.push_back(child_handle);
        if (child.as<FbxMaterial>()) model->materials.push_back(child_handle);
        if (child.as<FbxAnimationCurveNode>()) model->animation_curve_nodes.push_back(child_handle);
        if (child.as<FbxMeshGeometry>()) model->geoms.push_back(child_handle);
    } else if (auto* material = parent.as_mut<FbxMaterial>()) {
        if (child.as<FbxTexture>()) material->textures.emplace_back(std::string(property), child_handle);
    } else if (auto* curve_node = parent.as_mut<FbxAnimationCurveNode>()) {
        if (child.as<FbxAnimationCurve>()) curve_node->curves[std::string(property)] = child_handle;
    } else if (auto* geometry = parent.as_mut<FbxMeshGeometry>()) {
        if (child.as<FbxDeformer>()) geometry->deformers.push_back(child_handle);
    }
}

FbxResult<FbxScene> FbxScene::build(const FbxNodeContainer& nodes) {
    if (auto version = check_version(nodes); !version) return error::fail(std::move(version.error()));

    FbxScene scene;
    // Object identifiers of the file → components; lives while building only.
    std::unordered_map<std::int64_t, Handle<FbxComponent>> by_id;
    auto objects = nodes.get_by_name(nodes.root, "Objects");
    if (!objects) return fail_text(std::move(objects.error()));
    for (Handle<FbxNode> object_handle : (*objects)->children) {
        const FbxNode& object = nodes.get(object_handle);
        auto id = i64_at(object, 0);
        if (!id) return fail_text(std::move(id.error()));
        auto kind = kind_of(object);
        if (!kind) return error::fail(std::move(kind.error()));
        if (!*kind) continue;
        auto component = read_component(**kind, object_handle, nodes);
        if (!component) return error::fail(std::move(component.error()));
        // A repeated identifier names the newer object from now on.
        by_id[*id] = scene.components_.spawn(std::move(*component));
    }

    auto connections = nodes.get_by_name(nodes.root, "Connections");
    if (!connections) return fail_text(std::move(connections.error()));
    for (Handle<FbxNode> connection_handle : (*connections)->children) {
        const FbxNode& connection = nodes.get(connection_handle);
        auto child_id = i64_at(connection, 1);
        if (!child_id) return fail_text(std::move(child_id.error()));
        auto parent_id = i64_at(connection, 2);
        if (!parent_id) return fail_text(std::move(parent_id.error()));
        std::string property;
        if (connection.attributes.size() > 3) property = *string_at(connection, 3);

        const auto parent = by_id.find(*parent_id);
        if (parent == by_id.end()) continue;
        const auto child = by_id.find(*child_id);
        if (child == by_id.end()) continue;
        if (parent->second == child->second) continue;
        link_child_with_parent_component(scene.components_.borrow_mut(parent->second),
                                         scene.components_.borrow_mut(child->second), child->second,
                                         property);
    }
    return scene;
}

}  // namespace kelvane_impl::resource::fbx::scene
