#include "kelvane-impl/renderer/visibility.hpp"

#include <cmath>

#include "common/panic.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

std::optional<Visibility> ObserverVisibilityCache::visibility_info(glm::vec3 position,
                                                                   NodeHandle node) const {
    const auto cell = cells.find(cell_of(position));
    if (cell == cells.end()) return std::nullopt;
    const auto found = cell->second.find(node);
    if (found == cell->second.end()) return std::nullopt;
    return found->second;
}

kg::GpuResult<void> ObserverVisibilityCache::begin_query(kg::GraphicsServer& server, glm::vec3 position,
                                                         NodeHandle node) {
    auto query = server.create_query();
    if (!query) return std::unexpected(std::move(query.error()));
    (*query)->begin(kg::QueryKind::AnySamplesPassed);
    pending_queries.push_back({std::move(*query), node, position});
    // try_emplace keeps an answer the node already has.
    cells[cell_of(position)].try_emplace(node, Visibility::Undecided);
    return {};
}

void ObserverVisibilityCache::end_query() {
    if (pending_queries.empty()) common::panic("begin_query/end_query calls mismatch!");
    pending_queries.back().query->end();
}

void ObserverVisibilityCache::update(glm::vec3 position) {
    observer_position = position;
    std::vector<PendingQuery> still_pending;
    for (PendingQuery& pending : pending_queries) {
        const auto result = pending.query->try_get_result();
        if (!result) {
            still_pending.push_back(std::move(pending));
            continue;
        }
        bool passed = false;
        if (const auto* any = std::get_if<kg::query_result::AnySamplesPassed>(&*result)) passed = any->any;
        if (const auto* count = std::get_if<kg::query_result::SamplesPassed>(&*result))
            passed = count->count > 0;
        const auto cell = cells.find(cell_of(pending.observer_position));
        if (cell == cells.end()) continue;
        const auto entry = cell->second.find(pending.node);
        if (entry == cell->second.end()) continue;
        // Once seen from a cell, a node stays seen there.
        if (passed) entry->second = Visibility::Visible;
        if (!passed && entry->second == Visibility::Undecided) entry->second = Visibility::Invisible;
    }
    pending_queries = std::move(still_pending);

    for (auto cell = cells.begin(); cell != cells.end();) {
        const glm::vec3 centre(static_cast<float>(cell->first.x) / static_cast<float>(granularity.x),
                               static_cast<float>(cell->first.y) / static_cast<float>(granularity.y),
                               static_cast<float>(cell->first.z) / static_cast<float>(granularity.z));
        const glm::vec3 d = centre - observer_position;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Written so that a not-a-number distance goes too.
        if (!(distance < distance_discard_threshold)) {
            cell = cells.erase(cell);
        } else {
            ++cell;
        }
    }
}

ObserverVisibilityCache& VisibilityCache::add_observer(SceneHandle scene, NodeHandle observer,
                                                       glm::vec3 position) {
    auto& observers = scenes_[scene];
    auto found = observers.find(observer);
    if (found == observers.end()) {
        found =
            observers
                .emplace(observer,
                         ObserverData{ObserverVisibilityCache(glm::uvec3(default_cells_per_unit),
                                                              default_distance_discard_threshold, position)})
                .first;
    }
    return found->second.cache;
}

ObserverVisibilityCache* VisibilityCache::get(SceneHandle scene, NodeHandle observer) {
    const auto observers = scenes_.find(scene);
    if (observers == scenes_.end()) return nullptr;
    const auto found = observers->second.find(observer);
    return found == observers->second.end() ? nullptr : &found->second.cache;
}

void VisibilityCache::update(SceneHandle scene, const scene::graph::Graph& graph) {
    const auto observers = scenes_.find(scene);
    if (observers == scenes_.end()) return;
    auto& entries = observers->second;
    for (auto entry = entries.begin(); entry != entries.end();) {
        const scene::node::Node* node = graph.try_get(entry->first);
        if (node == nullptr) {
            entry = entries.erase(entry);
            continue;
        }
        entry->second.cache.update(glm::vec3(node->base().global_transform[3]));
        ++entry;
    }
}

void VisibilityCache::forget(SceneHandle scene) {
    scenes_.erase(scene);
}

std::size_t VisibilityCache::observer_count(SceneHandle scene) const {
    const auto observers = scenes_.find(scene);
    return observers == scenes_.end() ? 0 : observers->second.size();
}

}  // namespace kelvane_impl::renderer
