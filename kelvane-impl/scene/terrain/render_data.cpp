// How a terrain hands its chunks to a render-data storage: for every layer
// and chunk, the patches the chunk's quadtree selects for the observer, each
// one instance of the shared patch mesh with a material of its own that
// carries the node's place in the chunk; and the boxes and debug lines.
#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"

namespace kelvane_impl::scene::terrain {

using renderer::RenderControlFlow;

namespace {

// The distance up to which each level is drawn: the whole chunk out to the
// far plane, each finer level closer, the finest at 0. A tree of one level
// is drawn whole up to the far plane.
std::vector<float> level_ranges(std::uint32_t max_level, float z_far) {
    if (max_level == 0) return {z_far};
    std::vector<float> ranges;
    ranges.reserve(max_level + 1);
    for (std::uint32_t n = 0; n <= max_level; ++n) {
        const float k = static_cast<float>(max_level - n) / static_cast<float>(max_level);
        ranges.push_back(z_far * (k * k * k));
    }
    return ranges;
}

glm::mat4 chunk_transform(const glm::mat4& global, const Chunk& chunk) {
    return glm::translate(global,
                          glm::vec3(static_cast<float>(chunk.grid_position.x) * chunk.physical_size.x, 0.0f,
                                    static_cast<float>(chunk.grid_position.y) * chunk.physical_size.y));
}

// A copy of the layer's material, or none while it is not loaded.
std::optional<kelvane_material::Material> loaded_material(const MaterialResource& resource) {
    auto header = resource.untyped.lock();
    if (!header->state.is_ok()) return std::nullopt;
    const auto* material = dynamic_cast<const kelvane_material::Material*>(header->state.data());
    if (material == nullptr) return std::nullopt;
    return *material;
}

}  // namespace

RenderControlFlow Terrain::collect_render_data(renderer::RenderContext& context) {
    if (!should_be_rendered(context.frustum, context.render_mask)) return RenderControlFlow::Continue;
    if (renderer::is_shadow_pass(context.render_pass_name.text()) && !*base.cast_shadows)
        return RenderControlFlow::Continue;

    // Heights changed since a tree was built: rebuild it before selecting.
    for (Chunk& chunk : chunks_.get_value_mut_silent()) {
        if (!chunk.heightmap) continue;
        std::uint64_t count = 0;
        {
            std::optional<LockedTexture> locked = lock_texture(*chunk.heightmap);
            if (!locked) continue;
            count = locked->texture.modifications_counter();
        }
        auto tree = chunk.quad_tree().safe_lock();
        if (tree->height_mod_count != count)
            *tree = make_quad_tree(chunk.heightmap, chunk.height_map_size, chunk.block_size);
    }

    const glm::uvec2 map = *height_map_size_;
    const float w = static_cast<float>(map.x - 3);
    const float h = static_cast<float>(map.y - 3);
    const glm::vec2 size = *chunk_size_;
    std::vector<SelectedQuadNode> selection;
    for (std::size_t i = 0; i < layers_->size(); ++i) {
        const Layer& layer = (*layers_)[i];
        // A layer still loading is left out of this frame.
        const std::optional<kelvane_material::Material> layer_material = loaded_material(layer.material);
        if (!layer_material) continue;
        for (const Chunk& chunk : *chunks_) {
            // A chunk without a mask for this layer shows none of it.
            if (i >= chunk.layer_masks.size()) continue;
            auto tree = chunk.quad_tree().safe_lock();
            const std::vector<float> ranges = level_ranges(tree->max_level, context.observer_info.z_far);
            const glm::mat4 transform = chunk_transform(base.global_transform, chunk);
            selection.clear();
            tree->root.select(transform, map, size, context.frustum, context.observer_info.observer_position,
                              ranges, selection);
            if (selection.empty()) continue;
            kelvane_material::Material material = *layer_material;
            material.bind(layer.mask_property_name, chunk.layer_masks[i]);
            material.bind(layer.height_map_property_name, chunk.heightmap);
            material.bind(layer.hole_mask_property_name, chunk.hole_mask);
            for (const SelectedQuadNode& node : selection) {
                const float kx = static_cast<float>(node.position.x - 1) / w;
                const float kz = static_cast<float>(node.position.y - 1) / h;
                const float kw = static_cast<float>(node.size.x - 1) / w;
                const float kh = static_cast<float>(node.size.y - 1) / h;
                material.set_property(layer.node_uv_offsets_property_name, glm::vec4(kx, kz, kw, kh));
                const MaterialResource node_material =
                    MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(material));
                const glm::mat4 node_transform =
                    glm::scale(glm::translate(transform, glm::vec3(kx * size.x, 0.0f, kz * size.y)),
                               glm::vec3(kw * size.x, 1.0f, kh * size.y));
                const auto push = [&](kelvane_graphics::ElementRange range) {
                    renderer::SurfaceInstanceData instance;
                    instance.world_transform = node_transform;
                    instance.element_range = range;
                    instance.node_handle = base.self_handle;
                    context.storage.push(geometry_.data, node_material, renderer::RenderPath::Deferred, i,
                                         std::move(instance));
                };
                const auto& drawn = node.drawn_quadrants;
                if (drawn[0] && drawn[1] && drawn[2] && drawn[3]) {
                    push(kelvane_graphics::element_range::Full{});
                    continue;
                }
                for (std::size_t q = 0; q < 4; ++q)
                    if (drawn[q]) push(geometry_.quadrants[q]);
            }
        }
    }
    return RenderControlFlow::Continue;
}

AxisAlignedBoundingBox Terrain::local_bounding_box() const {
    if (!bounding_box_dirty_) return bounding_box_;
    float lowest = kelvane_math::largest_finite_float;
    float highest = -kelvane_math::largest_finite_float;
    for (const Chunk& chunk : *chunks_) {
        if (!chunk.heightmap) continue;
        std::optional<LockedTexture> locked = lock_texture(*chunk.heightmap);
        if (!locked) continue;
        const auto samples = locked->texture.data_of_type<float>();
        if (!samples) continue;
        for (const float v : *samples) {
            // A NaN never wins either comparison.
            if (v < lowest) lowest = v;
            if (v > highest) highest = v;
        }
    }
    const glm::vec2 size = *chunk_size_;
    bounding_box_ = AxisAlignedBoundingBox::from_min_max(
        glm::vec3(static_cast<float>(width_chunks_->start) * size.x, lowest,
                  static_cast<float>(length_chunks_->start) * size.y),
        glm::vec3(static_cast<float>(width_chunks_->end) * size.x, highest,
                  static_cast<float>(length_chunks_->end) * size.y));
    bounding_box_dirty_ = false;
    return bounding_box_;
}

AxisAlignedBoundingBox Terrain::world_bounding_box() const {
    return local_bounding_box().transform(base.global_transform);
}

void Terrain::debug_draw(debug::SceneDrawingContext& context) {
    for (const Chunk& chunk : *chunks_) {
        const glm::mat4 transform = chunk_transform(base.global_transform, chunk);
        auto tree = chunk.quad_tree().safe_lock();
        tree->root.debug_draw(transform, chunk.height_map_size, chunk.physical_size, context);
    }
}

}  // namespace kelvane_impl::scene::terrain
