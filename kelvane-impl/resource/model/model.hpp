#pragma once
// A model: a resource holding a whole scene read from a model file, with the
// rule by which the nodes of its instances are matched to its own nodes.
// Nodes instantiated from a model keep a `Resource<Model>` (their prefab).
//
// A model holds a scene, a scene holds a graph of nodes, and every node may
// name a model: so the scene sits behind a pointer here, and this header
// needs nothing of the scene. The model loader and prefab resolution fill
// it; until then a model has no scene.

#include <memory>
#include <string>
#include <string_view>

#include "kelvane-graph/mapping.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene {
class Scene;
}  // namespace kelvane_impl::scene

namespace kelvane_impl::resource::model {

class Model final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::resource::model::Model";
    // 44cd768f-b4ca-4804-a98c-0adf85577ada
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x44, 0xcd, 0x76, 0x8f, 0xb4, 0xca, 0x48, 0x04, 0xa9, 0x8c, 0x0a, 0xdf, 0x85, 0x57, 0x7a, 0xda}};
    static kelvane_core::uuid::Uuid data_type_uuid() { return uuid; }

    // By name for models read from foreign formats, by handle for the
    // engine's own scene files.
    kelvane_graph::NodeMapping mapping = kelvane_graph::NodeMapping::UseNames;
    // The whole model as a scene; its graph's root is the model's root.
    std::shared_ptr<scene::Scene> scene;

    std::string debug() const override;
    kelvane_core::uuid::Uuid type_uuid() const override { return uuid; }
    std::string_view type_name() const override { return type_path; }
    // The mapping; the scene's region is added with the scene itself.
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;
};

using ModelResource = kelvane_resource::Resource<Model>;

}  // namespace kelvane_impl::resource::model
