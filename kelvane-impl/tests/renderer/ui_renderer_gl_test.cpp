// The UI renderer on a real GL context (a private Xvfb with Mesa): the
// widget block lies where GL puts the widget shader's `kelvane_widgetData`,
// one frame of every kind of command matches its golden picture with exact
// statistics, a clipping shape masks through the stencil, and an interface
// drawn into a texture shows the right way up through an image.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-graphics-gl/shader.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/ui_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using kelvane_ui::Color;
using kelvane_ui::make_rect;
using ui_testing::add_rect;
using Pixel = std::array<std::uint8_t, 4>;

class UiGl : public testing::BuiltInGlTest {
protected:
    static constexpr std::int32_t width = 96;
    static constexpr std::int32_t height = 64;

    void SetUp() override {
        testing::BuiltInGlTest::SetUp();
        if (!server) return;
        allocator.emplace(cache::UniformMemoryAllocator::for_capabilities(server->capabilities()));
        auto made = UiRenderer::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        ui.emplace(std::move(*made));
    }

    kg::GpuResult<RenderPassStatistics> render(const UiDrawList& drawing, const kg::GpuFrameBuffer& target) {
        allocator->clear();
        uniforms->reset();
        return ui->render(UiRenderInput{*server, target, drawing, *resources, textures, *uniforms, shaders,
                                        *allocator, manager, Viewport{{0, 0}, {width, height}},
                                        glm::vec2(width, height)});
    }

    kg::GpuFrameBuffer cleared_target(Color color) {
        auto made = make_ui_frame_buffer(glm::vec2(width, height), *server, kg::PixelKind::RGBA8);
        EXPECT_TRUE(made.has_value());
        if (!made) return nullptr;
        (*made)->clear(Viewport{{0, 0}, {width, height}}, color, 1.0f, 0);
        return *made;
    }

    // The pixel at (x, y) from the top-left of a read-back (rows from the bottom).
    static Pixel at(const std::vector<std::uint8_t>& pixels, int w, int h, int x, int y) {
        const std::size_t i = 4 * std::size_t((h - 1 - y) * w + x);
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    std::optional<cache::UniformMemoryAllocator> allocator;
    std::optional<UiRenderer> ui;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::ShaderCache shaders;
};

TEST_F(UiGl, TheWidgetBlockLiesWhereGlPutsIt) {
    if (!server) GTEST_SKIP();
    struct Member {
        const char* name;
        GLint offset;
    };
    const Member members[] = {{"projectionMatrix", 0},   {"worldMatrix", 64},
                              {"solidColor", 112},       {"gradientColors[0]", 128},
                              {"gradientStops[0]", 384}, {"gradientOrigin", 640},
                              {"gradientEnd", 648},      {"resolution", 656},
                              {"boundsMin", 664},        {"boundsMax", 672},
                              {"isFont", 680},           {"opacity", 684},
                              {"brushType", 688},        {"gradientPointCount", 692}};
    const auto pass = resources->shaders.widget.get(cache::ImmutableString("Forward"));
    ASSERT_TRUE(pass.has_value()) << pass.error();
    const GLuint id =
        kg::backend_object<kelvane_graphics_gl::GlProgram>(pass->get().program, "a GL program").id();
    const GLuint index = glGetUniformBlockIndex(id, "Ukelvane_widgetData");
    ASSERT_NE(index, GL_INVALID_INDEX);
    GLint size = 0;
    glGetActiveUniformBlockiv(id, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    EXPECT_EQ(static_cast<std::size_t>(size), ui::widget_block_size);
    EXPECT_EQ(ui::widget_block(UiDrawCommand{}, ui::projection({1, 1}), {1, 1}).len(), ui::widget_block_size);
    for (const Member& m : members) {
        const std::string name = std::string("kelvane_widgetData.") + m.name;
        const char* names[] = {name.c_str()};
        GLuint uniform = GL_INVALID_INDEX;
        glGetUniformIndices(id, 1, names, &uniform);
        ASSERT_NE(uniform, GL_INVALID_INDEX) << name;
        GLint offset = -1;
        glGetActiveUniformsiv(id, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
        EXPECT_EQ(offset, m.offset) << name;
    }
}

// The corners of a shape two triangles make over a rectangle: the first over
// its top-left half, the second from a quarter along the top edge to the
// bottom-right corner, so that they overlap along the top.
kelvane_ui::ClippingGeometry two_overlapping_triangles(const UiRect& r) {
    const float x0 = r.position.x;
    const float y0 = r.position.y;
    const float x1 = kelvane_ui::right(r);
    const float y1 = kelvane_ui::bottom(r);
    const auto v = [](float x, float y) { return UiVertex{{x, y}}; };
    return {{v(x0, y0), v(x1, y0), v(x0, y1), v(x0 + 0.25f * r.size.x, y0), v(x1, y0), v(x1, y1)},
            {{0, 1, 2}, {3, 4, 5}}};
}

TEST_F(UiGl, EveryKindOfCommandMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const auto target = cleared_target(Color{30, 30, 30, 255});
    ASSERT_TRUE(target);
    const auto checker = cache::testing::texture_resource(
        cache::testing::texture_2x2({255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    const auto font = ui_testing::font_with_pages(12.0f, {ui_testing::diamond_page()});
    const UiRect clipped = make_rect(30, 44, 60, 18);

    UiDrawList list;
    // Two green neighbours: one draw.
    add_rect(list, make_rect(4, 4, 10, 16), {.brush = kelvane_ui::solid(40, 200, 60)});
    add_rect(list, make_rect(14, 4, 10, 16), {.brush = kelvane_ui::solid(20, 120, 40)});
    add_rect(list, make_rect(28, 4, 30, 16),
             {.brush = kelvane_ui::brush::LinearGradient{
                  {0, 0}, {1, 0}, {{0.0f, Color{0, 0, 255, 255}}, {1.0f, Color{0, 255, 0, 255}}}}});
    add_rect(list, make_rect(62, 4, 30, 16),
             {.brush = kelvane_ui::brush::RadialGradient{{0.5f, 0.5f},
                                                         {{0.0f, Color{255, 255, 255, 255}},
                                                          {0.5f, Color{255, 140, 0, 255}},
                                                          {1.0f, Color{20, 20, 120, 255}}}}});
    add_rect(list, make_rect(4, 26, 16, 16), {.brush = kelvane_ui::solid(220, 30, 30)});
    add_rect(list, make_rect(24, 26, 16, 16), {.texture = checker});
    add_rect(
        list, make_rect(44, 26, 16, 16),
        {.brush = kelvane_ui::solid(255, 220, 0), .texture = kelvane_ui::FontPageTexture{font, 12.0f, 0}});
    add_rect(list, make_rect(64, 28, 12, 12),
             {.brush = kelvane_ui::solid(255, 128, 0),
              .transform = ui_testing::rotation_about(30, 70, 34),
              .clip = make_rect(0, 0, width, height)});
    add_rect(list, clipped,
             {.brush = kelvane_ui::solid(230, 0, 230), .clipping = two_overlapping_triangles(clipped)});

    const auto stats = render(list, target);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    // Eight draws of the commands (the greens as one: four triangles, the
    // rest two each) and one of the mask (two triangles).
    EXPECT_EQ(stats->draw_calls, 9u);
    EXPECT_EQ(stats->triangles_rendered, 4u + 7u * 2u + 2u);

    const auto pixels = *target->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("ui_renderer_commands", pixels, width, height));

    const auto pixel = [&](float fx, float fy) {
        return at(pixels, width, height, int(clipped.position.x + fx * clipped.size.x),
                  int(clipped.position.y + fy * clipped.size.y));
    };
    const Pixel magenta{230, 0, 230, 255};
    const Pixel background{30, 30, 30, 255};
    EXPECT_EQ(pixel(0.05f, 0.5f), magenta);     // the first triangle alone: stencil 1
    EXPECT_EQ(pixel(0.95f, 0.9f), magenta);     // the second alone
    EXPECT_EQ(pixel(0.55f, 0.1f), background);  // both: stencil 2, not drawn
    EXPECT_EQ(pixel(0.3f, 0.9f), background);   // neither
    EXPECT_EQ(at(pixels, width, height, 52, 34), (Pixel{255, 220, 0, 255}));  // the glyph's middle
    EXPECT_EQ(at(pixels, width, height, 44, 26), background);                 // its empty corner
    EXPECT_EQ(at(pixels, width, height, 9, 10), (Pixel{40, 200, 60, 255}));
    EXPECT_EQ(at(pixels, width, height, 19, 10), (Pixel{20, 120, 40, 255}));
}

TEST_F(UiGl, AnInterfaceDrawnIntoATextureShowsUprightThroughAnImage) {
    if (!server) GTEST_SKIP();
    namespace tk = kelvane_texture::texture_kind;
    const TextureResource target = TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>(
        kelvane_texture::Texture::render_target(tk::Rectangle{64, 32})));
    UiDrawList list;
    add_rect(list, make_rect(4, 4, 24, 12), {.brush = kelvane_ui::solid(0, 160, 160)});
    add_rect(list, make_rect(36, 4, 24, 24),
             {.brush = kelvane_ui::brush::RadialGradient{
                  {0.5f, 0.5f}, {{0.0f, Color{255, 255, 0, 255}}, {1.0f, Color{255, 0, 0, 0}}}}});
    UiFrameBuffers frame_buffers;
    RenderPassStatistics statistics;
    const auto draw_ui = [&] {
        allocator->clear();
        UiFrameContext context{*server,   nullptr, {1280, 720}, 1.0f, *resources,    textures,
                               *uniforms, shaders, *allocator,  *ui,  frame_buffers, statistics};
        return render_ui(context, UiRenderInfo{&list, list, manager, target, Color{40, 40, 90, 255}});
    };
    ASSERT_TRUE(draw_ui().has_value());
    EXPECT_EQ(statistics, (RenderPassStatistics{2, 4}));
    ASSERT_EQ(frame_buffers.size(), 1u);
    const kg::GpuFrameBuffer first = frame_buffers.begin()->second;
    const kg::GpuTexture drawn = first->color_attachments().front().texture;
    EXPECT_EQ(drawn->kind(), kg::GpuTextureKind(kg::texture_kind::Rectangle{64, 32}));
    cache::TextureRenderData* entry = textures.get(*server, manager, target);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->gpu_texture, drawn);

    // A second interface, drawn as onto the screen, shows the target through
    // an image over a 64 × 64 frame with the texture's whole rectangle: the
    // teal bar stays at the top, as the first interface put it.
    auto screen = make_ui_frame_buffer(glm::vec2(64, 64), *server, kg::PixelKind::RGBA8);
    ASSERT_TRUE(screen.has_value());
    (*screen)->clear(Viewport{{0, 0}, {64, 64}}, Color{0, 0, 0, 255}, 1.0f, 0);
    UiDrawList shown;
    add_rect(shown, make_rect(0, 0, 64, 64), {.texture = target});
    allocator->clear();
    const auto image =
        ui->render(UiRenderInput{*server, *screen, shown, *resources, textures, *uniforms, shaders,
                                 *allocator, manager, Viewport{{0, 0}, {64, 64}}, glm::vec2(64, 64)});
    ASSERT_TRUE(image.has_value()) << image.error();
    const auto pixels = *(*screen)->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("ui_renderer_target_through_image", pixels, 64, 64));
    const Pixel teal{0, 160, 160, 255};
    const Pixel cleared{40, 40, 90, 255};
    EXPECT_EQ(at(pixels, 64, 64, 16, 20), teal);     // the bar, near the top
    EXPECT_EQ(at(pixels, 64, 64, 16, 44), cleared);  // nothing below it
    EXPECT_EQ(at(pixels, 64, 64, 62, 62), cleared);  // cleared to the caller's colour
    EXPECT_EQ(at(pixels, 64, 64, 48, 4), cleared);   // above the gradient's square

    // The same size again: the same frame buffer, cleared anew.
    ASSERT_TRUE(draw_ui().has_value());
    EXPECT_EQ(frame_buffers.begin()->second, first);

    // Resized: a new frame buffer of the new size, and the target samples it.
    target.untyped.commit_ok(std::make_unique<kelvane_texture::Texture>(
        kelvane_texture::Texture::render_target(tk::Rectangle{32, 16})));
    ASSERT_TRUE(draw_ui().has_value());
    ASSERT_EQ(frame_buffers.size(), 1u);
    const kg::GpuFrameBuffer resized = frame_buffers.begin()->second;
    EXPECT_NE(resized, first);
    EXPECT_EQ(resized->color_attachments().front().texture->kind(),
              kg::GpuTextureKind(kg::texture_kind::Rectangle{32, 16}));
    entry = textures.get(*server, manager, target);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->gpu_texture, resized->color_attachments().front().texture);
}

}  // namespace
}  // namespace kelvane_impl::renderer
