#pragma once
// The engine's shared GLSL library, compiled in front of every shader stage;
// shader programs call its functions by name. Built from shared.glsl.

#include <string_view>

namespace kelvane_graphics_gl::shader {

std::string_view shared_glsl();

}  // namespace kelvane_graphics_gl::shader
