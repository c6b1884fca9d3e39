#include "kelvane-impl/resource/gltf/names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using scene::node::NodeHandle;

struct NodeName {
    std::string name;
    NodeHandle handle;
};

NodeHandle parent_of(const scene::graph::Graph& graph, NodeHandle handle) {
    const scene::node::Node* node = graph.try_get(handle);
    return node == nullptr ? NodeHandle() : node->base().parent;
}

// "+" and the count of same-named ancestors directly above each entry.
void add_depth_suffixes(const scene::graph::Graph& graph, std::vector<NodeName>& entries) {
    const auto is_member = [&](NodeHandle handle) {
        return std::ranges::any_of(entries, [&](const NodeName& e) { return e.handle == handle; });
    };
    std::vector<std::size_t> depths;
    depths.reserve(entries.size());
    for (const NodeName& entry : entries) {
        std::size_t depth = 0;
        // Bounded by the graph: a chain of members cannot be longer than them.
        for (NodeHandle at = parent_of(graph, entry.handle);
             depth < entries.size() && graph.is_valid_handle(at) && is_member(at);
             at = parent_of(graph, at)) {
            ++depth;
        }
        depths.push_back(depth);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (depths[i] > 0) entries[i].name += fmt::format("+{}", depths[i]);
    }
}

// "+" and the name of the nearest ancestor level whose names all differ.
void add_ancestor_suffixes(const scene::graph::Graph& graph, std::vector<NodeName*> alike) {
    std::vector<NodeHandle> ancestors;
    for (const NodeName* entry : alike) ancestors.push_back(entry->handle);
    for (std::size_t level = 1; level <= graph.node_count(); ++level) {
        std::vector<std::string> names;
        for (NodeHandle& ancestor : ancestors) {
            ancestor = parent_of(graph, ancestor);
            const scene::node::Node* node = graph.try_get(ancestor);
            if (node == nullptr) return;  // someone ran out of ancestors: the names stay
            names.emplace_back(node->base().name().text());
        }
        const std::set<std::string> distinct(names.begin(), names.end());
        if (distinct.size() == names.size()) {
            for (std::size_t i = 0; i < alike.size(); ++i) alike[i]->name += "+" + names[i];
            return;
        }
    }
}

}  // namespace

void make_names_unique(scene::graph::Graph& graph) {
    std::map<std::string, std::vector<NodeHandle>> groups;
    for (auto [handle, node] : graph.pool().pairs())
        groups[std::string(node.base().name().text())].push_back(handle);
    for (const auto& [name, handles] : groups) {
        if (handles.size() < 2) continue;
        std::vector<NodeName> entries;
        for (NodeHandle handle : handles) entries.push_back(NodeName{name, handle});
        add_depth_suffixes(graph, entries);
        std::map<std::string, std::vector<NodeName*>> alike;
        std::vector<std::string> order;
        for (NodeName& entry : entries) {
            auto& list = alike[entry.name];
            if (list.empty()) order.push_back(entry.name);
            list.push_back(&entry);
        }
        for (const std::string& key : order) {
            if (alike[key].size() > 1) add_ancestor_suffixes(graph, alike[key]);
        }
        for (const NodeName& entry : entries) graph[entry.handle].base_mut().set_name(entry.name);
    }
}

void report_duplicate_names(const scene::graph::Graph& graph, const std::filesystem::path& model) {
    std::set<std::string> seen;
    for (auto [handle, node] : graph.pool().pairs()) {
        std::string name(node.base().name().text());
        if (seen.insert(name).second) continue;
        kelvane_core::log::Log::writeln(
            kelvane_core::log::MessageKind::Error,
            fmt::format(
                "A node with existing name {} was found during the load of {} resource! Do **NOT IGNORE** "
                "this message, please fix names in your model, otherwise engine won't be able to correctly "
                "restore data from your resource!",
                name, model.string()));
    }
}

}  // namespace kelvane_impl::resource::gltf
