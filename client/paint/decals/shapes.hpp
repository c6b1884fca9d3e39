#pragma once
// The geometry decal pictures are made from: the signed distance to each
// decal shape's outline in its square from −1 to 1 (y up, negative inside),
// the one-dimensional squared-distance transform that frames build their
// distance fields from, and bilinear sampling of a picture. Pure functions
// in single precision, called from painter and bake threads at once.

#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "client/paint/decals/picture.hpp"

namespace client::paint::decals {

// Any name without an outline ("name", "flag", "number", "logo", or one no
// shape has) stops the program with "the decal shape '<name>' has no outline".
float shape_distance(std::string_view shape, glm::vec2 p);

// The signed distance to the closed polygon (at least two points), inside by
// the even-odd rule.
float polygon(std::span<const glm::vec2> points, glm::vec2 p);

namespace distance_to {
// Squared distance to the nearest seed: samples below 1e12 are seeds with
// their own value; with none every output stays 1e12.
std::vector<float> line(std::span<const float> values);
}  // namespace distance_to

// The far value of `distance_to::line`.
inline constexpr float FAR_DISTANCE = 1e12f;

// Bilinear sample at (u, v) in picture space (u −1 left to 1 right, v −1
// bottom to 1 top) of a width × height picture through `texel(x, y)`; texels
// outside the picture read as zero.
template <class Reader>
auto bilinear(std::uint32_t width, std::uint32_t height, glm::vec2 uv, Reader texel) {
    const float x = (uv.x * 0.5f + 0.5f) * float(width) - 0.5f;
    const float y = (uv.y * -0.5f + 0.5f) * float(height) - 0.5f;
    const float x0 = std::floor(x), y0 = std::floor(y);
    const float fx = x - x0, fy = y - y0;
    using T = decltype(texel(std::uint32_t(0), std::uint32_t(0)));
    auto read = [&](float tx, float ty) -> T {
        if (tx < 0.0f || ty < 0.0f || tx >= float(width) || ty >= float(height)) return T{};
        return texel(std::uint32_t(tx), std::uint32_t(ty));
    };
    const T a = read(x0, y0), b = read(x0 + 1.0f, y0), c = read(x0, y0 + 1.0f),
            d = read(x0 + 1.0f, y0 + 1.0f);
    return (1.0f - fy) * ((1.0f - fx) * a + fx * b) + fy * ((1.0f - fx) * c + fx * d);
}

namespace sample {
// The texel's alpha in 0..1.
float alpha(const Pixels& picture, std::uint32_t x, std::uint32_t y);
// Channel k (0 red, 1 green, 2 blue) premultiplied, and the alpha, each in 0..1.
glm::vec2 channel(const Pixels& picture, std::uint32_t k, std::uint32_t x, std::uint32_t y);
}  // namespace sample

}  // namespace client::paint::decals
