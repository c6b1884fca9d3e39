// Drawing real pixels: a tinted, nearest-sampled texture on a quad; depth
// and stencil keeping the nearer quad; several colour attachments of
// different kinds with clears and shader outputs; exact read-back; and the
// state cache against GL itself.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

#include "kelvane-graphics-gl/frame_buffer.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {
namespace {

using namespace testing;
using kelvane_core::color::Color;

TEST_F(GlTest, TintedTextureOnAQuad) {
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, std::nullopt);
    const std::uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto texture = texture_2d(*server, PixelKind::RGBA8, 2, 2, texels);
    auto sampler = nearest_sampler(*server);
    auto tint = uniform_block(*server, glm::vec4(1.0f, 0.2f, 0.6f, 1.0f));
    auto geometry = quad(*server, 0.0f);
    auto program = tint_program(*server);
    target->clear(view4, Color{0, 0, 0, 0}, std::nullopt, std::nullopt);
    const std::vector<ResourceBinding> bindings{resource_binding::Texture{texture, sampler, 0},
                                                resource_binding::Buffer{tint, 0, std::nullopt}};
    const ResourceBindGroup groups[] = {bindings};
    auto drawn = target->draw(geometry, view4, program, plain_draw(), groups, element_range::Full{});
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(drawn->triangles, 2u);
    const auto pixels = *target->read_pixels(ReadTarget::color(0));
    // Texel × tint: red (255, 0, 0) at the bottom left, white at the top right.
    EXPECT_EQ(pixel_at(pixels, 4, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(pixels, 4, 3, 0), (std::array<std::uint8_t, 4>{0, 51, 0, 255}));
    EXPECT_EQ(pixel_at(pixels, 4, 0, 3), (std::array<std::uint8_t, 4>{0, 0, 153, 255}));
    EXPECT_EQ(pixel_at(pixels, 4, 3, 3), (std::array<std::uint8_t, 4>{255, 51, 153, 255}));

    // The same draw again moves no counter.
    const PipelineStatistics before = server->pipeline_statistics();
    ASSERT_TRUE(
        target->draw(geometry, view4, program, plain_draw(), groups, element_range::Full{}).has_value());
    EXPECT_EQ(server->pipeline_statistics(), before);

    // An index buffer made between two draws leaves the geometry intact.
    auto index =
        server->create_buffer(GpuBufferDescriptor{"Loose", 12, BufferKind::Index, BufferUsage::StaticDraw});
    ASSERT_TRUE(index.has_value());
    const std::uint32_t loose[] = {0, 0, 0};
    ASSERT_TRUE(
        (*index)->write_data({reinterpret_cast<const std::uint8_t*>(loose), sizeof loose}).has_value());
    target->clear(view4, Color{0, 0, 0, 0}, std::nullopt, std::nullopt);
    ASSERT_TRUE(
        target->draw(geometry, view4, program, plain_draw(), groups, element_range::Full{}).has_value());
    EXPECT_EQ(*target->read_pixels(ReadTarget::color(0)), pixels);

    // Ranges past the end are refused, also one whose end passes the
    // largest count (told as that count); an empty one draws nothing.
    constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
    const struct {
        element_range::Specific range;
        framework_error::InvalidElementRange refusal;
    } refused_ranges[] = {
        {{1, 5}, {1, 6, 2}},
        {{3, 0}, {3, 3, 2}},
        {{largest - 1, 5}, {largest - 1, largest, 2}},
        {{largest, largest}, {largest, largest, 2}},
        {{1, largest}, {1, largest, 2}},
    };
    for (const auto& r : refused_ranges) {
        SCOPED_TRACE(r.range.offset);
        for (const bool instances : {false, true}) {
            auto past =
                instances ? target->draw_instances(3, geometry, view4, program, plain_draw(), groups, r.range)
                          : target->draw(geometry, view4, program, plain_draw(), groups, r.range);
            ASSERT_FALSE(past.has_value());
            EXPECT_EQ(past.error(), FrameworkError(r.refusal));
        }
    }
    auto empty = target->draw(geometry, view4, program, plain_draw(), groups, element_range::Specific{2, 0});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->triangles, 0u);
    auto instanced = target->draw_instances(10, geometry, view4, program, plain_draw(), groups,
                                            element_range::Specific{1, 1});
    ASSERT_TRUE(instanced.has_value());
    EXPECT_EQ(instanced->triangles, 10u);

    // A texture unit past the 32 is refused before anything is sent.
    const std::vector<ResourceBinding> far{resource_binding::Texture{texture, sampler, 32}};
    const ResourceBindGroup far_groups[] = {far};
    auto refused = target->draw(geometry, view4, program, plain_draw(), far_groups, element_range::Full{});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(
        refused.error().to_string(),
        "Custom error: A texture is bound to unit 32, which is out of range: there are 32 texture units.");
}

TEST_F(GlTest, DepthAndStencilKeepTheNearerQuad) {
    auto target = frame_buffer(*server, {PixelKind::RGBA8}, PixelKind::D24S8);
    const std::uint8_t red[] = {255, 0, 0, 255};
    const std::uint8_t green[] = {0, 255, 0, 255};
    auto red_texture = texture_2d(*server, PixelKind::RGBA8, 1, 1, red);
    auto green_texture = texture_2d(*server, PixelKind::RGBA8, 1, 1, green);
    auto sampler = nearest_sampler(*server);
    auto tint = uniform_block(*server, glm::vec4(1.0f));
    auto program = tint_program(*server);
    auto near_quad = quad(*server, -0.5f);
    auto far_quad = quad(*server, 0.5f, -1.0f, -1.0f, 0.0f, 1.0f);  // the left half only
    target->clear(view4, Color{0, 0, 0, 0}, 1.0f, 0);

    DrawParameters marking;
    marking.cull_face.reset();
    marking.stencil_test = StencilFunc{CompareFunc::Always, 1, 0xFF};
    marking.stencil_op = StencilOp{StencilAction::Keep, StencilAction::Keep, StencilAction::Replace, 0xFF};
    const std::vector<ResourceBinding> red_bindings{resource_binding::Texture{red_texture, sampler, 0},
                                                    resource_binding::Buffer{tint, 0, std::nullopt}};
    const ResourceBindGroup red_groups[] = {red_bindings};
    ASSERT_TRUE(
        target->draw(near_quad, view4, program, marking, red_groups, element_range::Full{}).has_value());

    // The far quad fails the depth test everywhere; with the depth test off,
    // the stencil test (equal to 0) still keeps it out.
    const std::vector<ResourceBinding> green_bindings{resource_binding::Texture{green_texture, sampler, 0},
                                                      resource_binding::Buffer{tint, 0, std::nullopt}};
    const ResourceBindGroup green_groups[] = {green_bindings};
    DrawParameters behind;
    behind.cull_face.reset();
    ASSERT_TRUE(
        target->draw(far_quad, view4, program, behind, green_groups, element_range::Full{}).has_value());
    DrawParameters stenciled = behind;
    stenciled.depth_test.reset();
    stenciled.stencil_test = StencilFunc{CompareFunc::Equal, 0, 0xFF};
    ASSERT_TRUE(
        target->draw(far_quad, view4, program, stenciled, green_groups, element_range::Full{}).has_value());

    const auto pixels = *target->read_pixels(ReadTarget::color(0));
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x) {
            EXPECT_EQ(pixel_at(pixels, 4, x, y), (std::array<std::uint8_t, 4>{255, 0, 0, 255}))
                << x << "," << y;
        }
    }
    const auto depth_stencil = *target->read_pixels(ReadTarget::depth());
    ASSERT_EQ(depth_stencil.size(), 64u);
    std::uint32_t word = 0;
    std::memcpy(&word, depth_stencil.data(), 4);
    EXPECT_EQ(word & 0xFF, 1u);                         // the stencil the near quad wrote
    EXPECT_NEAR((word >> 8) / 16777215.0, 0.25, 1e-4);  // z -0.5 is depth 0.25
}

TEST_F(GlTest, SeveralAttachmentsClearAndDraw) {
    auto target =
        frame_buffer(*server, {PixelKind::RGBA8, PixelKind::RG16F, PixelKind::R32UI}, PixelKind::D24S8);
    target->clear(view4, Color{10, 20, 30, 40}, 1.0f, 0);
    const auto rgba = *target->read_pixels(ReadTarget::color(0));
    EXPECT_EQ(pixel_at(rgba, 4, 2, 2), (std::array<std::uint8_t, 4>{10, 20, 30, 40}));
    const auto rg = *target->read_pixels(ReadTarget::color(1));
    ASSERT_EQ(rg.size(), 64u);
    std::uint16_t half = 0;
    std::memcpy(&half, rg.data(), 2);
    EXPECT_EQ(half, 0x2905);  // 10 / 255 as a half float
    const auto ui = *target->read_pixels(ReadTarget::color(2));
    ASSERT_EQ(ui.size(), 64u);
    std::uint32_t value = 0;
    std::memcpy(&value, ui.data() + 20, 4);
    EXPECT_EQ(value, 10u);

    auto program =
        server->create_program("Outputs", passing_vertex, 0,
                               "layout(location = 0) out vec4 first;\n"
                               "layout(location = 1) out vec2 second;\n"
                               "layout(location = 2) out uint third;\n"
                               "void main() { first = vec4(0.2, 0.4, 0.6, 0.8); second = vec2(0.5, -2.0); "
                               "third = 77u; }\n",
                               0, {});
    ASSERT_TRUE(program.has_value()) << program.error();
    ASSERT_TRUE(target->draw(quad(*server, 0.0f), view4, *program, plain_draw(), {}, element_range::Full{})
                    .has_value());
    EXPECT_EQ(pixel_at(*target->read_pixels(ReadTarget::color(0)), 4, 1, 1),
              (std::array<std::uint8_t, 4>{51, 102, 153, 204}));
    const auto drawn_rg = *target->read_pixels(ReadTarget::color(1));
    std::uint16_t halves[2];
    std::memcpy(halves, drawn_rg.data(), 4);
    EXPECT_EQ(halves[0], 0x3800);  // 0.5
    EXPECT_EQ(halves[1], 0xC000);  // -2.0
    std::memcpy(&value, target->read_pixels(ReadTarget::color(2))->data(), 4);
    EXPECT_EQ(value, 77u);
}

TEST_F(GlTest, AnRgb8ReadIsExactlyItsBytes) {
    std::vector<std::uint8_t> texels(27);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::uint8_t>(i * 9 + 1);
    auto texture = texture_2d(*server, PixelKind::RGB8, 3, 3, texels);
    auto target =
        server->create_frame_buffer(std::nullopt, {Attachment{AttachmentKind::Color, texture, 0, {}}});
    ASSERT_TRUE(target.has_value()) << target.error();
    const auto read = (*target)->read_pixels(ReadTarget::color(0));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, texels);
}

TEST_F(GlTest, TheCacheAgreesWithGl) {
    {
        auto target = frame_buffer(*server, {PixelKind::RGBA8}, PixelKind::D24S8);
        auto program = tint_program(*server);
        auto geometry = quad(*server, 0.0f);
        const std::uint8_t texel[] = {1, 2, 3, 4};
        auto texture = texture_2d(*server, PixelKind::RGBA8, 1, 1, texel);
        auto sampler = nearest_sampler(*server);
        auto tint = uniform_block(*server, glm::vec4(1.0f));
        const std::vector<ResourceBinding> bindings{resource_binding::Texture{texture, sampler, 5},
                                                    resource_binding::Buffer{tint, 0, std::nullopt}};
        const ResourceBindGroup groups[] = {bindings};
        DrawParameters blended;
        blended.blend = BlendParameters{};
        blended.scissor_box = ScissorBox{0, 0, 2, 2};
        blended.stencil_test = StencilFunc{};
        ASSERT_TRUE(
            target->draw(geometry, view4, program, blended, groups, element_range::Full{}).has_value());
        auto other = frame_buffer(*server, {PixelKind::RGBA8}, std::nullopt);
        target->blit_to(other, 0, 0, 4, 4, 0, 0, 4, 4, true, false, false);
    }
    auto state = server->state().borrow();
    auto integer = [](GLenum name) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        return static_cast<std::uint32_t>(value);
    };
    EXPECT_EQ(state->program, integer(GL_CURRENT_PROGRAM));
    EXPECT_EQ(state->vertex_array, integer(GL_VERTEX_ARRAY_BINDING));
    EXPECT_EQ(state->draw_framebuffer, integer(GL_DRAW_FRAMEBUFFER_BINDING));
    EXPECT_EQ(state->read_framebuffer, integer(GL_READ_FRAMEBUFFER_BINDING));
    EXPECT_EQ(GL_TEXTURE0 + state->active_texture_unit, integer(GL_ACTIVE_TEXTURE));
    EXPECT_EQ(state->blend_enabled, glIsEnabled(GL_BLEND) == GL_TRUE);
    EXPECT_EQ(state->depth_test_enabled, glIsEnabled(GL_DEPTH_TEST) == GL_TRUE);
    EXPECT_EQ(state->stencil_test_enabled, glIsEnabled(GL_STENCIL_TEST) == GL_TRUE);
    EXPECT_EQ(state->scissor_test_enabled, glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE);
    EXPECT_EQ(state->culling_enabled, glIsEnabled(GL_CULL_FACE) == GL_TRUE);
    const std::uint32_t active = integer(GL_ACTIVE_TEXTURE);
    for (std::uint32_t unit = 0; unit < texture_unit_count; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const std::array<GLenum, 4> bindings{GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                                             GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_CUBE_MAP};
        for (std::size_t slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(state->texture_units[unit].slots[slot].texture.value_or(0), integer(bindings[slot]))
                << "unit " << unit << " slot " << slot;
        }
    }
    glActiveTexture(active);
}

}  // namespace
}  // namespace kelvane_graphics_gl
