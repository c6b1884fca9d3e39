#include "kelvane-impl/scene/base/property.hpp"

namespace kelvane_impl::scene::base {

namespace kv = kelvane_core::visitor;

VisitResult PropertyValue::visit(std::string_view name, Visitor& visitor) {
    return kv::visit_variant(static_cast<variant&>(*this), "PropertyValue", name, visitor);
}

VisitResult Property::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return value.visit("Value", visitor);
}

}  // namespace kelvane_impl::scene::base
