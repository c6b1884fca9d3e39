#pragma once
// How the instances of a model (a prefab) are matched to the model's nodes
// when a scene is brought in line with it: by node name (models read from
// foreign formats, whose handles mean nothing) or by node handle (the
// engine's own scene files, which keep their handles).
//
// Saved as an enumeration: a region with "Id" (U32, 0 UseNames, 1
// UseHandles); another id fails with "Unknown ID for type `NodeMapping`: `{}`".

#include <cstdint>
#include <string_view>

#include "kelvane-core/reflect/declare.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_graph {

enum class NodeMapping : std::uint32_t {
    UseNames = 0,
    UseHandles = 1,
};

KELVANE_REFLECT_OPAQUE(NodeMapping, "kelvane_graph::NodeMapping", "kelvane-graph")

}  // namespace kelvane_graph

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_graph::NodeMapping> {
    static VisitResult visit(kelvane_graph::NodeMapping& value, std::string_view name, Visitor& visitor);
};

}  // namespace kelvane_core::visitor
