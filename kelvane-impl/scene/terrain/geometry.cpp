#include "kelvane-impl/scene/terrain/geometry.hpp"

#include <memory>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace kelvane_impl::scene::terrain {

using kelvane_math::TriangleDefinition;
using mesh::surface::SurfaceData;
using mesh::vertex::StaticVertex;

TerrainGeometry::TerrainGeometry()
    : data(SurfaceResource::new_embedded(std::make_unique<SurfaceData>())),
      quadrants{kelvane_graphics::element_range::Full{}, kelvane_graphics::element_range::Full{},
                kelvane_graphics::element_range::Full{}, kelvane_graphics::element_range::Full{}} {}

TerrainGeometry::TerrainGeometry(glm::uvec2 block_size) {
    if (block_size.x < 2 || block_size.y < 2) common::panic("A terrain block is at least 2 vertices wide.");
    std::vector<StaticVertex> vertices;
    vertices.reserve(std::size_t{block_size.x} * block_size.y);
    for (std::uint32_t z = 0; z < block_size.y; ++z) {
        const float kz = static_cast<float>(z) / static_cast<float>(block_size.y - 1);
        for (std::uint32_t x = 0; x < block_size.x; ++x) {
            const float kx = static_cast<float>(x) / static_cast<float>(block_size.x - 1);
            StaticVertex v = StaticVertex::from_pos_uv_normal(glm::vec3(kx, 0.0f, kz), glm::vec2(kx, kz),
                                                              glm::vec3(0.0f, 1.0f, 0.0f));
            v.tangent = glm::vec4(1.0f, 0.0f, 0.0f, -1.0f);
            vertices.push_back(v);
        }
    }
    const auto index = [&](std::uint32_t x, std::uint32_t z) { return z * block_size.x + x; };
    const glm::uvec2 h = (block_size - 1u) / 2u;
    const glm::uvec2 end = block_size - 1u;
    // Cell rectangles [x0, x1) × [z0, z1) of the quadrants in child order.
    const std::array<std::array<std::uint32_t, 4>, 4> rectangles{{
        {0, h.x, 0, h.y},
        {h.x, end.x, 0, h.y},
        {h.x, end.x, h.y, end.y},
        {0, h.x, h.y, end.y},
    }};
    std::vector<TriangleDefinition> triangles;
    for (std::size_t q = 0; q < 4; ++q) {
        const auto [x0, x1, z0, z1] = rectangles[q];
        const std::size_t offset = triangles.size();
        for (std::uint32_t z = z0; z < z1; ++z) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                const std::uint32_t a = index(x, z);
                const std::uint32_t b = index(x, z + 1);
                const std::uint32_t c = index(x + 1, z + 1);
                const std::uint32_t d = index(x + 1, z);
                triangles.push_back({{a, b, c}});
                triangles.push_back({{c, d, a}});
            }
        }
        quadrants[q] = kelvane_graphics::element_range::Specific{offset, triangles.size() - offset};
    }
    auto vertex_buffer = mesh::buffer::VertexBuffer::new_from_vertices<StaticVertex>(vertices);
    if (!vertex_buffer) common::panic("The terrain patch's vertices fit their own layout.");
    data = SurfaceResource::new_embedded(std::make_unique<SurfaceData>(
        std::move(*vertex_buffer), mesh::buffer::TriangleBuffer(std::move(triangles))));
}

}  // namespace kelvane_impl::scene::terrain
