#pragma once
// The window's own icon: the 64 × 64 picture built into the program
// (data/ui/window_icon.png), decoded once for the window's attributes.
//
//   attributes.icon = start::window_icon();

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "kelvane-graphics-gl/server.hpp"

namespace client::app::start {

// The icon a picture's bytes make, its format told by its content and its
// pixels brought to RGBA8; else the sentence the start stops with:
// "data/ui/window_icon.png does not decode: {}" or "data/ui/window_icon.png
// is no window icon: {}".
std::expected<kelvane_graphics_gl::WindowIcon, std::string> window_icon_from(
    std::span<const std::uint8_t> bytes);

// The built-in icon; a picture that is no icon ends the process.
kelvane_graphics_gl::WindowIcon window_icon();

}  // namespace client::app::start
