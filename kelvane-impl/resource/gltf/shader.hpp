#pragma once
// The two shaders every imported glTF material draws with: the glTF shader
// (metalness and roughness in one texture, factors for both) and the foliage
// shader, the same with the wind's sway on the vertices and both faces lit.
// Each is built once, on first use from any thread, from its definition text
// compiled into the program, and lives until the process ends; every user
// shares the one resource. They are registered under "GltfShader" and
// "GltfFoliageShader".

#include <string_view>

#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::resource::gltf {

const kelvane_material::shader::BuiltInShader& gltf_shader();          // "GLTFShader"
const kelvane_material::shader::BuiltInShader& gltf_foliage_shader();  // "GLTFFoliageShader"

// The definition texts (gltf_standard.shader, foliage.shader).
namespace shader_texts {
std::string_view gltf_standard();
std::string_view foliage();
}  // namespace shader_texts

}  // namespace kelvane_impl::resource::gltf
