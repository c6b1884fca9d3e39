#pragma once
// A point light's shadow: per level a cube map whose texels hold the
// distance from the light to the nearest caster in their direction, drawn
// face by face from the light's position, with a depth texture of the same
// edge for the depth test. Level 0 faces are `size` texels, level 1 half,
// level 2 a quarter (at least 1). One renderer serves every point light.
//
// What callers may rely on:
// - `create` makes, for level 0, 1 then 2, "PointShadowMapDepthTexture"
//   (depth of the precision), "PointLightShadowCubeMap" (R16F whatever the
//   precision) and their frame buffer; the first failure comes back and
//   nothing made is kept.
// - A render draws all six faces of its level in the order of `faces`,
//   each inside "Face <name>" within the debug scope "PointShadowMap";
//   texels no caster covers read reach + 1. The colour attachment is left
//   on the last face.
// - The distance clear goes through the GL server's cached state (scissor
//   off, the face's viewport, the frame buffer bound, every colour
//   channel written), so the cache agrees with GL afterwards. The server
//   must be the GL one.
// - A reach the near plane makes degenerate (`reach_makes_a_map`) draws
//   nothing and leaves every map as it was.

#include <array>
#include <cstddef>
#include <string_view>

#include <glm/vec3.hpp>

#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-impl/renderer/shadow/shadow_map.hpp"

namespace kelvane_impl::renderer::shadow {

struct PointShadowFace {
    glm::vec3 look;
    glm::vec3 up;
    kelvane_graphics::CubeMapFace face;
    std::string_view name;
};

// The faces in drawing order.
extern const std::array<PointShadowFace, 6> point_shadow_faces;

struct PointShadowRenderContext {
    kelvane_graphics::GraphicsServer& server;
    scene::graph::Graph& graph;
    ShadowDrawCaches caches;
    std::size_t level = 0;  // 0 to 2
    BitMask render_mask = BitMask::all();
    float elapsed_time = 0.0f;
    glm::vec3 light_position{0.0f};
    float z_far = 0.0f;  // the light's reach (m)
};

class PointShadowMapRenderer {
public:
    static constexpr std::size_t level_count = 3;

    static GpuResult<PointShadowMapRenderer> create(kelvane_graphics::GraphicsServer& server,
                                                    std::size_t size, ShadowMapPrecision precision);

    GpuResult<RenderPassStatistics> render(const PointShadowRenderContext& context);

    // The distance cube of a level (0 to 2).
    GpuTexture cascade_texture(std::size_t level) const;
    // The frame buffer of a level, for its depth texture.
    const GpuFrameBuffer& cascade_frame_buffer(std::size_t level) const;
    std::size_t size() const { return size_; }
    ShadowMapPrecision precision() const { return precision_; }

private:
    std::array<GpuFrameBuffer, level_count> cascades_;
    std::size_t size_ = 0;
    ShadowMapPrecision precision_ = ShadowMapPrecision::Full;
};

// The projection of every face: 90° square, from the near plane to `reach`.
glm::mat4 point_face_projection(float reach);

}  // namespace kelvane_impl::renderer::shadow
