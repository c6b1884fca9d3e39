#include "kelvane-graph/mapping.hpp"

#include <fmt/format.h>

namespace kelvane_core::visitor {

VisitResult Visit<kelvane_graph::NodeMapping>::visit(kelvane_graph::NodeMapping& value, std::string_view name,
                                                     Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(value);
    if (auto r = visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id > static_cast<std::uint32_t>(kelvane_graph::NodeMapping::UseHandles)) {
        return fail(VisitError::user(fmt::format("Unknown ID for type `NodeMapping`: `{}`", id)));
    }
    value = static_cast<kelvane_graph::NodeMapping>(id);
    return {};
}

}  // namespace kelvane_core::visitor
