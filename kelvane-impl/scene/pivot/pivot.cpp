#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace kelvane_impl::scene::pivot {

node::GraphNodeConstructor Pivot::constructor() {
    return node::GraphNodeConstructor::of<Pivot>("kelvane-impl").with_variant("Pivot", [] {
        return PivotBuilder(base::BaseBuilder().with_name("Pivot")).build_node();
    });
}

std::string debug_text(const Pivot& pivot) {
    return "Pivot { base: " + base::debug_text(pivot.base) + " }";
}

}  // namespace kelvane_impl::scene::pivot
