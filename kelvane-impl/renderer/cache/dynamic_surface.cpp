#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_impl::renderer::cache {

namespace mb = scene::mesh::buffer;
using scene::mesh::surface::SurfaceData;

namespace {

constexpr std::size_t initial_vertex_bytes = 4096;
constexpr std::size_t initial_triangles = 12288;

SurfaceResource new_surface(std::span<const VertexAttributeDescriptor> layout) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(initial_vertex_bytes);
    auto vertices = mb::VertexBuffer::new_with_layout(layout, 0, mb::BytesStorage(std::move(bytes)));
    if (!vertices) {
        common::panic(fmt::format("A dynamic surface cannot have the vertex layout it was asked for: {}",
                                  vertices.error().to_string()));
    }
    std::vector<kelvane_math::TriangleDefinition> triangles;
    triangles.reserve(initial_triangles);
    return SurfaceResource::new_embedded(
        std::make_unique<SurfaceData>(std::move(*vertices), mb::TriangleBuffer(std::move(triangles))));
}

bool same_layout(std::span<const VertexAttributeDescriptor> a, std::span<const VertexAttributeDescriptor> b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

SurfaceResource DynamicSurfaceCache::get_or_create(std::uint64_t key,
                                                   std::span<const VertexAttributeDescriptor> layout) {
    auto& pools = pools_[key];
    auto pool = std::find_if(pools.begin(), pools.end(),
                             [&](const DynamicSurfacePool& p) { return same_layout(p.layout, layout); });
    if (pool == pools.end()) {
        pools.push_back(DynamicSurfacePool{{layout.begin(), layout.end()}, {}, 0});
        pool = std::prev(pools.end());
    }
    if (pool->cursor == pool->surfaces.size()) pool->surfaces.push_back(new_surface(layout));
    return pool->surfaces[pool->cursor++];
}

void DynamicSurfaceCache::clear() {
    for (auto key = pools_.begin(); key != pools_.end();) {
        auto& pools = key->second;
        std::erase_if(pools, [](const DynamicSurfacePool& pool) { return pool.cursor == 0; });
        if (pools.empty()) {
            key = pools_.erase(key);
            continue;
        }
        for (DynamicSurfacePool& pool : pools) {
            pool.surfaces.resize(pool.cursor);
            pool.cursor = 0;
            for (const SurfaceResource& surface : pool.surfaces) {
                auto data = surface.data_ref();  // a surface not loaded stops here
                SurfaceData& surface_data = data.get_mut();
                surface_data.vertex_buffer.modify().clear();
                surface_data.geometry_buffer.modify().clear();
            }
        }
        ++key;
    }
}

std::size_t DynamicSurfaceCache::pool_count() const {
    std::size_t count = 0;
    for (const auto& [key, pools] : pools_) count += pools.size();
    return count;
}

std::size_t DynamicSurfaceCache::surface_count() const {
    std::size_t count = 0;
    for (const auto& [key, pools] : pools_) {
        for (const auto& pool : pools) count += pool.surfaces.size();
    }
    return count;
}

}  // namespace kelvane_impl::renderer::cache
