// Debug lines: the vertices and index pairs a set of lines becomes, the
// geometry they live in, the debug group around every render and what is
// drawn (through the recording server), and on a real GL context lines
// hidden behind a depth-written quad and shown at its depth.

#include <gtest/gtest.h>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/debug_renderer.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
using kelvane_core::color::Color;
using kelvane_graphics::testing::RecordingServer;
using Pixel = std::array<std::uint8_t, 4>;

TEST(DebugRenderer, LinesBecomeVertexPairsInTheirOwnColour) {
    auto server = std::make_shared<RecordingServer>();
    auto renderer = DebugRenderer::create(*server);
    ASSERT_TRUE(renderer.has_value()) << renderer.error();
    ASSERT_EQ(server->geometries.size(), 1u);
    const auto& geometry = server->geometries[0];
    EXPECT_EQ(geometry.name, "DebugGeometryBuffer");
    EXPECT_EQ(geometry.element_kind, kg::ElementKind::Line);
    ASSERT_EQ(geometry.buffers.size(), 1u);
    EXPECT_EQ(geometry.buffers[0].element_size, 16u);
    const kg::AttributeDefinition attributes[] = {{0, kg::AttributeKind::Float, 3, false, 0},
                                                  {1, kg::AttributeKind::UnsignedByte, 4, true, 0}};
    ASSERT_EQ(geometry.buffers[0].attributes.size(), std::size(attributes));
    for (std::size_t i = 0; i < std::size(attributes); ++i) {
        const auto& actual = geometry.buffers[0].attributes[i];
        EXPECT_EQ(actual.location, attributes[i].location);
        EXPECT_EQ(actual.kind, attributes[i].kind) << "location " << actual.location;
        EXPECT_EQ(actual.component_count, attributes[i].component_count) << "location " << actual.location;
        EXPECT_EQ(actual.normalized, attributes[i].normalized) << "location " << actual.location;
        EXPECT_EQ(actual.divisor, 0u) << "location " << actual.location;
    }

    const Line lines[] = {
        {{0, 0, 0}, {1, 0, 0}, Color{255, 0, 0, 255}},
        {{0, 1, 0}, {0, 2, 0}, Color{0, 255, 0, 128}},
        {{1, 1, 1}, {-1, -1, -1}, Color{1, 2, 3, 4}},
    };
    renderer->set_lines(lines);
    ASSERT_EQ(renderer->vertices().size(), 6u);
    EXPECT_EQ(renderer->line_indices().size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(renderer->line_indices()[i], (kg::LineDefinition{2 * i, 2 * i + 1}));
        const Pixel colour{lines[i].color.r, lines[i].color.g, lines[i].color.b, lines[i].color.a};
        EXPECT_EQ(renderer->vertices()[2 * i].position, lines[i].begin);
        EXPECT_EQ(renderer->vertices()[2 * i + 1].position, lines[i].end);
        EXPECT_EQ(renderer->vertices()[2 * i].color, colour);
        EXPECT_EQ(renderer->vertices()[2 * i + 1].color, colour);
    }

    renderer->set_lines({});
    EXPECT_TRUE(renderer->vertices().empty());
    EXPECT_TRUE(renderer->line_indices().empty());
}

TEST(DebugRenderer, RendersOneDrawInsideItsDebugGroupOrNothing) {
    auto server = std::make_shared<RecordingServer>();
    auto renderer = DebugRenderer::create(*server);
    ASSERT_TRUE(renderer.has_value());
    const auto shaders = shaders::ShadersContainer::create(*server);
    ASSERT_TRUE(shaders.has_value());
    cache::UniformBufferCache uniforms(server);
    const auto target = std::make_shared<RecordingServer::FrameBuffer>();
    const kg::Viewport viewport{{0, 0}, {8, 8}};
    const glm::mat4 view_projection(2.0f);

    struct Case {
        const char* name;
        std::vector<Line> lines;
        bool missing_pass;
        std::size_t draws;
        std::string error;
    };
    const Case cases[] = {
        {"no lines", {}, false, 0, ""},
        {"two lines", {Line{}, Line{}}, false, 1, ""},
        {"a shader without its pass", {Line{}}, true, 0, "Custom error: No render pass with name Primary!"},
    };
    for (const Case& c : cases) {
        server->events.clear();
        target->draws.clear();
        renderer->set_lines(c.lines);
        const shaders::ShadersContainer empty;
        const auto drawn = renderer->render(*server, uniforms, viewport, target, view_projection,
                                            c.missing_pass ? empty : *shaders);
        EXPECT_EQ(server->events, (std::vector<std::string>{"push DebugRendering", "pop DebugRendering"}))
            << c.name;
        EXPECT_EQ(target->draws.size(), c.draws) << c.name;
        if (!c.error.empty()) {
            ASSERT_FALSE(drawn.has_value()) << c.name;
            EXPECT_EQ(drawn.error().to_string(), c.error);
            continue;
        }
        ASSERT_TRUE(drawn.has_value()) << c.name;
        EXPECT_EQ(drawn->draw_calls, c.draws) << c.name;
        EXPECT_EQ(drawn->triangles_rendered, c.lines.size()) << c.name << ": one element per line";
        if (c.draws == 1) {
            EXPECT_EQ(target->draws[0].parameters,
                      shaders->debug.get(ImmutableString("Primary"))->get().draw_parameters);
            EXPECT_EQ(target->draws[0].viewport, viewport);
        }
    }
}

class DebugRendererGlTest : public BuiltInGlTest {};

TEST_F(DebugRendererGlTest, LinesAreHiddenBehindNearerGeometryAndShownAtItsDepth) {
    auto renderer = DebugRenderer::create(*server);
    ASSERT_TRUE(renderer.has_value());
    const auto target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, kg::PixelKind::D24S8, 16);
    const kg::Viewport view{{0, 0}, {16, 16}};
    target->clear(view, Color{0, 0, 0, 255}, 1.0f, 0);

    // A quad over the left half at clip depth 0, its depth written.
    const glm::mat4 identity_matrix(1.0f);
    const auto left_half = glt::quad(*server, 0.0f, -1.0f, -1.0f, 0.0f, 1.0f);
    kg::DrawParameters writes_depth = glt::plain_draw();
    writes_depth.depth_write = true;
    writes_depth.depth_test = kg::CompareFunc::Always;
    const cache::PropertyGroup<1> identity(std::array{
        NamedValue<MaterialPropertyRef>{ImmutableString("worldViewProjection"), {&identity_matrix}}});
    const cache::RenderMaterial<2> material(
        std::array{NamedValue<GpuResourceBinding>{
                       ImmutableString("diffuseTexture"),
                       GpuResourceBinding::texture(resources->white_dummy, resources->nearest_clamp_sampler)},
                   NamedValue<GpuResourceBinding>{ImmutableString("properties"),
                                                  GpuResourceBinding::property_group(identity)}});
    ASSERT_TRUE(resources->shaders.blit.run_pass(ImmutableString("Primary"), target, left_half, view,
                                                 material, *uniforms, kg::element_range::Full{},
                                                 &writes_depth));

    // Pixel rows 4 and 11, through their centres, across the whole width.
    const auto row_y = [](int row) { return (float(row) + 0.5f) / 8.0f - 1.0f; };
    const Line lines[] = {
        {{-1.0f, row_y(4), 0.5f}, {1.0f, row_y(4), 0.5f}, Color{255, 0, 0, 255}},    // behind the quad
        {{-1.0f, row_y(11), 0.0f}, {1.0f, row_y(11), 0.0f}, Color{0, 255, 0, 200}},  // at its depth
    };
    renderer->set_lines(lines);
    const auto drawn =
        renderer->render(*server, *uniforms, view, target, identity_matrix, resources->shaders);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(drawn->draw_calls, 1u);

    const auto bytes = *target->read_pixels(kg::ReadTarget::color(0));
    const Pixel quad_colour{255, 255, 255, 255};
    const Pixel background{0, 0, 0, 255};
    for (std::size_t x = 1; x < 15; ++x) {
        const bool covered = x < 8;
        EXPECT_EQ(glt::pixel_at(bytes, 16, x, 4), (covered ? quad_colour : Pixel{255, 0, 0, 255}))
            << "behind the quad at " << x;
        EXPECT_EQ(glt::pixel_at(bytes, 16, x, 11), (Pixel{0, 255, 0, 200})) << "at the quad's depth at " << x;
        EXPECT_EQ(glt::pixel_at(bytes, 16, x, 7), covered ? quad_colour : background) << "no line at " << x;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
