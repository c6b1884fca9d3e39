// The graph's saved form and the checks a loaded tree passes before any walk
// trusts it: scene files come from disk, and a child that names no node, a
// parent and child that disagree or a loop of parents would stop or hang the
// first update, summary or copy.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/pool.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::graph {

namespace kv = kelvane_core::visitor;

namespace {

std::string damaged(const std::string& what) {
    return "The scene's graph is damaged: " + what;
}

// The first fault of the tree in slot order, or none. Linear in the number of
// nodes and links: each node's parent chain is followed only until it meets a
// node already known to lead to a top.
std::optional<std::string> find_damage(const NodePool& pool, NodeHandle root) {
    if (root.is_some() ? !pool.try_borrow(root).has_value() : pool.alive_count() != 0) {
        return damaged(fmt::format("the root {} is not in the graph.", root));
    }
    for (auto [handle, node] : pool.pairs()) {
        const base::Base& base = node.base();
        if (base.parent.is_some()) {
            auto parent = pool.try_borrow(base.parent);
            if (!parent) {
                return damaged(
                    fmt::format("node {} names parent {}, which is not in the graph.", handle, base.parent));
            }
            std::size_t listed = 0;
            for (NodeHandle sibling : (*parent)->base().children) listed += sibling == handle ? 1 : 0;
            if (listed != 1) {
                return damaged(fmt::format("node {} names parent {}, which lists it {} times.", handle,
                                           base.parent, listed));
            }
        }
        for (NodeHandle child : base.children) {
            auto found = pool.try_borrow(child);
            if (!found) {
                return damaged(
                    fmt::format("node {} names child {}, which is not in the graph.", handle, child));
            }
            if ((*found)->base().parent != handle) {
                return damaged(fmt::format("node {} names child {}, whose parent is {}.", handle, child,
                                           (*found)->base().parent));
            }
        }
    }
    // Parents and children agree now, so a loop can only be a loop of parents.
    enum : std::uint8_t { Unknown, OnPath, Settled };
    std::vector<std::uint8_t> state(pool.records().size(), Unknown);
    std::vector<NodeHandle> path;
    for (auto [handle, node] : pool.pairs()) {
        path.clear();
        for (NodeHandle at = handle; at.is_some() && state[at.index] != Settled;) {
            if (state[at.index] == OnPath) return damaged(fmt::format("node {} is its own ancestor.", at));
            state[at.index] = OnPath;
            path.push_back(at);
            at = pool.borrow(at).base().parent;
        }
        for (NodeHandle at : path) state[at.index] = Settled;
    }
    return std::nullopt;
}

}  // namespace

kv::VisitResult Graph::visit(std::string_view name, kv::Visitor& visitor) {
    if (visitor.is_reading() && pool_.record_count() != 0) common::panic("Graph pool must be empty on load!");
    if (visitor.is_reading()) may_hold_scripts();
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(root_, "Root", visitor); !r) return r;
    if (auto r = kv::visit(pool_, "Pool", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (auto damage = find_damage(pool_, root_)) {
            pool_ = NodePool();
            root_ = NodeHandle::NONE;
            return kv::fail(kv::VisitError::user(std::move(*damage)));
        }
    }
    if (auto r = sound_context.visit("SoundContext", visitor); !r) return r;
    if (auto r = physics.visit("PhysicsWorld", visitor); !r) return r;
    if (auto r = physics2d.visit("PhysicsWorld2D", visitor); !r) return r;
    if (auto r = utils::lightmap::visit_optional_lightmap(lightmap, visitor); !r) return r;
    if (auto r = user_data.visit("UserData", visitor); !r) {
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error,
                                        fmt::format("Failed to visit user data of the scene: {}", r.error()));
    }
    if (visitor.is_reading()) {
        instance_id_map_.clear();
        // Loaded nodes join this graph as added ones do: they learn their
        // handle and channels (queueing their hierarchy messages, so the
        // first update computes global state) and enter the id map.
        for (auto [handle, node] : pool_.pairs()) {
            base::Base& base = node.base_mut();
            base.on_connected_to_graph(handle, message_sender_, script_message_sender_);
            instance_id_map_.insert_or_assign(base.instance_id, handle);
        }
    }
    return {};
}

}  // namespace kelvane_impl::scene::graph
