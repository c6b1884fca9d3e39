#pragma once
// What each observer (camera) of a scene learnt from GPU occlusion queries:
// per grid cell of where it stood, which nodes had any sample pass. A caller
// (the light passes) draws a node's proxy between `begin_query` and
// `end_query`; the answers are polled without waiting by the update that
// ends each scene frame, and cells the observer has left far behind are
// forgotten.
//
//   VisibilityCache cache;
//   ObserverVisibilityCache& camera = cache.add_observer(scene, camera_node, camera_position);
//   if (!camera.visibility_info(position, light) ||
//       camera.visibility_info(position, light) == Visibility::Invisible) {
//       camera.begin_query(server, position, light);   // then draw the light's proxy
//       camera.end_query();
//   }
//   ... after every observer of the scene was drawn:
//   cache.update(scene, graph);
//
// What callers may rely on:
// - A node reads none before its first query from a cell, `Undecided` from
//   then until an update finds the GPU's answer, then `Visible` or
//   `Invisible`. `Invisible` turns `Visible` when a later query passes;
//   `Visible` is final for its cell.
// - Cells are 1 / granularity wide, centred on multiples of it; any
//   position (not-a-number or beyond the 32-bit range once scaled) gives a
//   cell without failing.
// - An update drops the cells at the discard distance or farther from the
//   observer (not-a-number distances too), and the whole entry of an
//   observer whose node is no longer alive in the scene's graph.
// - Entries are kept per scene: updating one scene never touches another's.
// - `end_query` without a pending query stops the program with
//   "begin_query/end_query calls mismatch!".

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/grid_cell.hpp"
#include "kelvane-impl/scene/node/node_reflect.hpp"

namespace kelvane_impl::scene {
class Scene;
namespace graph {
class Graph;
}  // namespace graph
}  // namespace kelvane_impl::scene

namespace kelvane_impl::renderer {

using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;
using SceneHandle = kelvane_core::pool::Handle<scene::Scene>;

enum class Visibility : std::uint8_t { Undecided = 0, Invisible = 1, Visible = 2 };

struct PendingQuery {
    kelvane_graphics::GpuQuery query;
    NodeHandle node;
    glm::vec3 observer_position{0.0f};  // where the observer stood when it was begun
};

class ObserverVisibilityCache {
public:
    ObserverVisibilityCache(glm::uvec3 granularity, float distance_discard_threshold,
                            glm::vec3 observer_position)
        : granularity(granularity),
          distance_discard_threshold(distance_discard_threshold),
          observer_position(observer_position) {}

    // What the cell of `position` knows of the node; never changes anything.
    std::optional<Visibility> visibility_info(glm::vec3 position, NodeHandle node) const;
    // Starts an any-samples-passed query for the node from `position`; the
    // node reads `Undecided` there unless it already has a value. A query
    // that cannot be made is returned and nothing changes.
    kelvane_graphics::GpuResult<void> begin_query(kelvane_graphics::GraphicsServer& server,
                                                  glm::vec3 position, NodeHandle node);
    // Ends the query begun last.
    void end_query();
    // Takes the answers the GPU has by now (the others stay pending, in
    // order) and drops the cells too far from `position`, which becomes the
    // observer's.
    void update(glm::vec3 position);

    GridCell cell_of(glm::vec3 position) const { return grid_cell(position, granularity); }

    std::vector<PendingQuery> pending_queries;
    kelvane_core::hash::HashMap<GridCell, kelvane_core::hash::HashMap<NodeHandle, Visibility>> cells;
    glm::uvec3 granularity;            // cells per world unit
    float distance_discard_threshold;  // world units
    glm::vec3 observer_position;
};

struct ObserverData {
    ObserverVisibilityCache cache;
};

class VisibilityCache {
public:
    // Cells of half a unit, forgotten at 100 units.
    static constexpr std::uint32_t default_cells_per_unit = 2;
    static constexpr float default_distance_discard_threshold = 100.0f;

    // The observer's entry in the scene, made with the defaults at the
    // observer's position when it has none.
    ObserverVisibilityCache& add_observer(SceneHandle scene, NodeHandle observer, glm::vec3 position);
    ObserverVisibilityCache* get(SceneHandle scene, NodeHandle observer);
    // Runs at the end of the scene's frame: drops the entries of observers
    // that are not alive in `graph`, and updates the others at their nodes'
    // global positions.
    void update(SceneHandle scene, const scene::graph::Graph& graph);
    // Drops every entry of the scene.
    void forget(SceneHandle scene);
    // Observers with an entry in the scene.
    std::size_t observer_count(SceneHandle scene) const;

private:
    kelvane_core::hash::HashMap<SceneHandle, kelvane_core::hash::HashMap<NodeHandle, ObserverData>> scenes_;
};

}  // namespace kelvane_impl::renderer
