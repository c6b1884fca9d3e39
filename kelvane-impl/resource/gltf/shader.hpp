#pragma once
// The two shaders every imported glTF material draws with: the glTF shader
// (metalness and roughness in one texture, factors for both) and the foliage
// shader, the same with the wind's sway on the vertices and both faces lit.
// Each is built once, on first use from any thread, from its definition text
// compiled into the program, and lives until the process ends; every user
// shares the one resource. They are registered under "GltfShader" and
// "GltfFoliageShader".
//
// glTF draws a double-sided material with no face culled and lights a
// face seen from behind with its normal reversed: that is the glTF shader's
// text with its culling passes culling none and its `DOUBLE_SIDED` switch on.

#include <string_view>

#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::resource::gltf {

const kelvane_material::shader::BuiltInShader& gltf_shader();          // "GLTFShader"
const kelvane_material::shader::BuiltInShader& gltf_foliage_shader();  // "GLTFFoliageShader"
// The glTF shader for double-sided materials: no face culled, a face seen
// from behind lit with its normal reversed; registered under
// "GltfDoubleSidedShader".
const kelvane_material::shader::BuiltInShader& gltf_double_sided_shader();  // "GLTFDoubleSidedShader"

// The definition name of the double-sided glTF shader.
inline constexpr std::string_view double_sided_shader_name = "GLTFDoubleSidedShader";

// The definition texts (gltf_standard.shader, foliage.shader).
namespace shader_texts {
std::string_view gltf_standard();
std::string_view foliage();
}  // namespace shader_texts

}  // namespace kelvane_impl::resource::gltf
