#include "kelvane-impl/scene/tilemap/tile_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "common/numeric.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::tilemap {

namespace kv = kelvane_core::visitor;
using mesh::vertex::SpriteVertex;
using renderer::RenderControlFlow;

namespace {

constexpr std::array<kelvane_math::TriangleDefinition, 2> tile_quad_triangles = {
    kelvane_math::TriangleDefinition{{0, 1, 2}}, kelvane_math::TriangleDefinition{{2, 3, 0}}};

glm::u8vec4 tile_vertex_color(Color color) {
    return {color.r, color.g, color.b, color.a};
}

// Whether the page has an entry at `tile`: tiles of atlas and freeform pages,
// non-empty cells of reference pages.
bool page_has_tile(const tileset::TileSetPage& page, GridPosition tile) {
    namespace ps = tileset::page_source;
    if (const auto* atlas = std::get_if<ps::Atlas>(&page.source)) return atlas->value.tiles.contains(tile);
    if (const auto* freeform = std::get_if<ps::Freeform>(&page.source)) return freeform->value.contains(tile);
    if (const auto* transform = std::get_if<ps::Transform>(&page.source))
        return transform->value.tiles.get(tile) != nullptr;
    const auto& animation = std::get<ps::Animation>(page.source);
    return animation.value.tiles.get(tile) != nullptr;
}

// The cell under a world point: the grid point through `to_grid`, floored
// and saturated into 32 bits.
GridPosition cell_under(const glm::mat4& to_grid, const glm::vec3& point) {
    glm::vec4 grid = to_grid * glm::vec4(point, 1.0f);
    if (grid.w != 0.0f) grid /= grid.w;
    return {common::saturating_cast<std::int32_t>(std::floor(grid.x)),
            common::saturating_cast<std::int32_t>(std::floor(grid.y))};
}

// The data a locked resource holds, when it is loaded and of type T.
template <class T>
const T* loaded_tile_resource(const kelvane_resource::ResourceHeader& header) {
    if (!header.state.is_ok()) return nullptr;
    return dynamic_cast<const T*>(header.state.data());
}

void run_tile_map_effects(const std::vector<SharedTileMapEffect>& effects, TileMapRenderContext& context) {
    for (const SharedTileMapEffect& effect : effects) {
        auto locked = effect->safe_lock();
        (*locked)->render_effect(context);
    }
}

}  // namespace

SharedTileMapEffect share_effect(std::unique_ptr<TileMapEffect> effect) {
    return std::make_shared<kelvane_core::sync::Mutex<std::unique_ptr<TileMapEffect>>>(std::move(effect));
}

// ---- one draw ----

TileMapRenderContext::TileMapRenderContext(renderer::RenderContext& render_context_,
                                           HiddenTiles& hidden_tiles_, node::NodeHandle tile_map_handle_,
                                           const glm::mat4& transform_, const TileSet* tile_set_,
                                           std::optional<TileRect> visible_bounds_)
    : render_context(render_context_),
      hidden_tiles(hidden_tiles_),
      tile_map_handle(tile_map_handle_),
      transform(transform_),
      tile_set(tile_set_),
      visible_bounds(visible_bounds_),
      sort_key_(mesh::sort_key(render_context_.observer_info.view_matrix, glm::vec3(transform_[3]))) {}

void TileMapRenderContext::draw_tile(GridPosition position, TileDefinitionHandle handle) {
    namespace ps = tileset::page_source;
    if (handle.is_empty()) return;
    if (tile_set == nullptr) return draw_missing_tile(position);
    const tile_source::tile_set_position::Tile cell = handle.widen();
    // A page that exists but lacks the tile draws nothing: the cell was
    // cleared on purpose, not lost.
    if (const tileset::TileSetPage* page = tile_set->page(cell.page);
        page != nullptr && !page_has_tile(*page, cell.tile))
        return;
    const std::optional<TileDefinitionHandle> redirected = tile_set->redirect_handle(cell);
    if (!redirected) return draw_missing_tile(position);
    if (redirected->is_empty()) return;
    const tileset::TileData* tile_data = tile_set->get_tile_data(cell);
    const tileset::TileSetPage* page = tile_set->page(redirected->page_position());
    if (page == nullptr) return draw_missing_tile(position);
    const GridPosition tile = redirected->tile_position();
    if (const auto* freeform = std::get_if<ps::Freeform>(&page->source)) {
        const tileset::TileDefinition* definition = freeform->value.get(tile);
        if (definition == nullptr || tile_data == nullptr) return draw_missing_tile(position);
        return push_material_tile(position, definition->material_bounds, tile_data->color);
    }
    const auto* atlas = std::get_if<ps::Atlas>(&page->source);
    if (atlas == nullptr || !atlas->value.tiles.contains(tile)) return draw_missing_tile(position);
    const std::optional<tileset::TileBounds> bounds =
        tileset::atlas_cell_bounds(atlas->value.tile_size, tile);
    if (!bounds || tile_data == nullptr) return draw_missing_tile(position);
    push_material_tile(position, atlas->value.material, *bounds, tile_data->color);
}

void TileMapRenderContext::push_color_tile(GridPosition position, Color color) {
    const glm::vec2 p(static_cast<float>(position.x), static_cast<float>(position.y));
    const glm::u8vec4 c = tile_vertex_color(color);
    using mesh::vertex::place_flat_point;
    const std::array<SpriteVertex, 4> vertices = {
        SpriteVertex{place_flat_point(transform, p + glm::vec2(0.0f, 1.0f)), glm::vec2(0.0f), c},
        SpriteVertex{place_flat_point(transform, p + glm::vec2(1.0f, 1.0f)), glm::vec2(0.0f), c},
        SpriteVertex{place_flat_point(transform, p + glm::vec2(1.0f, 0.0f)), glm::vec2(0.0f), c},
        SpriteVertex{place_flat_point(transform, p), glm::vec2(0.0f), c},
    };
    mesh::vertex::push_sprite_quad(render_context, kelvane_material::standard_2d().resource, sort_key_,
                                   tile_map_handle, vertices, tile_quad_triangles);
}

void TileMapRenderContext::push_material_tile(GridPosition position,
                                              const tileset::TileMaterialBounds& bounds, Color color) {
    push_material_tile(position, bounds.material, bounds.bounds, color);
}

void TileMapRenderContext::push_material_tile(GridPosition position,
                                              const kelvane_material::MaterialResource& material,
                                              const tileset::TileBounds& bounds, Color color) {
    const glm::vec2 p(static_cast<float>(position.x), static_cast<float>(position.y));
    const glm::u8vec4 c = tile_vertex_color(color);
    using mesh::vertex::place_flat_point;
    // Whole pixels of the material's texture, as they are: the tile shader
    // divides by the texture's size.
    const std::array<SpriteVertex, 4> vertices = {
        SpriteVertex{place_flat_point(transform, p + glm::vec2(1.0f, 1.0f)),
                     glm::vec2(bounds.right_top_corner), c},
        SpriteVertex{place_flat_point(transform, p + glm::vec2(0.0f, 1.0f)),
                     glm::vec2(bounds.left_top_corner), c},
        SpriteVertex{place_flat_point(transform, p), glm::vec2(bounds.left_bottom_corner), c},
        SpriteVertex{place_flat_point(transform, p + glm::vec2(1.0f, 0.0f)),
                     glm::vec2(bounds.right_bottom_corner), c},
    };
    mesh::vertex::push_sprite_quad(render_context, material, sort_key_, tile_map_handle, vertices,
                                   tile_quad_triangles);
}

std::optional<TileRect> visible_bounds_of(const kelvane_math::Frustum& frustum,
                                          const glm::mat4& global_transform,
                                          const glm::mat4& tile_map_transform) {
    glm::vec3 normal(global_transform[2]);
    float d = 0.0f;
    const float length = glm::length(normal);
    if (length <= std::numeric_limits<float>::epsilon()) {
        normal = glm::vec3(0.0f, 1.0f, 0.0f);
    } else {
        normal /= length;
        d = -glm::dot(normal, glm::vec3(global_transform[3]));
    }
    const float determinant = glm::determinant(tile_map_transform);
    const glm::mat4 to_grid = determinant != 0.0f && std::isfinite(determinant)
                                  ? glm::inverse(tile_map_transform)
                                  : glm::mat4(0.0f);
    std::optional<TileRect> bounds;
    // The frustum's four side edges, each from a far corner to its near one.
    for (const std::size_t i : {0u, 3u, 1u, 2u}) {
        const glm::vec3 a = frustum.corners[i];
        const glm::vec3 b = frustum.corners[i + 4];
        const float s = -(glm::dot(normal, a) + d) / glm::dot(normal, b - a);
        if (!(s >= 0.0f && s <= 1.0f)) return std::nullopt;
        extend_to(bounds, cell_under(to_grid, a + (b - a) * s));
    }
    return bounds;
}

// ---- the node ----

TileMap::TileMap(const TileMap& other)
    : NodeKind(other),
      base(other.base),
      tile_set(other.tile_set),
      tiles(other.tiles),
      tile_scale(other.tile_scale),
      active_brush(other.active_brush),
      before_effects(other.before_effects),
      after_effects(other.after_effects) {}

TileMap::TileMap(TileMap&& other) noexcept
    : NodeKind(std::move(other)),
      base(std::move(other.base)),
      tile_set(std::move(other.tile_set)),
      tiles(std::move(other.tiles)),
      tile_scale(std::move(other.tile_scale)),
      active_brush(std::move(other.active_brush)),
      before_effects(std::move(other.before_effects)),
      after_effects(std::move(other.after_effects)) {}

TileMap& TileMap::operator=(const TileMap& other) {
    if (this != &other) *this = TileMap(other);
    return *this;
}

TileMap& TileMap::operator=(TileMap&& other) noexcept {
    base = std::move(other.base);
    tile_set = std::move(other.tile_set);
    tiles = std::move(other.tiles);
    tile_scale = std::move(other.tile_scale);
    active_brush = std::move(other.active_brush);
    before_effects = std::move(other.before_effects);
    after_effects = std::move(other.after_effects);
    hidden_tiles.safe_lock()->clear();
    return *this;
}

node::GraphNodeConstructor TileMap::constructor() {
    node::GraphNodeConstructor constructor = node::GraphNodeConstructor::of<TileMap>("kelvane-impl");
    constructor.with_group("2D").with_variant("Tile Map", [] {
        TileMap map(base::BaseBuilder().with_name("Tile Map").build_base());
        map.tiles = std::optional<TileMapDataResource>(
            TileMapDataResource::new_embedded(std::make_unique<data::TileMapData>()));
        return node::Node(std::move(map));
    });
    return constructor;
}

node::VisitResult TileMap::visit(std::string_view name, node::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint8_t version = 0;
    if (auto r = kv::visit(version, "Version", visitor); !r) return r;
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = kv::visit(tile_set, "TileSet", visitor); !r) return r;
    if (auto r = kv::visit(tile_scale, "TileScale", visitor); !r) return r;
    if (auto r = kv::visit(active_brush, "ActiveBrush", visitor); !r) return r;
    if (version != 0) return kv::fail(kv::VisitError::user("Unknown version"));
    return kv::visit(tiles, "Tiles", visitor);
}

glm::mat4 TileMap::tile_map_transform() const {
    glm::mat4 transform = base.global_transform;
    transform[0] = -transform[0];
    return transform;
}

AxisAlignedBoundingBox TileMap::local_bounding_box() const {
    if (!tiles.get()) return {};
    const auto guard = tiles.get()->untyped.lock();
    const auto* map_data = loaded_tile_resource<data::TileMapData>(*guard);
    if (map_data == nullptr) return {};
    // Tracked in 64 bits: the far edge of the last cell may pass 2^31 − 1.
    std::optional<std::int64_t> min_x, min_y, max_x, max_y;
    for (const auto& [key, chunk] : map_data->content) {
        // A chunk lying wholly inside the cells found so far cannot widen
        // them: a big map is bounded by scanning the chunks on its rim only,
        // and every draw asks for the box.
        if (min_x && key.x >= *min_x && key.x + std::int64_t{15} <= *max_x && key.y >= *min_y &&
            key.y + std::int64_t{15} <= *max_y)
            continue;
        data::ChunkIterator cells(chunk, key);
        while (auto cell = cells.next()) {
            const GridPosition p = cell->first;
            min_x = std::min<std::int64_t>(min_x.value_or(p.x), p.x);
            min_y = std::min<std::int64_t>(min_y.value_or(p.y), p.y);
            max_x = std::max<std::int64_t>(max_x.value_or(p.x), p.x);
            max_y = std::max<std::int64_t>(max_y.value_or(p.y), p.y);
        }
    }
    if (!min_x) return {};
    return AxisAlignedBoundingBox::from_min_max(
        glm::vec3(static_cast<float>(-(*max_x + 1)), static_cast<float>(*min_y), 0.0f),
        glm::vec3(static_cast<float>(-*min_x), static_cast<float>(*max_y + 1), 0.0f));
}

AxisAlignedBoundingBox TileMap::world_bounding_box() const {
    return local_bounding_box().transform(base.global_transform);
}

RenderControlFlow TileMap::collect_render_data(renderer::RenderContext& context) {
    if (!should_be_rendered(context.frustum, context.render_mask)) return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text())) return RenderControlFlow::Continue;
    if (!tile_set.get()) return RenderControlFlow::Continue;

    // Locked in this order for the whole draw: tile set, hidden cells,
    // (each effect,) data. Guards release in the reverse order.
    const auto set_guard = tile_set.get()->untyped.lock();
    const TileSet* set = loaded_tile_resource<TileSet>(*set_guard);
    auto hidden = hidden_tiles.safe_lock();
    hidden->clear();
    const glm::mat4 transform = tile_map_transform();
    std::optional<TileRect> bounds;
    if (context.frustum != nullptr)
        bounds = visible_bounds_of(*context.frustum, base.global_transform, transform);
    TileMapRenderContext tile_context(context, *hidden, base.self_handle, transform, set, bounds);

    run_tile_map_effects(before_effects, tile_context);
    bounds = tile_context.visible_bounds;
    if (!tiles.get()) return RenderControlFlow::Continue;
    const auto data_guard = tiles.get()->untyped.lock();
    const auto* map_data = loaded_tile_resource<data::TileMapData>(*data_guard);
    if (map_data == nullptr) return RenderControlFlow::Continue;

    const float time = context.elapsed_time;
    auto draw = [&](GridPosition position, TileDefinitionHandle handle) {
        if (tile_context.hidden_tiles.contains(position)) return;
        if (set != nullptr) {
            if (const auto animated = set->get_animated_version(time, handle)) handle = *animated;
        }
        tile_context.draw_tile(position, handle);
    };
    if (bounds) {
        data::TileMapDataIterator cells = map_data->bounded_iter(bounds);
        while (auto cell = cells.next()) {
            if (bounds->contains(cell->first)) draw(cell->first, cell->second);
        }
    } else {
        data::TileMapDataIterator cells = map_data->iter();
        while (auto cell = cells.next()) draw(cell->first, cell->second);
    }
    run_tile_map_effects(after_effects, tile_context);
    return RenderControlFlow::Continue;
}

std::expected<void, std::string> TileMap::validate(const Scene&) const {
    if (!tile_set.get())
        return std::unexpected(
            std::string("Tile set resource is not set. Tile map will not be rendered correctly!"));
    return {};
}

}  // namespace kelvane_impl::scene::tilemap

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::tilemap::TileMap>;
