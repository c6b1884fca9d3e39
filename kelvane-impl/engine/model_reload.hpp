#pragma once
// Carrying a reloaded model into the running scenes. Scenes hold instances
// of models, and models hold instances of other models; when a model file
// is loaded again, every loaded model that instantiates it (directly or
// through others) is waited for, then every scene is resolved against its
// models, which brings its instances in line.
//
// What callers may rely on:
// - Only finished reloads of models count; every other resource event is
//   dropped without a word.
// - Model files come from outside: a model that instantiates itself,
//   directly or through others, is not followed around the cycle ("Model
//   {} instantiates itself; the cycle is not followed.", a warning), and the
//   scenes are resolved all the same.
// - A model of the graph that failed to load ends its own branch; the
//   others are still waited for.

#include <unordered_set>
#include <vector>

#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-resource/event.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::engine {

// A model and, below it, every loaded model that instantiates it.
struct ResourceGraphVertex {
    resource::model::ModelResource model;
    std::vector<ResourceGraphVertex> dependents;

    // The vertex of `model` with its whole tree of dependents. The manager
    // must not be locked by the caller.
    static ResourceGraphVertex build(resource::model::ModelResource model,
                                     const kelvane_resource::ResourceManager& manager);

    // Waits, depth first, until every model of the tree has finished
    // loading; a failed one's dependents are not waited for.
    void resolve() const;
};

// The stage of a step: every model reload reported since the last step, in
// order, each waited for through its graph and followed by a resolve of
// every scene.
void propagate_model_reloads(kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent>& model_events,
                             const kelvane_resource::ResourceManager& manager, scene::SceneContainer& scenes);

}  // namespace kelvane_impl::engine
