#include "kelvane-material/shader/definition.hpp"

namespace kelvane_material::shader {

namespace {

constexpr kelvane_core::ron::FieldSpec definition_fields[] = {
    {"name", false},
    {"passes", false},
    {"resources", false},
    {"disabled_passes", true},
};

constexpr kelvane_core::ron::FieldSpec pass_fields[] = {
    {"name", false},
    {"draw_parameters", true},
    {"vertex_shader", false},
    {"vertex_shader_line", true},
    {"fragment_shader", false},
    {"fragment_shader_line", true},
};

}  // namespace

const std::span<const kelvane_core::ron::FieldSpec> shader_definition_fields = definition_fields;
const std::span<const kelvane_core::ron::FieldSpec> render_pass_definition_fields = pass_fields;

}  // namespace kelvane_material::shader
