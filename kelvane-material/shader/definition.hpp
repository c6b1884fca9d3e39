#pragma once
// A shader definition as plain values: the shader's name, its render passes
// (each with its draw state and the GLSL sources of its two stages), the
// resources its sources use (textures and property groups, the types of
// kelvane_graphics::gpu_program) and the passes it takes no part in.
//
// Every type here copies and compares by value; interned names compare by
// their text. Reading and writing the RON text of a definition is
// shader/definition_text.hpp.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"

namespace kelvane_material::shader {

using kelvane_graphics::DrawParameters;
using kelvane_graphics::gpu_program::ShaderResourceDefinition;

// The GLSL source text of one shader stage, kept exactly as written.
struct ShaderSourceCode {
    std::string code;

    friend bool operator==(const ShaderSourceCode&, const ShaderSourceCode&) = default;
};

// One render pass of a shader: its name ("GBuffer", "Forward", ...), the draw
// state it is drawn with, and its two sources. The line fields are the lines of
// the definition text at which each source begins (0 when unknown), so that a
// compiler message about a source line can point into the definition file.
struct RenderPassDefinition {
    std::string name;
    DrawParameters draw_parameters;
    ShaderSourceCode vertex_shader;
    std::int64_t vertex_shader_line = 0;
    ShaderSourceCode fragment_shader;
    std::int64_t fragment_shader_line = 0;

    friend bool operator==(const RenderPassDefinition&, const RenderPassDefinition&) = default;
};

struct ShaderDefinition {
    std::string name;
    std::vector<RenderPassDefinition> passes;
    std::vector<ShaderResourceDefinition> resources;
    // Render passes this shader takes no part in: the renderer does not report
    // them as missing.
    std::vector<std::string> disabled_passes;

    friend bool operator==(const ShaderDefinition&, const ShaderDefinition&) = default;
};

// The field tables of the text form, in declaration order (which is also the
// order the writer writes): "name", "passes", "resources", "disabled_passes"
// (absent: empty); "name", "draw_parameters" (absent: the default draw
// state), "vertex_shader", "vertex_shader_line" (absent: 0),
// "fragment_shader", "fragment_shader_line" (absent: 0).
extern const std::span<const kelvane_core::ron::FieldSpec> shader_definition_fields;
extern const std::span<const kelvane_core::ron::FieldSpec> render_pass_definition_fields;

}  // namespace kelvane_material::shader
