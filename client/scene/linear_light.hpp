#pragma once
// Colours authored as sRGB bytes, turned into the linear light the scene's
// materials and lamps take: the 2.2 power curve every such colour goes
// through, and the ambient colour's three-fold strength on top of it.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace client::scene {

// One channel of a byte colour in linear light, 0 to 1.
inline float linear_light(std::uint8_t c) {
    return std::clamp(std::pow(static_cast<float>(c) / 255.0f, 2.2f), 0.0f, 1.0f);
}

// One channel of the ambient byte colour as the materials take it.
inline float ambient_light(std::uint8_t c) {
    return linear_light(c) * 3.0f;
}

}  // namespace client::scene
