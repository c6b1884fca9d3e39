#pragma once
// What a ski raises on each ground, by the ground's kind alone: sparks off
// the hard grounds, dirt sparks off dirt, shavings off wood and plastic,
// spray off ice, nothing elsewhere. The wheel effects draw it and the car
// sound grinds by it, so the one table serves both.

#include <cstdint>

#include "game/track/surface_kind.hpp"

namespace client::audio {

enum class SkiClass : std::uint8_t { Sparks, DirtSparks, Shavings, IceSpray, None };

SkiClass ski_class(game::track::SurfaceKind kind);

}  // namespace client::audio
