#pragma once
// The RON text of a shader definition: what the engine's built-in shaders,
// the game's data/shaders/*.ron files and saved shader resources hold.
//
//   ShaderDefinition(
//       name: "Flame",
//       resources: [
//           (name: "diffuseTexture", kind: Texture(kind: Sampler2D, fallback: White), binding: 0),
//           (name: "kelvane_instanceData", kind: PropertyGroup([ /* filled by the engine */ ]), binding: 0),
//       ],
//       passes: [
//           (
//               name: "Forward",
//               draw_parameters: DrawParameters( ... ),   // may be left out
//               vertex_shader: r#" ... "#,
//               fragment_shader: r#" ... "#,
//           ),
//       ],
//   )
//
// Reading: white space and comments (nesting block comments) anywhere
// between tokens, extension attributes at the start, type names optional,
// fields in any order, unknown fields skipped with their values, trailing
// commas or none, quoted and raw strings, integers in every base and sign.
// Nothing but white space and comments may follow the record. The first
// problem ends the reading with an error whose text is
// "line:col[-line:col]: message" (columns in characters). A left-out
// "disabled_passes" is empty; a pass without "draw_parameters" gets the
// default draw state, and its line fields 0 unless the text gives them.
// Resource and property names are interned.
//
// Writing: the engine's one pretty layout, every field in declaration order
// ("passes" before "resources"), no type names, no comments, sources as
// quoted strings, no line feed after the final ")". What is written reads
// back equal (floats bit for bit; a NaN keeps only its sign).
//
// Both keep no state and may run on any thread.

#include <string>
#include <string_view>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-material/shader/definition.hpp"

namespace kelvane_material::shader {

kelvane_core::ron::Result<ShaderDefinition> read_definition_text(std::string_view text);

// Fails only on a name or source that is not well-formed UTF-8.
kelvane_core::ron::Result<std::string> write_definition_text(const ShaderDefinition& definition);

}  // namespace kelvane_material::shader
