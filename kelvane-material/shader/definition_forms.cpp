#include "kelvane-material/shader/definition_forms.hpp"

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_material::shader {

namespace kv = kelvane_core::visitor;
using kelvane_core::reflect::Ref;

std::string debug_text(const RenderPassDefinition& pass) {
    return fmt::format(
        "RenderPassDefinition {{ name: {}, draw_parameters: {}, vertex_shader: {}, vertex_shader_line: {}, "
        "fragment_shader: {}, fragment_shader_line: {} }}",
        common::debug_quoted(pass.name), Ref::of(pass.draw_parameters).debug_text(),
        Ref::of(pass.vertex_shader).debug_text(), pass.vertex_shader_line,
        Ref::of(pass.fragment_shader).debug_text(), pass.fragment_shader_line);
}

kv::VisitResult visit_definition_fields(ShaderDefinition& definition, kv::Visitor& visitor) {
    if (auto r = kv::visit(definition.name, "Name", visitor); !r) return r;
    if (auto r = kv::visit(definition.passes, "Passes", visitor); !r) return r;
    if (auto r = kv::visit(definition.resources, "Resources", visitor); !r) return r;
    return kv::visit(definition.disabled_passes, "DisabledPasses", visitor);
}

}  // namespace kelvane_material::shader

namespace kelvane_core::visitor {

using kelvane_material::shader::RenderPassDefinition;
using kelvane_material::shader::ShaderSourceCode;

VisitResult Visit<ShaderSourceCode>::visit(ShaderSourceCode& value, std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    return visitor::visit(value.code, "0", visitor);
}

VisitResult Visit<RenderPassDefinition>::visit(RenderPassDefinition& value, std::string_view name,
                                               Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    if (auto r = visitor::visit(value.name, "Name", visitor); !r) return r;
    if (auto r = visitor::visit(value.draw_parameters, "DrawParameters", visitor); !r) return r;
    if (auto r = visitor::visit(value.vertex_shader, "VertexShader", visitor); !r) return r;
    if (auto r = visitor::visit(value.vertex_shader_line, "VertexShaderLine", visitor); !r) return r;
    if (auto r = visitor::visit(value.fragment_shader, "FragmentShader", visitor); !r) return r;
    return visitor::visit(value.fragment_shader_line, "FragmentShaderLine", visitor);
}

}  // namespace kelvane_core::visitor
