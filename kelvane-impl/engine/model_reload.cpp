#include "kelvane-impl/engine/model_reload.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::engine {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using resource::model::Model;
using resource::model::ModelResource;

bool same(const ModelResource& a, const ModelResource& b) {
    return a.untyped == b.untyped;
}

// The loaded models with at least one node instantiated from `model`, each
// once, in the manager's order.
std::vector<ModelResource> dependents_of(const ModelResource& model,
                                         const kelvane_resource::ResourceManager& manager) {
    std::vector<ModelResource> found;
    auto state = manager.state();
    for (const auto& entry : state->resources()) {
        auto header = entry.value.lock();
        const auto* data = dynamic_cast<const Model*>(header->state.data());
        if (data == nullptr || !data->scene) continue;
        const auto& pool = data->scene->graph.pool();
        for (std::uint32_t index = 0; index < pool.record_count(); ++index) {
            const scene::node::Node* node = pool.object_at(index);
            if (node == nullptr || !node->base().resource || !same(*node->base().resource, model)) continue;
            ModelResource dependent(entry.value);
            if (std::ranges::none_of(found,
                                     [&](const ModelResource& known) { return same(known, dependent); }))
                found.push_back(std::move(dependent));
            break;
        }
    }
    return found;
}

// `path` holds the models from the root down to this one.
ResourceGraphVertex build_vertex(ModelResource model, const kelvane_resource::ResourceManager& manager,
                                 std::vector<ModelResource>& path) {
    ResourceGraphVertex vertex{std::move(model), {}};
    path.push_back(vertex.model);
    for (ModelResource& dependent : dependents_of(vertex.model, manager)) {
        if (std::ranges::any_of(path, [&](const ModelResource& above) { return same(above, dependent); })) {
            Log::writeln(MessageKind::Warning,
                         fmt::format("Model {} instantiates itself; the cycle is not followed.",
                                     dependent.untyped.resource_uuid()));
            continue;
        }
        vertex.dependents.push_back(build_vertex(std::move(dependent), manager, path));
    }
    path.pop_back();
    return vertex;
}

}  // namespace

ResourceGraphVertex ResourceGraphVertex::build(ModelResource model,
                                               const kelvane_resource::ResourceManager& manager) {
    std::vector<ModelResource> path;
    return build_vertex(std::move(model), manager, path);
}

void ResourceGraphVertex::resolve() const {
    Log::writeln(MessageKind::Information, fmt::format("Resolving {} resource from dependency graph...",
                                                       model.untyped.resource_uuid()));
    if (!kelvane_core::task::block_on(model.untyped.wait())) return;
    for (const ResourceGraphVertex& dependent : dependents) dependent.resolve();
}

void propagate_model_reloads(kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent>& model_events,
                             const kelvane_resource::ResourceManager& manager,
                             scene::SceneContainer& scenes) {
    std::vector<kelvane_resource::UntypedResource> reloaded;
    while (auto event = model_events.try_recv()) {
        auto* reload = std::get_if<kelvane_resource::ResourceEvent::Reloaded>(&event->value);
        if (reload != nullptr && reload->resource.type_uuid() == Model::uuid)
            reloaded.push_back(reload->resource);
    }
    for (const auto& resource : reloaded) {
        Log::writeln(MessageKind::Information,
                     fmt::format("A model resource {} was reloaded, propagating changes...",
                                 resource.resource_uuid()));
        ResourceGraphVertex::build(ModelResource(resource), manager).resolve();
        Log::writeln(MessageKind::Information, "Propagating changes to active scenes...");
        for (auto [handle, scene] : scenes.pool_mut().pairs()) scene.resolve();
    }
}

}  // namespace kelvane_impl::engine
