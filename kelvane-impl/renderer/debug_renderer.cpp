#include "kelvane-impl/renderer/debug_renderer.hpp"

#include <cstring>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/cache/named_values.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

kg::GpuResult<DebugRenderer> DebugRenderer::create(kg::GraphicsServer& server) {
    kg::GeometryBufferDescriptor d;
    d.name = "DebugGeometryBuffer";
    d.elements = kg::elements_descriptor::Lines{};
    d.usage = kg::BufferUsage::DynamicDraw;
    kg::VertexBufferDescriptor vertices;
    vertices.usage = kg::BufferUsage::DynamicDraw;
    vertices.attributes = {kg::AttributeDefinition{0, kg::AttributeKind::Float, 3, false, 0},
                           kg::AttributeDefinition{1, kg::AttributeKind::UnsignedByte, 4, true, 0}};
    vertices.element_size = sizeof(DebugVertex);
    d.buffers.push_back(vertices);
    auto geometry = server.create_geometry_buffer(d);
    if (!geometry) return std::unexpected(std::move(geometry.error()));
    DebugRenderer renderer;
    renderer.geometry_ = std::move(*geometry);
    return renderer;
}

void DebugRenderer::set_lines(std::span<const Line> lines) {
    if (lines.size() >= (std::size_t{1} << 31u)) {
        common::panic("A debug line set holds fewer than 2^31 lines.");
    }
    vertices_.clear();
    line_indices_.clear();
    for (const Line& line : lines) {
        const std::array<std::uint8_t, 4> color{line.color.r, line.color.g, line.color.b, line.color.a};
        const auto first = static_cast<std::uint32_t>(vertices_.size());
        vertices_.push_back(DebugVertex{line.begin, color});
        vertices_.push_back(DebugVertex{line.end, color});
        line_indices_.push_back({first, first + 1});
    }
    geometry_->set_buffer_data(
        0, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(vertices_.data()),
                                         vertices_.size() * sizeof(DebugVertex)));
    geometry_->set_lines(line_indices_);
}

kg::GpuResult<kg::RenderPassStatistics> DebugRenderer::render(
    kg::GraphicsServer& server, cache::UniformBufferCache& uniform_buffers, kg::Viewport viewport,
    const kg::GpuFrameBuffer& target, const glm::mat4& view_projection,
    const shaders::ShadersContainer& shaders) const {
    const auto scope = server.begin_scope("DebugRendering");
    kg::RenderPassStatistics statistics;
    if (line_indices_.empty()) return statistics;

    const cache::PropertyGroup<1> properties(std::array{cache::NamedValue<cache::MaterialPropertyRef>{
        cache::ImmutableString("worldViewProjection"), {&view_projection}}});
    const cache::RenderMaterial<1> material(std::array{cache::NamedValue<cache::GpuResourceBinding>{
        cache::ImmutableString("properties"), cache::GpuResourceBinding::property_group(properties)}});
    auto drawn = shaders.debug.run_pass(cache::ImmutableString("Primary"), target, geometry_, viewport,
                                        material, uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer
