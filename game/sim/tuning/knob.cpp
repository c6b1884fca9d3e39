#include "game/sim/tuning/knob.hpp"

#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::tuning {

KnobTableBuilder::KnobTableBuilder(car::CarParams stock) : stock_(std::move(stock)) {}

void KnobTableBuilder::add(Knob knob) {
    if (!(knob.max > knob.min)) {
        common::panic(fmt::format("knob {} has an empty range {}..{}", knob.name, knob.min.display(),
                                  knob.max.display()));
    }
    if (knob.log && !(knob.min > Fixed(0.0))) {
        common::panic(fmt::format("knob {} is logarithmic with a non-positive minimum {}", knob.name,
                                  knob.min.display()));
    }
    knob.stock = knob.get(stock_);
    const Fixed slack(1e-9);
    if (!(knob.min - slack <= knob.stock && knob.stock <= knob.max + slack)) {
        common::panic(fmt::format("knob {} has its stock value {} outside {}..{}", knob.name,
                                  knob.stock.display(), knob.min.display(), knob.max.display()));
    }
    if (!names_.insert(knob.name).second) common::panic(fmt::format("knob {} is listed twice", knob.name));
    knobs_.push_back(std::move(knob));
}

std::vector<Knob> KnobTableBuilder::finish() && {
    return std::move(knobs_);
}

}  // namespace game::sim::tuning
