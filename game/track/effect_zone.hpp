#pragma once
// Effect pads: a box that gives the car an effect while it drives through,
// and how long the effect lasts as the pad's node says.

#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/effects/effect_span.hpp"
#include "game/track/obb.hpp"

namespace game::track {

struct EffectZone {
    sim::EffectSpan span;
    Obb box;
    sim::EffectKind kind;

    friend bool operator==(const EffectZone&, const EffectZone&) = default;
};

// The span of a pad named `name` of the given kind, from the node's extras
// (JSON text, absent when the node has none). Extras that are missing, not
// JSON or not an object leave the span not given; a wrong value is a problem
// sentence that starts with the quoted node name.
common::Result<sim::EffectSpan> effect_span(std::string_view name, sim::EffectKind kind,
                                            std::optional<std::string_view> extras);

}  // namespace game::track
