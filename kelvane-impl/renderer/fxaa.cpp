#include "kelvane-impl/renderer/fxaa.hpp"

#include <algorithm>
#include <array>

#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/post_values.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

kg::GpuResult<kg::RenderPassStatistics> FxaaRenderer::render(kg::GraphicsServer& server,
                                                             kg::Viewport viewport,
                                                             const kg::GpuTexture& input,
                                                             const kg::GpuFrameBuffer& target,
                                                             cache::UniformBufferCache& uniform_buffers,
                                                             const RendererResources& resources, bool high) {
    const auto scope = server.begin_scope("FXAA");
    const std::uint32_t w = static_cast<std::uint32_t>(std::max(viewport.size.x, 1));
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(viewport.size.y, 1));
    const glm::mat4 matrix = make_viewport_matrix(w, h);
    const glm::vec2 inverse_screen_size(1.0f / float(w), 1.0f / float(h));
    const cache::PropertyGroup<2> properties(std::array{
        post::value("worldViewProjection", &matrix), post::value("inverseScreenSize", &inverse_screen_size)});
    const cache::RenderMaterial<2> material(std::array{
        post::texture("screenTexture", input, resources.linear_clamp_sampler), post::properties(properties)});
    const cache::RenderPassContainer& shader = high ? resources.shaders.fxaa_high : resources.shaders.fxaa;
    auto drawn = shader.run_pass(cache::ImmutableString("Primary"), target, resources.quad, viewport,
                                 material, uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    kg::RenderPassStatistics statistics;
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer
