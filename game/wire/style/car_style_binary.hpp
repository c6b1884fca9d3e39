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

void write(Writer& w, const CarDecal& decal);
void write(Writer& w, const CarStyle& style);

// The bytes `write` appends.
std::size_t encoded_size(const CarStyle& style);

CarDecal read_car_decal(Reader& r);
CarStyle read_car_style(Reader& r);

}  // namespace game::wire::style
