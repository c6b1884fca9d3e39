#pragma once
// A second-order filter section: coefficients normalised so that a0 = 1 and
// the two state values of its transposed direct form. Sources keep one per
// channel for their low-pass; the filter effects keep a pair.

#include <string>
#include <string_view>

#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_sound::dsp {

struct Biquad {
    float b0 = 1;
    float b1 = 0;
    float b2 = 0;
    float a1 = 0;
    float a2 = 0;
    float prev1 = 0;
    float prev2 = 0;

    // The filter that passes everything unchanged.
    static Biquad pass_through() { return {}; }

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);
    friend bool operator==(const Biquad&, const Biquad&) = default;
};

std::string debug_text(const Biquad& biquad);

}  // namespace kelvane_sound::dsp
