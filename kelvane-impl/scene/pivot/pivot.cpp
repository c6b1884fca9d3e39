#include "kelvane-impl/scene/pivot/pivot.hpp"

#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::pivot {

node::GraphNodeConstructor Pivot::constructor() {
    return node::GraphNodeConstructor::of<Pivot>("kelvane-impl").with_variant("Pivot", [] {
        return PivotBuilder(base::BaseBuilder().with_name("Pivot")).build_node();
    });
}

node::NodeHandle PivotBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

std::string debug_text(const Pivot& pivot) {
    return "Pivot { base: " + base::debug_text(pivot.base) + " }";
}

}  // namespace kelvane_impl::scene::pivot

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::pivot::Pivot>;
