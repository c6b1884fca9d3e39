#pragma once
// The binary form of a car's look inside messages: the 56 fields in order,
// each decal its 15 fields in order, by the record encoding. Reading takes
// any numbers and names as they come; only the checks judge them.

#include <cstddef>

#include "game/wire/record.hpp"
#include "game/wire/style/car_decal.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::wire::style {

// Bytes of the smallest decal: both colours none.
inline constexpr std::size_t MIN_DECAL_BYTES = 21;

void encode(Writer& w, const CarDecal& decal);
void encode(Writer& w, const CarStyle& style);

void decode(Reader& r, CarDecal& decal);
void decode(Reader& r, CarStyle& style);

}  // namespace game::wire::style
