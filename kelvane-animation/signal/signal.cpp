#include "kelvane-animation/signal/signal.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_animation::signal {

namespace kv = kelvane_core::visitor;

VisitResult AnimationSignal::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    if (auto r = kv::visit(time, "Time", visitor); !r) return r;
    return kv::visit(enabled, "Enabled", visitor);
}

std::string debug_text(const AnimationSignal& signal) {
    return fmt::format("AnimationSignal {{ id: {}, name: {}, time: {}, enabled: {} }}", signal.id.to_string(),
                       common::debug_quoted(signal.name), signal.time, signal.enabled);
}

}  // namespace kelvane_animation::signal
