// The tile set's derived lookups: the transform map, the animation cache and
// the animated lookup that reads it. Rebuilt on every load, never saved.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/numeric.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

bool comes_before_in_row_order(const TileDefinitionHandle& a, const TileDefinitionHandle& b) {
    if (a.page.y != b.page.y) return a.page.y > b.page.y;
    if (a.page.x != b.page.x) return a.page.x < b.page.x;
    if (a.tile.y != b.tile.y) return a.tile.y > b.tile.y;
    return a.tile.x < b.tile.x;
}

void TileSet::rebuild_transform_map() {
    transform_map.clear();
    for (const auto& [page_position, page] : pages) {
        const auto* transform = std::get_if<page_source::Transform>(&page.source);
        if (transform == nullptr || !tile_source::fits_in_16_bits(page_position)) continue;
        for (const auto& [tile_position, held] : transform->value.tiles) {
            const std::optional<TileDefinitionHandle> cell =
                TileDefinitionHandle::try_new(page_position, tile_position);
            if (!cell) continue;
            // A tile in several cells keeps the first in row order, so the
            // answer does not depend on the hash order.
            const auto [entry, inserted] = transform_map.try_emplace(held, *cell);
            if (!inserted && comes_before_in_row_order(*cell, entry->second)) entry->second = *cell;
        }
    }
}

namespace {

// Any one order of page positions, for the sorted list of pages with frames.
bool comes_before_as_page(const glm::i16vec2& a, const glm::i16vec2& b) {
    return a.x != b.x ? a.x < b.x : a.y < b.y;
}

// The number of cells from `x` rightward on row `y` of the page, stopping
// at the first empty cell or the largest 32-bit x.
std::int32_t row_length(const Tiles& tiles, std::int32_t x, std::int32_t y) {
    std::int64_t length = 1;
    for (std::int64_t next = std::int64_t{x} + 1; next <= INT32_MAX && length < INT32_MAX; ++next, ++length) {
        if (!tiles.contains(GridPosition(static_cast<std::int32_t>(next), y))) break;
    }
    return static_cast<std::int32_t>(length);
}

}  // namespace

void TileSet::rebuild_animation_cache() {
    animation_map.handle_to_animation.clear();
    animation_map.animations.clear();
    // Finding the rows: a row starts at every cell without a left neighbour.
    for (const auto& [page_position, page] : pages) {
        const auto* animation = std::get_if<page_source::Animation>(&page.source);
        if (animation == nullptr) continue;
        const Tiles& tiles = animation->value.tiles;
        for (const auto& [cell, held] : tiles) {
            if (cell.x != INT32_MIN && tiles.contains(GridPosition(cell.x - 1, cell.y))) continue;
            const std::optional<TileDefinitionHandle> start =
                TileDefinitionHandle::try_new(page_position, cell);
            if (!start) continue;
            animation_map.animations.push_back(Animation{*start, row_length(tiles, cell.x, cell.y)});
        }
    }
    // Indexing the rows: a tile that begins some row animates as that row's
    // first frame; among equals the row first in row order wins.
    auto& index = animation_map.handle_to_animation;
    for (std::size_t n = 0; n < animation_map.animations.size(); ++n) {
        const Animation& row = animation_map.animations[n];
        const TileSetPage* row_page = page(row.start.page_position());
        const Tiles& tiles = std::get<page_source::Animation>(row_page->source).value.tiles;
        const GridPosition first = row.start.tile_position();
        for (std::int32_t i = 0; i < row.length; ++i) {
            const std::int64_t x = std::int64_t{first.x} + i;
            if (x > INT16_MAX) break;
            const TileDefinitionHandle* held = tiles.get(GridPosition(static_cast<std::int32_t>(x), first.y));
            if (held == nullptr) continue;
            const AnimationRef candidate{n, i};
            const auto [entry, inserted] = index.try_emplace(*held, candidate);
            if (inserted) continue;
            AnimationRef& existing = entry->second;
            if (existing.offset == 0 && i != 0) continue;
            if (existing.offset != 0 && i == 0) {
                existing = candidate;
                continue;
            }
            const TileDefinitionHandle& existing_start = animation_map.animations[existing.index].start;
            if (comes_before_in_row_order(row.start, existing_start)) existing = candidate;
        }
    }
    auto& frame_pages = animation_map.pages_with_frames;
    frame_pages.clear();
    for (const auto& [tile, ref] : index) {
        if (frame_pages.empty() || frame_pages.back() != tile.page) frame_pages.push_back(tile.page);
    }
    std::sort(frame_pages.begin(), frame_pages.end(), comes_before_as_page);
    frame_pages.erase(std::unique(frame_pages.begin(), frame_pages.end()), frame_pages.end());
}

bool AnimationCache::may_hold(const TileDefinitionHandle& handle) const {
    if (pages_with_frames.empty()) return true;
    return std::binary_search(pages_with_frames.begin(), pages_with_frames.end(), handle.page,
                              comes_before_as_page);
}

std::optional<TileDefinitionHandle> TileSet::get_animated_version(float time,
                                                                  const TileDefinitionHandle& handle) const {
    if (!animation_map.may_hold(handle)) return std::nullopt;
    const auto found = animation_map.handle_to_animation.find(handle);
    if (found == animation_map.handle_to_animation.end()) return std::nullopt;
    const AnimationRef ref = found->second;
    if (ref.index >= animation_map.animations.size()) return std::nullopt;
    const Animation& row = animation_map.animations[ref.index];
    if (row.length <= 0) return std::nullopt;
    const TileSetPage* row_page = page(row.start.page_position());
    if (row_page == nullptr) return std::nullopt;
    const auto* animation = std::get_if<page_source::Animation>(&row_page->source);
    if (animation == nullptr) return std::nullopt;

    // The frame of the row's cycle at this time; negative times run the same
    // cycle backwards, and a time or rate that gives no number shows frame 0.
    const float length = static_cast<float>(row.length);
    const float frames = time * animation->value.frame_rate;
    float remainder = std::fmod(frames, length);
    if (remainder < 0.0f) remainder += std::abs(length);
    std::int32_t frame = common::saturating_cast<std::int32_t>(std::floor(remainder));
    if (frame < 0) frame = 0;
    if (frame > row.length - 1) frame = row.length - 1;

    const std::int64_t k = (std::int64_t{ref.offset} + frame) % row.length;
    const std::int64_t x = std::int64_t{row.start.tile.x} + (k < 0 ? k + row.length : k);
    if (x > INT32_MAX) return std::nullopt;
    const TileDefinitionHandle* shown =
        animation->value.tiles.get(GridPosition(static_cast<std::int32_t>(x), row.start.tile.y));
    return shown != nullptr ? std::optional(*shown) : std::nullopt;
}

}  // namespace kelvane_impl::scene::tilemap::tileset
