#pragma once
// An integer rectangle of tile map cells: the lowest cell (smallest x and y)
// and the number of cells along each axis, each at least 1. Bounds of drawn
// cells and of whole maps are kept in it; where bounds are optional, no
// rectangle means no cell at all, never "everything".

#include <algorithm>
#include <cstdint>
#include <optional>

#include <glm/common.hpp>
#include <glm/vec2.hpp>

namespace kelvane_impl::scene::tilemap {

struct TileRect {
    glm::ivec2 position{0, 0};
    glm::ivec2 size{1, 1};

    // The rectangle of one cell.
    static constexpr TileRect of_cell(glm::ivec2 cell) { return TileRect{cell, {1, 1}}; }

    constexpr bool contains(glm::ivec2 cell) const {
        // Widened: a rectangle that reaches the largest coordinate still
        // holds its last cell.
        return cell.x >= position.x && std::int64_t{cell.x} < std::int64_t{position.x} + size.x &&
               cell.y >= position.y && std::int64_t{cell.y} < std::int64_t{position.y} + size.y;
    }

    // The smallest rectangle holding this one and `cell`.
    constexpr void extend_to(glm::ivec2 cell) {
        const std::int64_t max_x = std::max<std::int64_t>(std::int64_t{position.x} + size.x - 1, cell.x);
        const std::int64_t max_y = std::max<std::int64_t>(std::int64_t{position.y} + size.y - 1, cell.y);
        position = glm::min(position, cell);
        size = glm::ivec2(static_cast<std::int32_t>(max_x - position.x + 1),
                          static_cast<std::int32_t>(max_y - position.y + 1));
    }

    friend constexpr bool operator==(const TileRect&, const TileRect&) = default;
};

// `bounds` grown to hold `cell`, or the cell's own rectangle when there is
// none yet.
constexpr void extend_to(std::optional<TileRect>& bounds, glm::ivec2 cell) {
    if (bounds)
        bounds->extend_to(cell);
    else
        bounds = TileRect::of_cell(cell);
}

}  // namespace kelvane_impl::scene::tilemap
