#include <gtest/gtest.h>

#include "kelvane-material/shader/definition.hpp"

namespace kelvane_material::shader {
namespace {

namespace gp = kelvane_graphics::gpu_program;
using kelvane_graphics::CompareFunc;
using kelvane_graphics::CullFace;
using kelvane_graphics::StencilAction;

TEST(ShaderDefinitionTest, APassStartsWithTheDefaultDrawState) {
    const RenderPassDefinition pass;
    EXPECT_EQ(pass.draw_parameters.cull_face, CullFace::Back);
    EXPECT_EQ(pass.draw_parameters.depth_test, CompareFunc::Less);
    EXPECT_TRUE(pass.draw_parameters.depth_write);
    EXPECT_TRUE(pass.draw_parameters.color_write.red && pass.draw_parameters.color_write.alpha);
    EXPECT_EQ(pass.draw_parameters.stencil_op.zpass, StencilAction::Keep);
    EXPECT_EQ(pass.draw_parameters.stencil_op.write_mask, 0xFFFF'FFFFu);
    EXPECT_FALSE(pass.draw_parameters.blend || pass.draw_parameters.stencil_test ||
                 pass.draw_parameters.scissor_box);
    EXPECT_EQ(pass.vertex_shader_line, 0);
    EXPECT_EQ(pass.fragment_shader_line, 0);
}

TEST(ShaderDefinitionTest, EqualityReachesEveryNestedValue) {
    ShaderDefinition a{.name = "Standard",
                       .passes = {RenderPassDefinition{.name = "GBuffer",
                                                       .draw_parameters = {},
                                                       .vertex_shader = {"void main() {}"},
                                                       .vertex_shader_line = 0,
                                                       .fragment_shader = {"void main() {}"},
                                                       .fragment_shader_line = 0}},
                       .resources = {gp::ShaderResourceDefinition{
                           .name = gp::ImmutableString("properties"),
                           .kind = gp::resource_kind::PropertyGroup{{gp::ShaderProperty{
                               .name = gp::ImmutableString("diffuseColor"),
                               .kind = gp::property_kind::Color{255, 255, 255, 255}}}},
                           .binding = 0}},
                       .disabled_passes = {"DirectionalShadow"}};
    ShaderDefinition b = a;
    EXPECT_EQ(a, b);
    std::get<gp::resource_kind::PropertyGroup>(b.resources[0].kind).properties[0].kind =
        gp::property_kind::Color{255, 255, 255, 0};
    EXPECT_NE(a, b);
    b = a;
    b.passes[0].draw_parameters.depth_test = CompareFunc::LessOrEqual;
    EXPECT_NE(a, b);
    b = a;
    b.passes[0].fragment_shader.code += "\n";
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace kelvane_material::shader
