#pragma once
// The built-in shaders and materials: eight shader definitions compiled into
// the program and seven materials on them, each built once on first use
// (from any thread; concurrent first uses wait for the one build) and kept
// until the process ends. Each is a resource with a fixed UUID, of kind
// External and state Ok from the start, registered under a readable id
// ("Default Shader", "Default Material", ...) so that a request for that id
// finds it without touching any file. Building never reads a file; a
// built-in text that does not read stops the program.

#include <string_view>

#include "kelvane-material/material.hpp"
#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_material {

namespace shader {

using BuiltInShader = kelvane_resource::BuiltInResource<Shader>;

const BuiltInShader& standard();                  // "Default Shader", "StandardShader"
const BuiltInShader& standard_2d();               // "2D Shader"
const BuiltInShader& standard_sprite();           // "Sprite Shader"
const BuiltInShader& standard_widget();           // "Widget Shader", the UI's
const BuiltInShader& standard_terrain();          // "Terrain Shader"
const BuiltInShader& standard_twosides();         // "Two Sides Shader"
const BuiltInShader& standard_particle_system();  // "Particle System Shader"
const BuiltInShader& standard_tile();             // "Tile Shader" (no material)

// Every built-in shader, in the order the engine registers them.
void register_built_in_shaders(kelvane_resource::BuiltInResourcesContainer& container);

}  // namespace shader

using BuiltInMaterial = kelvane_resource::BuiltInResource<Material>;

const BuiltInMaterial& standard();                  // "Default Material"
const BuiltInMaterial& standard_2d();               // "2D Material"
const BuiltInMaterial& standard_sprite();           // "Sprite Material"
const BuiltInMaterial& standard_widget();           // "Widget Material"
const BuiltInMaterial& standard_terrain();          // "Terrain Material"
const BuiltInMaterial& standard_twosides();         // "Two Sides Material"
const BuiltInMaterial& standard_particle_system();  // "Particle SystemMaterial"

// Every built-in material, in the order the engine registers them (after
// the other built-ins of the engine).
void register_built_in_materials(kelvane_resource::BuiltInResourcesContainer& container);

// The constructors of shader data (an empty definition) and material data
// (the standard shader, no bindings), for reading embedded resources.
void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors);

// The shader and material loaders, the two constructors and every built-in
// shader and material, for an engine that has nothing else to register
// between them.
void register_materials(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_material
