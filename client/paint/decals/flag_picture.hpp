#pragma once
// The driver's flag as a decal picture: the 256 × 192 flag of a country
// code cut from the large flag atlas, or blank for a code no country has
// (exactly, case and all: "de" is no code).

#include <string_view>

#include "client/paint/decals/picture.hpp"

namespace client::paint::decals {

Picture flag_picture(std::string_view code);

}  // namespace client::paint::decals
