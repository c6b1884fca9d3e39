#pragma once
// The texts of the built-in shader definitions, compiled into the program
// from the .shader files beside this header.

#include <string_view>

namespace kelvane_material::shader::standard_texts {

std::string_view standard();
std::string_view standard_2d();
std::string_view standard_sprite();
std::string_view widget();
std::string_view terrain();
std::string_view standard_two_sides();
std::string_view standard_particle_system();
std::string_view tile();

}  // namespace kelvane_material::shader::standard_texts
