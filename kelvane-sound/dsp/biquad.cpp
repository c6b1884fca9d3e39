#include "kelvane-sound/dsp/biquad.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::dsp {

namespace kv = kelvane_core::visitor;

kv::VisitResult Biquad::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(b0, "B0", visitor); !r) return r;
    if (auto r = kv::visit(b1, "B1", visitor); !r) return r;
    if (auto r = kv::visit(b2, "B2", visitor); !r) return r;
    if (auto r = kv::visit(a1, "A1", visitor); !r) return r;
    if (auto r = kv::visit(a2, "A2", visitor); !r) return r;
    if (auto r = kv::visit(prev1, "Prev1", visitor); !r) return r;
    return kv::visit(prev2, "Prev2", visitor);
}

std::string debug_text(const Biquad& b) {
    using common::debug_f32;
    return fmt::format("Biquad {{ b0: {}, b1: {}, b2: {}, a1: {}, a2: {}, prev1: {}, prev2: {} }}",
                       debug_f32(b.b0), debug_f32(b.b1), debug_f32(b.b2), debug_f32(b.a1), debug_f32(b.a2),
                       debug_f32(b.prev1), debug_f32(b.prev2));
}

}  // namespace kelvane_sound::dsp
