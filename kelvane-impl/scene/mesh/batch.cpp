#include "kelvane-impl/scene/mesh/batch.hpp"

#include <cstring>
#include <memory>

#include "common/panic.hpp"
#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/vertex_transform.hpp"

namespace kelvane_impl::scene::mesh {

namespace {

// New batches start with room for a few small props.
constexpr std::size_t reserved_vertex_bytes = 4096;
constexpr std::size_t reserved_triangles = 4096;

SurfaceResource new_batch_data(std::span<const buffer::VertexAttributeDescriptor> layout) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(reserved_vertex_bytes);
    auto vertices = buffer::VertexBuffer::new_with_layout(layout, 0, buffer::BytesStorage(std::move(bytes)));
    // The layout came from a valid buffer, or from a node that draws with it.
    if (!vertices) common::panic("A batch layout must be valid: " + vertices.error().to_string());
    std::vector<kelvane_math::TriangleDefinition> triangles;
    triangles.reserve(reserved_triangles);
    return SurfaceResource::new_embedded(std::make_unique<surface::SurfaceData>(
        std::move(*vertices), buffer::TriangleBuffer(std::move(triangles))));
}

Batch& find_or_make(BatchContainer& container, std::span<const buffer::VertexAttributeDescriptor> layout,
                    const MaterialResource& material) {
    const std::uint64_t key = batch_key(layout, material);
    auto found = container.batches.find(key);
    if (found == container.batches.end())
        found = container.batches.emplace(key, Batch{new_batch_data(layout), material}).first;
    return found->second;
}

}  // namespace

std::uint64_t batch_key(std::span<const buffer::VertexAttributeDescriptor> layout,
                        const MaterialResource& material) {
    kelvane_core::hash::FastHasher hasher;
    hasher.write_u64(layout.size());
    for (const buffer::VertexAttributeDescriptor& d : layout) {
        hasher.write_u32(static_cast<std::uint32_t>(d.usage));
        hasher.write_u8(static_cast<std::uint8_t>(d.data_type));
        hasher.write_u8(d.size);
        hasher.write_u8(d.divisor);
        hasher.write_u8(d.shader_location);
        hasher.write_u8(d.normalized ? 1 : 0);
    }
    hasher.write_u64(reinterpret_cast<std::uintptr_t>(material.untyped.identity()));
    return hasher.finish();
}

void BatchContainer::push_triangles(
    renderer::DynamicSurfaceCache&, std::span<const buffer::VertexAttributeDescriptor> layout,
    const MaterialResource& material, RenderPath, std::uint64_t, kelvane_core::pool::Handle<node::Node>,
    const std::function<void(buffer::VertexBufferRefMut&, buffer::TriangleBufferRefMut&)>& append) {
    // The batch owns its geometry, like every other batch: the renderer's
    // per-frame surfaces are emptied every frame and would lose the bake.
    Batch& batch = find_or_make(*this, layout, material);
    auto target = lock_loaded(batch.data);
    if (!target) common::panic("A batch holds its own loaded surface data.");
    buffer::VertexBufferRefMut vertices = target->data.vertex_buffer.modify();
    buffer::TriangleBufferRefMut triangles = target->data.geometry_buffer.modify();
    append(vertices, triangles);
}

void BatchContainer::push(const SurfaceResource& data, const MaterialResource& material, RenderPath,
                          std::uint64_t, renderer::SurfaceInstanceData instance) {
    auto source = lock_loaded(data);
    if (!source) return;
    Batch& batch = find_or_make(*this, descriptors_of(source->data.vertex_buffer), material);
    auto target = lock_loaded(batch.data);
    if (!target) common::panic("A batch holds its own loaded surface data.");
    buffer::VertexBufferRefMut vertices = target->data.vertex_buffer.modify();
    buffer::TriangleBufferRefMut triangles = target->data.geometry_buffer.modify();
    append_transformed(source->data, instance.world_transform, vertices, triangles);
}

void add_positions(const buffer::VertexBuffer& vertices, kelvane_math::AxisAlignedBoundingBox& box) {
    // The first three-float `Position`, read straight from the bytes.
    const buffer::VertexAttribute* position = nullptr;
    for (const buffer::VertexAttribute& attribute : vertices.layout()) {
        if (attribute.usage == buffer::VertexAttributeUsage::Position && attribute.byte_size() == 12) {
            position = &attribute;
            break;
        }
    }
    if (position == nullptr) return;
    const std::vector<std::uint8_t>& bytes = vertices.raw_data();
    const std::size_t stride = vertices.vertex_size();
    for (std::size_t start = 0; start + stride <= bytes.size(); start += stride) {
        glm::vec3 point;
        std::memcpy(&point, bytes.data() + start + position->offset, sizeof(point));
        box.add_point(point);
    }
}

kelvane_math::AxisAlignedBoundingBox BatchContainer::bounding_box() const {
    kelvane_math::AxisAlignedBoundingBox box;
    for (const auto& [key, batch] : batches) {
        if (auto locked = lock_loaded(batch.data)) add_positions(locked->data.vertex_buffer, box);
    }
    return box;
}

BatchContainerWrapper::BatchContainerWrapper(const BatchContainerWrapper& other) {
    container_.safe_lock()->batches = other.lock()->batches;
}

BatchContainerWrapper& BatchContainerWrapper::operator=(const BatchContainerWrapper& other) {
    if (this != &other) {
        auto batches = other.lock()->batches;
        lock()->batches = std::move(batches);
    }
    return *this;
}

}  // namespace kelvane_impl::scene::mesh
