#pragma once
// The reflection, saved form and debug texts of the shader definition records.
//
// Reflection: "kelvane_material::shader::ShaderDefinition" and its kin, the
// fields in declaration order; the two line fields of a pass take no part.
// Debug texts: `ShaderDefinition { name: "..", passes: [..], resources: [..],
// disabled_passes: [..] }`, every field of a pass, the lines included.
//
// Saved form (visitor): a definition stores "Name", then the lists "Passes",
// "Resources" and "DisabledPasses" (each a region with "Length" and "Item0",
// "Item1", ...) directly in the region its owner entered; a pass is a region
// with "Name", "DrawParameters", "VertexShader" (holding "0"),
// "VertexShaderLine" (I64), "FragmentShader" (holding "0") and
// "FragmentShaderLine". The first failing entry ends the visit; list elements
// read before it stay.

#include <string>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-material/shader/definition.hpp"

namespace kelvane_material::shader {

std::string debug_text(const RenderPassDefinition& pass);

// The fields of a definition in the current region of the visitor.
kelvane_core::visitor::VisitResult visit_definition_fields(ShaderDefinition& definition,
                                                           kelvane_core::visitor::Visitor& visitor);

KELVANE_REFLECT(ShaderSourceCode, "kelvane_material::shader::ShaderSourceCode", "kelvane-material",
                type_doc(" A simple wrapper over string to hold shader source code."),
                KELVANE_FIELD_AS(code, "0"))

KELVANE_REFLECT(RenderPassDefinition, "kelvane_material::shader::RenderPassDefinition", "kelvane-material",
                type_doc(" A render pass definition. See [`ShaderResource`] docs for more info about render "
                         "passes."),
                KELVANE_FIELD(name, doc(" A name of render pass.")),
                KELVANE_FIELD(draw_parameters,
                              doc(" A set of parameters that will be used in a render pass.")),
                KELVANE_FIELD(vertex_shader, doc(" A source code of vertex shader.")),
                KELVANE_FIELD(fragment_shader, doc(" A source code of fragment shader.")))

KELVANE_REFLECT(
    ShaderDefinition, "kelvane_material::shader::ShaderDefinition", "kelvane-material",
    type_doc(" A definition of the shader."), KELVANE_FIELD(name, doc(" A name of the shader.")),
    KELVANE_FIELD(passes, doc(" A set of render passes.")),
    KELVANE_FIELD(resources, doc(" A set of resource definitions.")),
    KELVANE_FIELD(disabled_passes,
                  doc(" A list of names of disabled render passes. It is used to strictly indicate "
                      "that certain passes are intentionally disabled in the rendering process.")))

}  // namespace kelvane_material::shader

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_material::shader::ShaderSourceCode> {
    static VisitResult visit(kelvane_material::shader::ShaderSourceCode& value, std::string_view name,
                             Visitor& visitor);
};
template <>
struct Visit<kelvane_material::shader::RenderPassDefinition> {
    static VisitResult visit(kelvane_material::shader::RenderPassDefinition& value, std::string_view name,
                             Visitor& visitor);
};

}  // namespace kelvane_core::visitor
