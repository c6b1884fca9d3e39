// Keeping a terrain's chunks in step when its grid or sizes change: chunks
// added and dropped by the ranges, the patch mesh and trees remade for a new
// block, and the two passes that copy samples across chunk borders so that
// shared edges hold the same heights and margins repeat the neighbours'.
#include <limits>
#include <map>
#include <utility>

#include "kelvane-impl/scene/terrain/terrain.hpp"

namespace kelvane_impl::scene::terrain {

namespace {

// Grid positions ordered as a map key.
struct GridLess {
    bool operator()(glm::ivec2 a, glm::ivec2 b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

// A neighbour's grid position, or none where it cannot be formed at the
// limits of the 32-bit grid.
std::optional<glm::ivec2> offset(glm::ivec2 grid, int dx, int dy) {
    const std::int64_t x = std::int64_t{grid.x} + dx;
    const std::int64_t y = std::int64_t{grid.y} + dy;
    if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
        y < std::numeric_limits<std::int32_t>::min() || y > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return glm::ivec2(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
}

// One copied sample: to[to_position] = from[from_position]; a position
// either view cannot address is skipped.
void copy_sample(const ChunkHeightData& from, glm::ivec2 from_position, ChunkHeightMutData& to,
                 glm::ivec2 to_position) {
    const std::optional<float> value = from[from_position];
    float* target = to[to_position];
    if (value && target != nullptr) *target = *value;
}

}  // namespace

void Terrain::resize(Range<std::int32_t> width, Range<std::int32_t> length) {
    std::vector<Chunk>& chunks = chunks_mut();
    // A later chunk at the same position replaces an earlier one.
    std::map<glm::ivec2, Chunk, GridLess> old;
    for (Chunk& chunk : chunks) old.insert_or_assign(chunk.grid_position, std::move(chunk));
    chunks.clear();
    width_chunks_.set_value_and_mark(width);
    length_chunks_.set_value_and_mark(length);
    const glm::uvec2 inner = *height_map_size_ - 3u;
    std::vector<glm::ivec2> kept;
    std::vector<glm::ivec2> added;
    for (std::int32_t z = length.start; z < length.end; ++z) {
        for (std::int32_t x = width.start; x < width.end; ++x) {
            const glm::ivec2 grid(x, z);
            if (auto found = old.find(grid); found != old.end()) {
                chunks.push_back(std::move(found->second));
                old.erase(found);
                kept.push_back(grid);
                continue;
            }
            Chunk chunk = make_chunk(grid);
            if (holes_enabled_)
                chunk.hole_mask =
                    make_hole_texture(std::vector<std::uint8_t>(std::size_t{inner.x} * inner.y, 255), inner);
            chunks.push_back(std::move(chunk));
            added.push_back(grid);
        }
    }
    for (const glm::ivec2 grid : added) align_chunk_margins(grid);
    for (const glm::ivec2 grid : kept) align_chunk_edges(grid);
    bounding_box_dirty_ = true;
}

glm::uvec2 Terrain::set_block_size(glm::uvec2 size) {
    // A block below 3 vertices has no middle to split its quadrants at.
    const glm::uvec2 block = glm::max(size, glm::uvec2(3));
    const glm::uvec2 previous = block_size_.set_value_and_mark(block);
    geometry_ = TerrainGeometry(block);
    for (Chunk& chunk : chunks_mut()) {
        chunk.block_size = block;
        chunk.update_quad_tree();
    }
    return previous;
}

void Terrain::align_chunk_margins(glm::ivec2 grid) {
    const Chunk* chunk = find_chunk(grid);
    if (chunk == nullptr || !chunk->heightmap) return;
    const int w = static_cast<int>(height_map_size_->x);
    const int h = static_cast<int>(height_map_size_->y);
    ChunkHeightMutData own(*chunk->heightmap);
    // Copies samples of the neighbour at (dx, dy) into this chunk: for each
    // i of count, own(to(i)) = neighbour(from(i)).
    const auto take = [&](int dx, int dy, int count, auto from, auto to) {
        const std::optional<glm::ivec2> at = offset(grid, dx, dy);
        const Chunk* neighbour = at ? find_chunk(*at) : nullptr;
        if (neighbour == nullptr || !neighbour->heightmap || *neighbour->heightmap == *chunk->heightmap)
            return;
        const ChunkHeightData theirs(*neighbour->heightmap);
        for (int i = 0; i < count; ++i) copy_sample(theirs, from(i), own, to(i));
    };
    const auto at = [](int x, int y) { return [=](int) { return glm::ivec2(x, y); }; };
    take(
        -1, 0, h - 2, [&](int y) { return glm::ivec2(w - 4, y); }, [&](int y) { return glm::ivec2(-1, y); });
    take(
        1, 0, h - 2, [&](int y) { return glm::ivec2(1, y); }, [&](int y) { return glm::ivec2(w - 2, y); });
    take(
        0, -1, w - 2, [&](int x) { return glm::ivec2(x, h - 4); }, [&](int x) { return glm::ivec2(x, -1); });
    take(
        0, 1, w - 2, [&](int x) { return glm::ivec2(x, 1); }, [&](int x) { return glm::ivec2(x, h - 2); });
    take(-1, -1, 1, at(w - 4, h - 4), at(-1, -1));
    take(1, -1, 1, at(1, h - 4), at(w - 2, -1));
    take(-1, 1, 1, at(w - 4, 1), at(-1, h - 2));
    take(1, 1, 1, at(1, 1), at(w - 2, h - 2));
}

void Terrain::align_chunk_edges(glm::ivec2 grid) {
    const Chunk* chunk = find_chunk(grid);
    if (chunk == nullptr || !chunk->heightmap) return;
    const int w = static_cast<int>(height_map_size_->x);
    const int h = static_cast<int>(height_map_size_->y);
    const ChunkHeightData own(*chunk->heightmap);
    // Copies this chunk's samples into the neighbour at (dx, dy): for each i
    // of count, neighbour(to(i)) = own(from(i)).
    const auto give = [&](int dx, int dy, int count, auto from, auto to) {
        const std::optional<glm::ivec2> at = offset(grid, dx, dy);
        const Chunk* neighbour = at ? find_chunk(*at) : nullptr;
        if (neighbour == nullptr || !neighbour->heightmap || *neighbour->heightmap == *chunk->heightmap)
            return;
        ChunkHeightMutData theirs(*neighbour->heightmap);
        for (int i = 0; i < count; ++i) copy_sample(own, from(i), theirs, to(i));
    };
    const auto at = [](int x, int y) { return [=](int) { return glm::ivec2(x, y); }; };
    give(
        -1, 0, h - 2, [&](int y) { return glm::ivec2(0, y); }, [&](int y) { return glm::ivec2(w - 3, y); });
    give(
        1, 0, h - 2, [&](int y) { return glm::ivec2(w - 3, y); }, [&](int y) { return glm::ivec2(0, y); });
    give(
        0, -1, w - 2, [&](int x) { return glm::ivec2(x, 0); }, [&](int x) { return glm::ivec2(x, h - 3); });
    give(
        0, 1, w - 2, [&](int x) { return glm::ivec2(x, h - 3); }, [&](int x) { return glm::ivec2(x, 0); });
    give(-1, -1, 1, at(0, 0), at(w - 3, h - 3));
    give(1, -1, 1, at(w - 3, 0), at(0, h - 3));
    give(-1, 1, 1, at(0, h - 3), at(w - 3, 0));
    give(1, 1, 1, at(w - 3, h - 3), at(0, 0));
}

}  // namespace kelvane_impl::scene::terrain
