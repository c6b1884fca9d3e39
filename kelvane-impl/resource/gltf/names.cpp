#include "kelvane-impl/resource/gltf/names.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

using scene::node::NodeHandle;

struct NodeName {
    std::string name;
    NodeHandle handle;
};

// Every live node's parent and current name, noted in the one walk over the
// pool the pass makes: the pass climbs through parents and compares their
// names far more often than it reads the nodes themselves, and a table of
// handles and texts stays in the cache where a large graph's nodes do not
// (their names share the interned texts: a level of alike nodes reads one).
// Nodes are renamed during the pass but never added, removed or moved; each
// rename is noted here too.
class NodeTable {
public:
    void note(NodeHandle handle, NodeHandle parent, std::string_view name) {
        if (handle.index >= slots_.size()) slots_.resize(std::size_t{handle.index} + 1);
        slots_[handle.index] = Slot{parent, name, handle.generation, true};
    }

    // The node's name is now `name`, a text that lives as long as the pass.
    void rename(NodeHandle handle, std::string_view name) {
        if (is_live(handle)) slots_[handle.index].name = name;
    }

    bool is_live(NodeHandle handle) const {
        return handle.index < slots_.size() && slots_[handle.index].live &&
               slots_[handle.index].generation == handle.generation;
    }

    // One past the largest pool index of a live node.
    std::size_t slot_count() const { return slots_.size(); }

    // The node's parent; none for a node that is not live.
    NodeHandle parent_of(NodeHandle handle) const {
        return is_live(handle) ? slots_[handle.index].parent : NodeHandle();
    }

    // The live node's name.
    std::string_view name_of(NodeHandle handle) const { return slots_[handle.index].name; }

private:
    struct Slot {
        NodeHandle parent;
        std::string_view name;
        std::uint32_t generation = 0;
        bool live = false;
    };
    std::vector<Slot> slots_;
};

std::uint64_t handle_key(NodeHandle handle) {
    return (std::uint64_t{handle.index} << 32) | handle.generation;
}

// "+" and the count of same-named ancestors directly above each entry. Each
// entry's count is its parent's plus one when the parent is an entry too:
// every entry is climbed past once, however deep the chains.
// `position` is a table by pool index, every slot `unknown`, as long as the
// pool; it is handed back so. It holds each entry's place in the list while
// the group is counted: a flat table stays in the cache where a hash map of
// a large group does not.
constexpr std::size_t unknown = static_cast<std::size_t>(-1);

void add_depth_suffixes(const NodeTable& parents, std::vector<NodeName>& entries,
                        std::vector<std::size_t>& position) {
    for (std::size_t i = 0; i < entries.size(); ++i) position[entries[i].handle.index] = i;
    const auto entry_of = [&](NodeHandle handle) {
        if (!parents.is_live(handle) || handle.index >= position.size()) return unknown;
        const std::size_t i = position[handle.index];
        return i != unknown && entries[i].handle == handle ? i : unknown;
    };
    std::vector<std::size_t> depths(entries.size(), unknown);
    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (depths[i] != unknown) continue;
        // Up through entries whose count is not known yet; bounded by the
        // entries, as a chain of them cannot be longer.
        chain.assign(1, i);
        std::size_t base = 0;
        while (chain.size() <= entries.size()) {
            const std::size_t above = entry_of(parents.parent_of(entries[chain.back()].handle));
            if (above == unknown) break;
            if (depths[above] != unknown) {
                base = depths[above] + 1;
                break;
            }
            chain.push_back(above);
        }
        for (std::size_t k = chain.size(); k-- > 0;) {
            depths[chain[k]] = std::min(base, entries.size());
            ++base;
        }
    }
    for (const NodeName& entry : entries) position[entry.handle.index] = unknown;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (depths[i] == 0) continue;
        std::array<char, 24> digits;
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), depths[i]);
        entries[i].name += '+';
        entries[i].name.append(digits.data(), written.ptr);
    }
}

struct HandleListHash {
    std::size_t operator()(const std::vector<NodeHandle>& handles) const {
        std::uint64_t h = 1469598103934665603ull;
        for (const NodeHandle handle : handles) h = (h ^ handle_key(handle)) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

// The nearest ancestor level above a list of nodes at which the names all
// differ, as the ancestors there; none when a node runs out of ancestors
// first. Lists met on the way are remembered: alike nodes of one name are
// often the children of alike nodes of that name, and their search is the
// one above them shifted by a level. The names must not change while it is
// in use.
class AncestorLevels {
public:
    // `most_levels` bounds the climb (the graph's node count, counted once by
    // the caller: counting walks the whole pool).
    AncestorLevels(const NodeTable& nodes, std::size_t most_levels)
        : nodes_(nodes), most_levels_(most_levels) {}

    const std::vector<NodeHandle>* distinct_above(std::vector<NodeHandle> nodes) {
        std::vector<std::vector<NodeHandle>> climbed;
        std::optional<std::size_t> answer = none;
        for (std::size_t level = 1; level <= most_levels_; ++level) {
            if (const auto known = memo_.find(nodes); known != memo_.end()) {
                answer = known->second;
                break;
            }
            climbed.push_back(nodes);
            std::vector<NodeHandle> above;
            above.reserve(nodes.size());
            names_.clear();
            bool ended = false;
            for (const NodeHandle node : nodes) {
                const NodeHandle parent = nodes_.parent_of(node);
                if (!nodes_.is_live(parent)) {
                    ended = true;
                    break;
                }
                above.push_back(parent);
                names_.push_back(name_of(parent));
            }
            if (ended) break;  // someone ran out of ancestors: the names stay
            if (all_names_differ()) {
                answers_.push_back(std::move(above));
                answer = answers_.size() - 1;
                break;
            }
            // Two of them under one ancestor share every level above it:
            // no level there can part them, so the climb ends here (siblings
            // of one name under a deep chain would otherwise climb it all).
            if (shares_an_ancestor(above)) break;
            nodes = std::move(above);
        }
        for (auto& list : climbed) memo_.emplace(std::move(list), answer);
        return answer && *answer != no_answer ? &answers_[*answer] : nullptr;
    }

    std::string_view name_of(NodeHandle handle) const { return nodes_.name_of(handle); }

private:
    static constexpr std::size_t no_answer = static_cast<std::size_t>(-1);
    static constexpr std::optional<std::size_t> none = no_answer;

    // Whether the names gathered in `names_` are pairwise different.
    bool all_names_differ() {
        std::ranges::sort(names_);
        return std::ranges::adjacent_find(names_) == names_.end();
    }

    // Whether a node comes twice in `level`.
    bool shares_an_ancestor(const std::vector<NodeHandle>& level) {
        keys_.clear();
        for (const NodeHandle node : level) keys_.push_back(handle_key(node));
        std::ranges::sort(keys_);
        return std::ranges::adjacent_find(keys_) != keys_.end();
    }

    const NodeTable& nodes_;
    std::size_t most_levels_;
    std::vector<std::uint64_t> keys_;      // one level's handles, reused
    std::vector<std::string_view> names_;  // one level's names, reused
    std::unordered_map<std::vector<NodeHandle>, std::optional<std::size_t>, HandleListHash> memo_;
    std::deque<std::vector<NodeHandle>> answers_;
};

// "+" and the name of the nearest ancestor level whose names all differ.
void add_ancestor_suffixes(AncestorLevels& levels, std::vector<NodeName*> alike) {
    std::vector<NodeHandle> nodes;
    nodes.reserve(alike.size());
    for (const NodeName* entry : alike) nodes.push_back(entry->handle);
    const std::vector<NodeHandle>* ancestors = levels.distinct_above(std::move(nodes));
    if (ancestors == nullptr) return;
    for (std::size_t i = 0; i < alike.size(); ++i) {
        alike[i]->name += '+';
        alike[i]->name += levels.name_of((*ancestors)[i]);
    }
}

}  // namespace

void make_names_unique(scene::graph::Graph& graph) {
    // One walk over the pool reads the names, the parents and the count: a
    // large graph's nodes are far apart, and each walk fetches them all.
    std::map<std::string, std::vector<NodeHandle>, std::less<>> groups;
    NodeTable nodes;
    std::size_t node_count = 0;
    for (auto [handle, node] : graph.pool().pairs()) {
        const std::string_view name = node.base().name().text();
        auto group = groups.find(name);
        if (group == groups.end()) group = groups.emplace(std::string(name), std::vector<NodeHandle>()).first;
        group->second.push_back(handle);
        nodes.note(handle, node.base().parent, name);
        ++node_count;
    }
    std::vector<std::size_t> position(nodes.slot_count(), unknown);
    for (const auto& [name, handles] : groups) {
        if (handles.size() < 2) continue;
        std::vector<NodeName> entries;
        entries.reserve(handles.size());
        for (NodeHandle handle : handles) entries.push_back(NodeName{name, handle});
        add_depth_suffixes(nodes, entries, position);
        std::unordered_map<std::string, std::vector<NodeName*>> alike;
        alike.reserve(entries.size());
        std::vector<std::string> order;
        for (NodeName& entry : entries) {
            auto& list = alike[entry.name];
            if (list.empty()) order.push_back(entry.name);
            list.push_back(&entry);
        }
        // Names change only once the whole group is done: what is learnt
        // about the levels above holds for the group's own searches alone.
        AncestorLevels levels(nodes, node_count);
        for (const std::string& key : order) {
            if (alike[key].size() > 1) add_ancestor_suffixes(levels, alike[key]);
        }
        // A name no suffix could part is left as it is: interning it again
        // would only look it up in the process-wide table. The node table
        // then reads the interned text, which outlives the pass.
        for (const NodeName& entry : entries) {
            if (entry.name == name) continue;
            auto& base = graph[entry.handle].base_mut();
            base.set_name(entry.name);
            nodes.rename(entry.handle, base.name().text());
        }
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
