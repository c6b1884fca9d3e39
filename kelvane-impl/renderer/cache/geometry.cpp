#include "kelvane-impl/renderer/cache/geometry.hpp"

#include <vector>

namespace kelvane_impl::renderer::cache {

namespace mb = scene::mesh::buffer;
using kelvane_graphics::AttributeKind;
using kelvane_graphics::GpuResult;

namespace {

AttributeKind attribute_kind(mb::VertexAttributeDataType type) {
    switch (type) {
        case mb::VertexAttributeDataType::F32:
            return AttributeKind::Float;
        case mb::VertexAttributeDataType::U32:
            return AttributeKind::UnsignedInt;
        case mb::VertexAttributeDataType::U16:
            return AttributeKind::UnsignedShort;
        case mb::VertexAttributeDataType::U8:
            break;
    }
    return AttributeKind::UnsignedByte;
}

SurfaceRenderData fresh_entry(GpuGeometryBuffer buffer, const SurfaceData& data) {
    return SurfaceRenderData{std::move(buffer), data.vertex_buffer.modifications_count(),
                             data.geometry_buffer.modifications_count(), data.vertex_buffer.layout_hash()};
}

}  // namespace

GpuResult<GpuGeometryBuffer> from_surface_data(std::string_view name, const SurfaceData& data,
                                               GraphicsServer& server) {
    kelvane_graphics::VertexBufferDescriptor vertices;
    vertices.usage = kelvane_graphics::BufferUsage::StaticDraw;
    vertices.element_size = data.vertex_buffer.vertex_size();
    vertices.data = std::span<const std::uint8_t>(data.vertex_buffer.raw_data());
    // No offsets: the GPU side lays the attributes back to back in this
    // order, which is the dense layout of the vertex buffer.
    for (const mb::VertexAttribute& attribute : data.vertex_buffer.layout()) {
        vertices.attributes.push_back(kelvane_graphics::AttributeDefinition{
            attribute.shader_location, attribute_kind(attribute.data_type), attribute.size,
            attribute.normalized, attribute.divisor});
    }
    kelvane_graphics::GeometryBufferDescriptor descriptor;
    descriptor.name = name;
    descriptor.elements = kelvane_graphics::elements_descriptor::Triangles{data.geometry_buffer.triangles()};
    descriptor.buffers.push_back(std::move(vertices));
    descriptor.usage = kelvane_graphics::BufferUsage::StaticDraw;
    return server.create_geometry_buffer(descriptor);
}

GpuResult<SurfaceRenderData*> GeometryCache::get(GraphicsServer& server, const SurfaceResource& surface) {
    const auto borrowed = surface.data_ref();  // a surface not loaded stops here
    const SurfaceData& data = borrowed.get();

    SurfaceRenderData* entry = entries_.find(*data.cache_index());
    if (entry == nullptr) {
        auto made = from_surface_data("GeometryBuffer", data, server);
        if (!made) return std::unexpected(std::move(made.error()));
        return &entries_.store(fresh_entry(std::move(*made), data), data.cache_index());
    }

    if (entry->layout_hash != data.vertex_buffer.layout_hash()) {
        auto rebuilt = from_surface_data("GeometryBuffer", data, server);
        if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
        *entry = fresh_entry(std::move(*rebuilt), data);
        return entry;
    }
    if (entry->vertex_modifications_count != data.vertex_buffer.modifications_count()) {
        entry->buffer->set_buffer_data(0, data.vertex_buffer.raw_data());
        entry->vertex_modifications_count = data.vertex_buffer.modifications_count();
    }
    if (entry->triangles_modifications_count != data.geometry_buffer.modifications_count()) {
        entry->buffer->set_triangles(data.geometry_buffer.triangles());
        entry->triangles_modifications_count = data.geometry_buffer.modifications_count();
    }
    return entry;
}

void GeometryCache::remove(const SurfaceResource& surface) {
    const auto header = surface.untyped.lock();
    if (const auto* data = dynamic_cast<const SurfaceData*>(header->state.data())) {
        entries_.remove(*data->cache_index());
    }
}

}  // namespace kelvane_impl::renderer::cache
