#pragma once
// The object graph of an FBX file: one component per object the importer
// understands (models, geometry, materials, textures, embedded files,
// lights, animation curves and curve nodes, skin deformers, clusters and
// blend-shape channels), kept in a pool in the order of the "Objects" record
// and linked as the "Connections" record says. Nothing here creates engine
// objects; the conversion into a scene walks this graph.
//
// Building fails as a whole: any error returns it and nothing partial
// remains. Unknown records, unknown subtypes, connections to unknown
// identifiers (the scene root, 0, among them), connections of an object to
// itself and pairs of kinds that do not link are skipped silently.

#include <cstdint>
#include <string_view>
#include <variant>

#include "kelvane-impl/resource/fbx/scene/animation.hpp"
#include "kelvane-impl/resource/fbx/scene/deformer.hpp"
#include "kelvane-impl/resource/fbx/scene/geometry.hpp"
#include "kelvane-impl/resource/fbx/scene/light.hpp"
#include "kelvane-impl/resource/fbx/scene/material.hpp"
#include "kelvane-impl/resource/fbx/scene/model.hpp"
#include "kelvane-impl/resource/fbx/scene/texture.hpp"
#include "kelvane-impl/resource/fbx/scene/video.hpp"

namespace kelvane_impl::resource::fbx::scene {

struct FbxComponent {
    // The order is the tag.
    using Value = std::variant<FbxDeformer, FbxCluster, FbxBlendShapeChannel, FbxTexture, FbxVideo, FbxLight,
                               FbxModel, FbxMaterial, FbxAnimationCurveNode, FbxAnimationCurve,
                               FbxMeshGeometry, FbxShapeGeometry>;
    Value value;

    template <class T>
    const T* as() const {
        return std::get_if<T>(&value);
    }
    template <class T>
    T* as_mut() {
        return std::get_if<T>(&value);
    }
};

class FbxScene {
public:
    static FbxResult<FbxScene> build(const FbxNodeContainer& nodes);

    const Pool<FbxComponent>& components() const { return components_; }
    Pool<FbxComponent>& components_mut() { return components_; }

private:
    Pool<FbxComponent> components_;
};

// Records `child` in `parent` as the linking table says; other pairs change
// nothing. `property` is the connection's property name ("DiffuseColor",
// "d|X") or empty.
void link_child_with_parent_component(FbxComponent& parent, FbxComponent& child,
                                      Handle<FbxComponent> child_handle, std::string_view property);

}  // namespace kelvane_impl::resource::fbx::scene
