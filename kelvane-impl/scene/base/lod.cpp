#include "kelvane-impl/scene/base/lod.hpp"

namespace kelvane_impl::scene::base {

namespace kv = kelvane_core::visitor;

VisitResult LevelOfDetail::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(begin, "Begin", visitor); !r) return r;
    if (auto r = kv::visit(end, "End", visitor); !r) return r;
    return kv::visit(objects, "Objects", visitor);
}

VisitResult LodGroup::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return kv::visit(levels, "Levels", visitor);
}

}  // namespace kelvane_impl::scene::base
