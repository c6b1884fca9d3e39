// The UI renderer's draws as the recording server sees them: what is drawn
// per command, with which range, scissor and state; what broken input, an
// empty frame and a shader too big for a UI draw leave undrawn; and drawing
// an interface over the back buffer (its debug scope and scaled viewport) or
// into a render target that is not ready.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/ui_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
using kelvane_graphics::testing::RecordingServer;
using kelvane_ui::make_rect;
using ui_testing::add_rect;

class UiRecorded : public ::testing::Test {
protected:
    void SetUp() override {
        auto made = RendererResources::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        resources.emplace(std::move(*made));
        auto ui = UiRenderer::create(*server);
        ASSERT_TRUE(ui.has_value()) << ui.error();
        renderer.emplace(std::move(*ui));
        target = *server->create_frame_buffer(std::nullopt, {});
    }

    RecordingServer::FrameBuffer& recorded_target() {
        return kg::backend_object<RecordingServer::FrameBuffer>(*target, "a recorded frame buffer");
    }
    RecordingServer::Geometry& recorded_geometry() {
        return kg::backend_object<RecordingServer::Geometry>(*renderer->geometry_buffer(),
                                                             "a recorded geometry");
    }

    kg::GpuResult<RenderPassStatistics> render(const UiDrawList& drawing, glm::vec2 frame = {200, 100},
                                               Viewport viewport = {{0, 0}, {200, 100}}) {
        allocator.clear();
        return renderer->render(UiRenderInput{*server, target, drawing, *resources, textures, uniform_buffers,
                                              shaders, allocator, manager, viewport, frame});
    }

    std::shared_ptr<RecordingServer> server = std::make_shared<RecordingServer>();
    std::optional<RendererResources> resources;
    std::optional<UiRenderer> renderer;
    kg::GpuFrameBuffer target;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::ShaderCache shaders;
    cache::UniformBufferCache uniform_buffers{server};
    cache::UniformMemoryAllocator allocator{65536, 256};
};

TEST_F(UiRecorded, NoCommandsRefillTheGeometryAndDrawNothing) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50));
    ASSERT_TRUE(render(list).has_value());
    EXPECT_EQ(recorded_geometry().element_count(), 2u);
    recorded_target().draws.clear();

    list.clear();
    const auto stats = render(list);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, RenderPassStatistics{});
    EXPECT_TRUE(recorded_target().draws.empty());
    // The vertices and the (now empty) triangles went up again.
    EXPECT_EQ(recorded_geometry().buffer_writes, 2u);
    EXPECT_EQ(recorded_geometry().element_writes, 2u);
    EXPECT_EQ(recorded_geometry().element_count(), 0u);
}

TEST_F(UiRecorded, EachCommandDrawsItsRangeUnderItsScissorWithAlphaBlending) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50), {.brush = kelvane_ui::solid(255, 0, 0)});
    add_rect(list, make_rect(60, 0, 50, 50),
             {.brush = kelvane_ui::brush::LinearGradient{{0, 0}, {1, 0}, {{0.0f, {}}, {1.0f, {}}}},
              .clip = make_rect(60, 10, 20, 30)});
    add_rect(list, make_rect(120, 0, 50, 50), {.brush = kelvane_ui::solid(0, 0, 255)});
    const auto stats = render(list, {200, 100}, {{0, 0}, {400, 200}});
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 3u);
    EXPECT_EQ(stats->triangles_rendered, 6u);
    const auto& draws = recorded_target().draws;
    ASSERT_EQ(draws.size(), 3u);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        SCOPED_TRACE(i);
        const kg::DrawParameters& p = draws[i].parameters;
        EXPECT_EQ(draws[i].range, kg::ElementRange(kg::element_range::Specific{2 * i, 2}));
        EXPECT_EQ(draws[i].viewport, (Viewport{{0, 0}, {400, 200}}));
        EXPECT_EQ(p.scissor_box,
                  ui::scissor_box(list.commands[i].clip_bounds, {200, 100}, {{0, 0}, {400, 200}}));
        EXPECT_FALSE(p.cull_face.has_value());
        EXPECT_FALSE(p.depth_test.has_value());
        EXPECT_FALSE(p.depth_write);
        EXPECT_FALSE(p.stencil_test.has_value());
        ASSERT_TRUE(p.blend.has_value());
        EXPECT_EQ(p.blend->func.sfactor, kg::BlendFactor::SrcAlpha);
        EXPECT_EQ(p.blend->func.dfactor, kg::BlendFactor::OneMinusSrcAlpha);
        EXPECT_EQ(p.blend->func.alpha_sfactor, kg::BlendFactor::SrcAlpha);
        EXPECT_EQ(p.blend->func.alpha_dfactor, kg::BlendFactor::OneMinusSrcAlpha);
        // The widget texture (none: the white dummy) and the widget block.
        EXPECT_EQ(draws[i].bindings.size(), 2u);
    }
    // The gradient's scissor: (60, 10, 20, 30) doubled, from the bottom.
    EXPECT_EQ(draws[1].parameters.scissor_box, (kg::ScissorBox{120, 200 - 80, 40, 60}));
}

TEST_F(UiRecorded, TwoSolidNeighboursAreOneDraw) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50), {.brush = kelvane_ui::solid(255, 0, 0)});
    add_rect(list, make_rect(50, 0, 50, 50), {.brush = kelvane_ui::solid(0, 255, 0)});
    const auto stats = render(list);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, (RenderPassStatistics{1, 4}));
    ASSERT_EQ(recorded_target().draws.size(), 1u);
    EXPECT_EQ(recorded_target().draws[0].range, kg::ElementRange(kg::element_range::Specific{0, 4}));
}

TEST_F(UiRecorded, AClippingShapeDrawsItsMaskFirstAndTheCommandTestsTheStencil) {
    UiDrawList list;
    kelvane_ui::ClippingGeometry shape{{UiVertex{{0, 0}}, UiVertex{{50, 0}}, UiVertex{{0, 50}}}, {{0, 1, 2}}};
    add_rect(list, make_rect(0, 0, 50, 50), {.clipping = shape});
    const auto stats = render(list);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, (RenderPassStatistics{2, 3}));
    const auto& draws = recorded_target().draws;
    ASSERT_EQ(draws.size(), 2u);
    // The mask: no colour, no scissor, counting up the stencil; its
    // matrices come from the command's widget block.
    EXPECT_EQ(draws[0].parameters.color_write, (kg::ColorMask{false, false, false, false}));
    EXPECT_FALSE(draws[0].parameters.scissor_box.has_value());
    EXPECT_EQ(draws[0].parameters.stencil_op.zpass, kg::StencilAction::Incr);
    EXPECT_EQ(draws[0].parameters.stencil_test, (kg::StencilFunc{kg::CompareFunc::Always, 0, 0xFFFF'FFFF}));
    EXPECT_EQ(draws[0].range, kg::ElementRange(kg::element_range::Full{}));
    EXPECT_EQ(draws[0].bindings.size(), 2u);
    ASSERT_TRUE(draws[1].parameters.stencil_test.has_value());
    EXPECT_EQ(*draws[1].parameters.stencil_test, (kg::StencilFunc{kg::CompareFunc::Equal, 1, 0xFFFF'FFFF}));
}

TEST_F(UiRecorded, BrokenCommandsAreReportedOncePerFrameAndNotDrawn) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50));
    add_rect(list, make_rect(50, 0, 50, 50), {.brush = kelvane_ui::solid(1, 2, 3)});
    add_rect(list, make_rect(100, 0, 50, 50), {.brush = kelvane_ui::solid(4, 5, 6)});
    list.commands[1].triangles.end = 99;
    list.triangles[5][0] = 1000;  // the third command's second triangle
    kelvane_core::testing::StdoutCapture capture;
    const auto stats = render(list);
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, (RenderPassStatistics{1, 2}));
    EXPECT_EQ(lines,
              std::vector<std::string>{
                  "[ERROR]: UI command 1 names triangles or vertices outside its drawing data; it is not "
                  "drawn."});
}

TEST_F(UiRecorded, AFrameWithoutAreaDrawsNothing) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50));
    for (const glm::vec2 frame : {glm::vec2(0, 100), glm::vec2(200, 0), glm::vec2(std::nanf(""), 100)}) {
        const auto stats = render(list, frame);
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(*stats, RenderPassStatistics{});
    }
    EXPECT_TRUE(recorded_target().draws.empty());
}

TEST_F(UiRecorded, AMaterialNotLoadedSkipsOnlyItsCommand) {
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50), {.brush = kelvane_ui::solid(1, 2, 3)});
    add_rect(list, make_rect(50, 0, 50, 50),
             {.material = kelvane_material::MaterialResource(kelvane_resource::UntypedResource::new_pending(
                  kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded))});
    add_rect(list, make_rect(100, 0, 50, 50), {.brush = kelvane_ui::solid(4, 5, 6)});
    const auto stats = render(list);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(*stats, (RenderPassStatistics{2, 4}));
}

TEST_F(UiRecorded, AShaderWithMoreThanEightGroupsIsReportedOnceAndDrawsNothing) {
    namespace gp = kelvane_graphics::gpu_program;
    auto definition = cache::testing::test_definition();
    definition.passes[0].name = "Forward";
    for (int i = 0; i < 8; ++i) {
        definition.resources.push_back(gp::ShaderResourceDefinition{
            gp::ImmutableString(fmt::format("extra{}", i)),
            gp::resource_kind::PropertyGroup{
                {gp::ShaderProperty{gp::ImmutableString("v"), gp::property_kind::Float{}}}},
            std::size_t(2 + i)});
    }
    const auto material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(cache::testing::shader_resource(definition))));
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50), {.material = material});
    add_rect(list, make_rect(50, 0, 50, 50), {.brush = kelvane_ui::solid(1, 2, 3)});
    kelvane_core::testing::StdoutCapture capture;
    for (int frame = 0; frame < 2; ++frame) {
        const auto stats = render(list);
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(*stats, (RenderPassStatistics{1, 2}));
    }
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("10 property groups"), std::string::npos) << lines[0];
}

// ---- one interface of a frame ----

class UiFrameRecorded : public UiRecorded {
protected:
    UiFrameContext context(glm::uvec2 frame_size, float scale) {
        return UiFrameContext{*server,         target,  frame_size, scale,     *resources,    textures,
                              uniform_buffers, shaders, allocator,  *renderer, frame_buffers, statistics};
    }
    UiFrameBuffers frame_buffers;
    RenderPassStatistics statistics;
};

TEST_F(UiFrameRecorded, TheBackBufferIsDrawnOverTheScaledViewportInADebugScope) {
    struct Case {
        glm::uvec2 frame;
        float scale;
        Viewport expected;
    };
    const Case cases[] = {{{1920, 1080}, 0.5f, {{0, 0}, {960, 540}}},
                          {{1920, 1080}, 1.0f, {{0, 0}, {1920, 1080}}},
                          {{3, 1}, 0.25f, {{0, 0}, {1, 1}}},
                          {{5, 3}, 0.5f, {{0, 0}, {3, 2}}}};
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(ui_back_buffer_viewport(c.frame, c.scale), c.expected);
        recorded_target().draws.clear();
        server->events.clear();
        auto ctx = context(c.frame, c.scale);
        const auto done = render_ui(ctx, UiRenderInfo{&list, list, manager, std::nullopt});
        ASSERT_TRUE(done.has_value()) << done.error();
        ASSERT_EQ(recorded_target().draws.size(), 1u);
        EXPECT_EQ(recorded_target().draws[0].viewport, c.expected);
        const std::string scope = fmt::format("UI {}", fmt::ptr(static_cast<const void*>(&list)));
        EXPECT_TRUE(scope.starts_with("UI 0x")) << scope;
        ASSERT_GE(server->events.size(), 2u);
        EXPECT_EQ(server->events.front(), "push " + scope);
        EXPECT_EQ(server->events.back(), "pop " + scope);
    }
    EXPECT_EQ(statistics, (RenderPassStatistics{4, 8}));
}

TEST_F(UiFrameRecorded, ATargetThatIsNotARectangleTextureFailsTheCallAndDrawsNothing) {
    namespace tk = kelvane_texture::texture_kind;
    struct Case {
        const char* name;
        TextureResource target;
    };
    const auto texture_of = [](kelvane_texture::TextureKind kind) {
        return TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(kelvane_texture::Texture::render_target(kind)));
    };
    const Case cases[] = {
        {"loading", TextureResource(kelvane_resource::UntypedResource::new_pending(
                        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded))},
        {"cube", texture_of(tk::Cube{16})},
        {"volume", texture_of(tk::Volume{4, 4, 4})},
    };
    UiDrawList list;
    add_rect(list, make_rect(0, 0, 50, 50));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int frame = 0; frame < 2; ++frame) {
            auto ctx = context({200, 100}, 1.0f);
            const auto done = render_ui(ctx, UiRenderInfo{&list, list, manager, c.target});
            ASSERT_FALSE(done.has_value());
            // The sentence is the error's own text; printed, it reads as
            // every other custom error of the graphics layer does.
            EXPECT_EQ(done.error(), kg::FrameworkError::custom("invalid render target state"));
            EXPECT_EQ(done.error().to_string(), "Custom error: invalid render target state");
        }
    }
    EXPECT_TRUE(recorded_target().draws.empty());
    EXPECT_TRUE(frame_buffers.empty());
    EXPECT_EQ(server->open_groups.size(), 0u);
}

// ---- fonts ahead of their first frame ----

TEST_F(UiRecorded, PreloadingAFontUploadsEveryPageOnceAndLeavesALoadingFontAlone) {
    const auto font =
        ui_testing::font_with_pages(12.0f, {ui_testing::diamond_page(), ui_testing::diamond_page()});
    {
        auto data = font.data_ref();
        auto& atlas = data.get_mut().atlases()[kelvane_ui::height_key(20.0f)];
        atlas.pages.push_back(kelvane_ui::UiFontPage{std::vector<std::uint8_t>(256, 7), std::nullopt, true});
    }
    const std::size_t before = server->textures.size();
    preload_font(*server, textures, manager, font);
    ASSERT_EQ(server->textures.size(), before + 3);
    for (std::size_t i = before; i < server->textures.size(); ++i) {
        EXPECT_EQ(server->textures[i].kind, kg::GpuTextureKind(kg::texture_kind::Rectangle{16, 16}));
        EXPECT_EQ(server->textures[i].pixel_kind, kg::PixelKind::R8);
        EXPECT_EQ(server->textures[i].data_size, std::optional<std::size_t>(256));
    }
    for (const auto& [height, atlas] : font.data_ref().get().atlases()) {
        for (const auto& page : atlas.pages) {
            EXPECT_FALSE(page.modified);
            EXPECT_TRUE(page.texture.has_value());
        }
    }
    // Nothing changed: nothing new goes up.
    preload_font(*server, textures, manager, font);
    EXPECT_EQ(server->textures.size(), before + 3);

    const kelvane_ui::FontResource loading(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    preload_font(*server, textures, manager, loading);
    EXPECT_EQ(server->textures.size(), before + 3);
}

}  // namespace
}  // namespace kelvane_impl::renderer
