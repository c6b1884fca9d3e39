// The capture distance on a real GL context: a probe face's finished frame
// gets d / (d + 16 m) in its alpha, 1 for the sky, and keeps its colour.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/capture_distance.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;

constexpr float capture_z_near = 0.1f;  // m
constexpr float capture_z_far = 100.0f;

// The window depth of a point `distance` ahead on the view's axis.
float window_depth_at(float distance) {
    const float n = capture_z_near;
    const float f = capture_z_far;
    const float ndc = (f + n) / (f - n) - 2.0f * f * n / ((f - n) * distance);
    return ndc * 0.5f + 0.5f;
}

class CaptureDistanceGl : public kelvane_graphics_gl::testing::GlTest {};

TEST_F(CaptureDistanceGl, AlphaHoldsTheCompressedDistanceAndColourIsKept) {
    auto resources = RendererResources::create(*server);
    ASSERT_TRUE(resources.has_value()) << resources.error();
    auto gbuffer = GBuffer::create(*server, 3, 3);
    ASSERT_TRUE(gbuffer.has_value()) << gbuffer.error();
    auto texture = server->create_2d_render_target("CaptureTarget", kg::PixelKind::RGBA8, 3, 3);
    ASSERT_TRUE(texture.has_value()) << texture.error();
    auto target = server->create_frame_buffer(std::nullopt,
                                              {kg::Attachment{kg::AttachmentKind::Color, *texture, 0, {}}});
    ASSERT_TRUE(target.has_value()) << target.error();
    cache::UniformBufferCache uniform_buffers(server);

    // The middle of three by three texels lies on the view's axis: its
    // distance is its view depth.
    Observer observer;
    observer.viewport = kg::Viewport{{0, 0}, {3, 3}};
    observer.observer_info.view_matrix =
        glm::lookAtRH(glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(1.0f, 2.0f, -7.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    observer.observer_info.projection_matrix =
        glm::perspectiveRH_NO(glm::radians(90.0f), 1.0f, capture_z_near, capture_z_far);
    observer.observer_info.view_projection_matrix =
        observer.observer_info.projection_matrix * observer.observer_info.view_matrix;
    observer.observer_info.observer_position = glm::vec3(1.0f, 2.0f, 3.0f);

    const struct {
        const char* what;
        float depth;
        int alpha;
        int tolerance;
    } cases[] = {
        {"16 m", window_depth_at(16.0f), 128, 1},  // 0.5
        {"48 m", window_depth_at(48.0f), 191, 1},  // 0.75
        {"sky", 1.0f, 255, 0},
    };
    for (const auto& c : cases) {
        (*target)->clear(observer.viewport, kelvane_core::color::Color{10, 20, 30, 40}, std::nullopt,
                         std::nullopt);
        gbuffer->gbuffer_frame->clear(observer.viewport, std::nullopt, c.depth, 0);
        auto drawn = capture_distance::render(*server, observer, gbuffer->depth_texture(), *target,
                                              *resources, uniform_buffers);
        ASSERT_TRUE(drawn.has_value()) << c.what << ": " << drawn.error();
        EXPECT_EQ(drawn->draw_calls, 1u) << c.what;
        const std::optional<std::vector<std::uint8_t>> pixel =
            (*target)->read_pixels(kg::ReadTarget::color(0));
        ASSERT_TRUE(pixel.has_value() && pixel->size() == 9 * 4) << c.what;
        for (std::size_t texel = 0; texel < 9; ++texel) {
            EXPECT_EQ((*pixel)[texel * 4 + 0], 10) << c.what << " texel " << texel;
            EXPECT_EQ((*pixel)[texel * 4 + 1], 20) << c.what << " texel " << texel;
            EXPECT_EQ((*pixel)[texel * 4 + 2], 30) << c.what << " texel " << texel;
        }
        EXPECT_NEAR(int((*pixel)[4 * 4 + 3]), c.alpha, c.tolerance) << c.what;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
