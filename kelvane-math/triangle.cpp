#include "kelvane-math/triangle.hpp"

namespace kelvane_math {

kelvane_core::visitor::VisitResult TriangleDefinition::visit(std::string_view region_name,
                                                             kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(indices[0], "A", visitor); !r) return r;
    if (auto r = kv::visit(indices[1], "B", visitor); !r) return r;
    return kv::visit(indices[2], "C", visitor);
}

}  // namespace kelvane_math
