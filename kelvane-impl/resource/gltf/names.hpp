#pragma once
// Model instances find their nodes again by name, so an imported model's
// names must tell its nodes apart. Nodes of one name get suffixes: "+" and
// the number of same-named ancestors in a row above them ("Armature",
// "Armature+1", "Armature+2"); those still alike get "+" and the name of the
// nearest ancestor level at which theirs all differ ("Cube+Left",
// "Cube+Right"). Names no suffix can part stay, and each repeat is logged
// as an error naming the model.

#include <filesystem>

#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::resource::gltf {

// Renames the graph's nodes as above.
void make_names_unique(scene::graph::Graph& graph);

// Logs every node whose name an earlier node (in pool order) already has.
void report_duplicate_names(const scene::graph::Graph& graph, const std::filesystem::path& model);

}  // namespace kelvane_impl::resource::gltf
