#include "kelvane-impl/scene/terrain/heightfield.hpp"

#include <algorithm>
#include <limits>

#include "kelvane-impl/scene/terrain/terrain.hpp"

namespace kelvane_impl::scene::terrain {

std::optional<Heightfield> heightfield_of(const Terrain& terrain, glm::vec3 local_scale) {
    const std::vector<Chunk>& chunks = terrain.chunks();
    const glm::uvec2 map = terrain.height_map_size();
    if (chunks.empty() || map.x < 4 || map.y < 4) return std::nullopt;
    glm::ivec2 lowest(std::numeric_limits<std::int32_t>::max());
    glm::ivec2 highest(std::numeric_limits<std::int32_t>::min());
    for (const Chunk& chunk : chunks) {
        lowest = glm::min(lowest, chunk.grid_position);
        highest = glm::max(highest, chunk.grid_position);
    }
    const std::uint64_t cols = std::uint64_t(std::int64_t{highest.x} - lowest.x + 1);
    const std::uint64_t rows = std::uint64_t(std::int64_t{highest.y} - lowest.y + 1);
    const std::uint64_t inner_x = map.x - 3;
    const std::uint64_t inner_y = map.y - 3;
    const std::uint64_t ncols = inner_x * cols + 1;
    const std::uint64_t nrows = inner_y * rows + 1;
    // A grid this large is no terrain the engine made; refuse it rather
    // than allocate without bound.
    if (ncols * nrows > (std::uint64_t{1} << 28)) return std::nullopt;

    Heightfield field;
    field.columns = static_cast<std::uint32_t>(ncols);
    field.rows = static_cast<std::uint32_t>(nrows);
    field.heights.assign(ncols * nrows, 0.0f);
    field.solid.assign((ncols - 1) * (nrows - 1), true);
    const auto origin = [&](const Chunk& chunk) {
        return glm::u64vec2(std::uint64_t(std::int64_t{chunk.grid_position.x} - lowest.x) * inner_x,
                            std::uint64_t(std::int64_t{chunk.grid_position.y} - lowest.y) * inner_y);
    };
    for (const Chunk& chunk : chunks) {
        if (!chunk.heightmap) continue;
        std::optional<LockedTexture> locked = lock_texture(*chunk.heightmap);
        if (!locked) continue;
        const auto samples = locked->texture.data_of_type<float>();
        if (!samples || samples->size() < std::size_t{map.x} * map.y) continue;
        const glm::u64vec2 o = origin(chunk);
        for (std::uint64_t iy = 0; iy <= inner_y; ++iy) {
            for (std::uint64_t ix = 0; ix <= inner_x; ++ix) {
                const float texel = (*samples)[(iy + 1) * map.x + ix + 1];
                field.heights[(o.y + iy) * ncols + o.x + ix] = texel * local_scale.y;
            }
        }
    }
    if (terrain.holes_enabled()) {
        for (const Chunk& chunk : chunks) {
            if (!chunk.hole_mask) continue;
            std::optional<LockedTexture> locked = lock_texture(*chunk.hole_mask);
            if (!locked) continue;
            const auto bytes = locked->texture.data_of_type<std::uint8_t>();
            if (!bytes || bytes->size() < inner_x * inner_y) continue;
            const glm::u64vec2 o = origin(chunk);
            for (std::uint64_t iy = 0; iy < inner_y; ++iy) {
                for (std::uint64_t ix = 0; ix < inner_x; ++ix)
                    field.solid[(o.y + iy) * (ncols - 1) + o.x + ix] = (*bytes)[iy * inner_x + ix] >= 128;
            }
        }
    }
    const glm::vec2 chunk_size = terrain.chunk_size();
    field.scale = glm::vec3(static_cast<float>(cols) * (chunk_size.x * local_scale.x), 1.0f,
                            static_cast<float>(rows) * (chunk_size.y * local_scale.z));
    return field;
}

graph::physics::TrimeshShape solid_cells_trimesh(const Heightfield& field) {
    graph::physics::TrimeshShape mesh;
    if (field.rows < 2 || field.columns < 2) return mesh;
    mesh.vertices.reserve(std::size_t{field.rows} * field.columns);
    // Row 0 and column 0 at the negative ends, the grid centred on the origin.
    for (std::uint32_t r = 0; r < field.rows; ++r) {
        const float z = (static_cast<float>(r) / static_cast<float>(field.rows - 1) - 0.5f) * field.scale.z;
        for (std::uint32_t c = 0; c < field.columns; ++c) {
            const float x =
                (static_cast<float>(c) / static_cast<float>(field.columns - 1) - 0.5f) * field.scale.x;
            mesh.vertices.emplace_back(x, field.height(r, c) * field.scale.y, z);
        }
    }
    const auto index = [&](std::uint32_t r, std::uint32_t c) { return r * field.columns + c; };
    for (std::uint32_t r = 0; r + 1 < field.rows; ++r) {
        for (std::uint32_t c = 0; c + 1 < field.columns; ++c) {
            if (!field.solid[std::size_t{r} * (field.columns - 1) + c]) continue;
            const std::uint32_t a = index(r, c), b = index(r + 1, c), d = index(r + 1, c + 1),
                                e = index(r, c + 1);
            mesh.indices.insert(mesh.indices.end(), {a, b, d, d, e, a});
        }
    }
    return mesh;
}

}  // namespace kelvane_impl::scene::terrain
