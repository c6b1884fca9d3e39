#pragma once
// A spot light's shadow: one depth-only map per level, level 0 of `size`
// texels, level 1 half and level 2 a quarter of it (at least 1), shared by
// every spot light and reused light after light. The lighting pass picks
// the level from the light's distance, builds the light's view and
// projection, asks for the map and samples the same level.
//
// What callers may rely on:
// - `create` makes "SpotShadowMapCascade" and its frame buffer for level 0,
//   1, then 2; the first failure comes back and nothing made is kept.
// - A render clears its level's depth and draws the scene's "SpotShadow"
//   passes from the light, inside the debug scope "SpotShadowMap"; the
//   other levels are left alone.
// - A reach the near plane makes degenerate (`reach_makes_a_map`) draws
//   nothing and leaves every map as it was.

#include <array>
#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/renderer/shadow/shadow_map.hpp"

namespace kelvane_impl::renderer::shadow {

struct SpotShadowRenderContext {
    kelvane_graphics::GraphicsServer& server;
    scene::graph::Graph& graph;
    BitMask render_mask = BitMask::all();
    float elapsed_time = 0.0f;
    float z_far = 0.0f;  // the light's reach (m)
    glm::vec3 light_position{0.0f};
    glm::mat4 light_view_matrix{1.0f};
    glm::mat4 light_projection_matrix{1.0f};
    std::size_t level = 0;  // 0 to 2
    ShadowDrawCaches caches;
};

class SpotShadowMapRenderer {
public:
    static constexpr std::size_t level_count = 3;

    static GpuResult<SpotShadowMapRenderer> create(kelvane_graphics::GraphicsServer& server, std::size_t size,
                                                   ShadowMapPrecision precision);

    GpuResult<RenderPassStatistics> render(const SpotShadowRenderContext& context);

    // The depth texture of a level (0 to 2).
    GpuTexture cascade_texture(std::size_t level) const;
    std::size_t size() const { return size_; }
    ShadowMapPrecision precision() const { return precision_; }

private:
    std::array<GpuFrameBuffer, level_count> cascades_;
    std::size_t size_ = 0;
    ShadowMapPrecision precision_ = ShadowMapPrecision::Full;
};

}  // namespace kelvane_impl::renderer::shadow
