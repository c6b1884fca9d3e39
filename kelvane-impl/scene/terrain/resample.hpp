#pragma once
// Resampling of the terrain's one-channel images when a size changes: a
// separable Lanczos filter of support 3 (widened by the reduction when an
// axis shrinks), rows first to the new height, then columns to the new
// width, each output's weights normalised to 1.

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

namespace kelvane_impl::scene::terrain {

// An 8-bit image of old_size (at least old.x × old.y bytes, row by row) at
// new_size: zeros from an image of no texels, a copy at the same size, else
// the filter with each output rounded (halves away from zero) and clamped to
// 0..255. Fewer bytes than the old size asks are read as zeros.
std::vector<std::uint8_t> resize_u8(std::span<const std::uint8_t> bytes, glm::uvec2 old_size,
                                    glm::uvec2 new_size);

// A float image of values in [0, 1] at new_size, each output clamped to
// [0, 1]; the same cases as resize_u8.
std::vector<float> resize_unit_f32(std::span<const float> values, glm::uvec2 old_size, glm::uvec2 new_size);

}  // namespace kelvane_impl::scene::terrain
