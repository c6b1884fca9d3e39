#include "kelvane-impl/renderer/shadow/point.hpp"

#include <string>

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "common/panic.hpp"
#include "kelvane-graphics-gl/frame_buffer.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"

namespace kelvane_impl::renderer::shadow {

namespace kg = kelvane_graphics;
using kg::CubeMapFace;

const std::array<PointShadowFace, 6> point_shadow_faces{{
    {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, CubeMapFace::PositiveX, "PositiveX"},
    {{-1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, CubeMapFace::NegativeX, "NegativeX"},
    {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, CubeMapFace::PositiveY, "PositiveY"},
    {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, CubeMapFace::NegativeY, "NegativeY"},
    {{0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}, CubeMapFace::PositiveZ, "PositiveZ"},
    {{0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, CubeMapFace::NegativeZ, "NegativeZ"},
}};

namespace {

void check_level(std::size_t level) {
    if (level >= PointShadowMapRenderer::level_count)
        common::panic(fmt::format("a point shadow map has levels 0 to 2, and level {} was asked for", level));
}

// Distances run past 1, which the frame buffer's 8-bit clear colour cannot
// hold: the clear goes to GL itself, through the server's state cache so
// that the cache keeps telling the truth.
void clear_distances(kg::GraphicsServer& server, const GpuFrameBuffer& target, std::size_t edge,
                     float value) {
    auto* gl = dynamic_cast<kelvane_graphics_gl::GlGraphicsServer*>(&server);
    if (gl == nullptr)
        common::panic("a point shadow map is cleared on the OpenGL server, and this one is not");
    const auto& frame_buffer =
        kg::backend_object<kelvane_graphics_gl::GlFrameBuffer>(*target, "an OpenGL frame buffer");
    gl->set_scissor_test(false);
    gl->set_viewport(edge_viewport(edge));
    gl->set_framebuffer(GL_FRAMEBUFFER, frame_buffer.gl_name());
    gl->set_color_write(kg::ColorMask{true, true, true, true});
    const GLfloat color[4] = {value, value, value, value};
    glClearBufferfv(GL_COLOR, 0, color);
}

}  // namespace

glm::mat4 point_face_projection(float reach) {
    // Written out rather than through a tangent, so that the 90° view is
    // exactly square.
    const float n = shadow_z_near;
    glm::mat4 m(0.0f);
    m[0][0] = 1.0f;
    m[1][1] = 1.0f;
    m[2][2] = (reach + n) / (n - reach);
    m[3][2] = 2.0f * reach * n / (n - reach);
    m[2][3] = -1.0f;
    return m;
}

GpuResult<PointShadowMapRenderer> PointShadowMapRenderer::create(kg::GraphicsServer& server, std::size_t size,
                                                                 ShadowMapPrecision precision) {
    PointShadowMapRenderer renderer;
    renderer.size_ = size;
    renderer.precision_ = precision;
    for (std::size_t level = 0; level < level_count; ++level) {
        const std::size_t edge = level_edge(size, level);
        auto depth = server.create_2d_render_target("PointShadowMapDepthTexture", depth_pixel_kind(precision),
                                                    edge, edge);
        if (!depth) return std::unexpected(std::move(depth.error()));
        auto cube = server.create_cube_render_target("PointLightShadowCubeMap", kg::PixelKind::R16F, edge);
        if (!cube) return std::unexpected(std::move(cube.error()));
        auto frame_buffer = server.create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::Depth, std::move(*depth), 0, std::nullopt},
            {kg::Attachment{kg::AttachmentKind::Color, std::move(*cube), 0, std::nullopt}});
        if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
        renderer.cascades_[level] = std::move(*frame_buffer);
    }
    return renderer;
}

GpuTexture PointShadowMapRenderer::cascade_texture(std::size_t level) const {
    return cascade_frame_buffer(level)->color_attachments()[0].texture;
}

const GpuFrameBuffer& PointShadowMapRenderer::cascade_frame_buffer(std::size_t level) const {
    check_level(level);
    return cascades_[level];
}

GpuResult<RenderPassStatistics> PointShadowMapRenderer::render(const PointShadowRenderContext& context) {
    const kg::RenderingScope scope = context.server.begin_scope("PointShadowMap");
    const float reach = context.z_far;
    if (!reach_makes_a_map(reach)) return RenderPassStatistics{};
    check_level(context.level);
    const std::size_t edge = level_edge(size_, context.level);
    const GpuFrameBuffer& target = cascades_[context.level];
    const glm::mat4 projection = point_face_projection(reach);

    RenderPassStatistics statistics;
    for (const PointShadowFace& face : point_shadow_faces) {
        const kg::RenderingScope face_scope = context.server.begin_scope(fmt::format("Face {}", face.name));
        target->set_cubemap_face(0, face.face, 0);
        target->clear(edge_viewport(edge), std::nullopt, 1.0f, std::nullopt);
        // Farther than anything inside the reach can write.
        clear_distances(context.server, target, edge, reach + 1.0f);

        ObserverInfo light_view;
        light_view.view_matrix =
            glm::lookAtRH(context.light_position, context.light_position + face.look, face.up);
        light_view.projection_matrix = projection;
        light_view.view_projection_matrix = projection * light_view.view_matrix;
        light_view.observer_position = context.light_position;
        light_view.z_near = shadow_z_near;
        light_view.z_far = reach;
        auto drawn = draw_shadow_view(
            context.server, context.graph, context.caches, context.render_mask, context.elapsed_time,
            ShadowView{light_view, POINT_SHADOW_PASS_NAME.get(), target, edge, context.light_position});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }
    return statistics;
}

}  // namespace kelvane_impl::renderer::shadow
