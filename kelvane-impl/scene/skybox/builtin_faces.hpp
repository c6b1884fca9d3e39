#pragma once
// The PNG files of the built-in sky box's six faces, compiled in from
// kelvane-impl/scene/skybox/*.png (written by tools/textures/make_skybox).

#include <cstdint>
#include <span>

namespace kelvane_impl::scene::skybox::builtin {

std::span<const std::uint8_t> front_png();
std::span<const std::uint8_t> back_png();
std::span<const std::uint8_t> left_png();
std::span<const std::uint8_t> right_png();
std::span<const std::uint8_t> top_png();
std::span<const std::uint8_t> bottom_png();

}  // namespace kelvane_impl::scene::skybox::builtin
