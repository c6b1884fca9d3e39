#include "kelvane-impl/renderer/occlusion/tester.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include <glm/common.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec2.hpp>

#include "common/numeric.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-math/aabb.hpp"

namespace kelvane_impl::renderer::occlusion {

namespace kg = kelvane_graphics;
using kelvane_math::AxisAlignedBoundingBox;

namespace {

// Boxes are widened by this much on every side, so that a flat object still
// has a volume to draw and a camera on a box's face counts as inside it.
constexpr float box_margin = 0.005f;

AxisAlignedBoundingBox widened(AxisAlignedBoundingBox box) {
    box.min -= glm::vec3(box_margin);
    box.max += glm::vec3(box_margin);
    return box;
}

bool contains(const AxisAlignedBoundingBox& box, glm::vec3 p) {
    return p.x >= box.min.x && p.y >= box.min.y && p.z >= box.min.z && p.x <= box.max.x && p.y <= box.max.y &&
           p.z <= box.max.z;
}

glm::vec3 world_position(const scene::node::Node& node) {
    return glm::vec3(node.base().global_transform[3]);
}

std::span<const std::uint8_t> bytes_of(std::span<const std::uint32_t> words) {
    return {reinterpret_cast<const std::uint8_t*>(words.data()), words.size_bytes()};
}

// The pass runner's table: entries in the order of their names' hashes.
// Pointers are sorted and the entries copied once: sorting the bindings
// themselves makes g++ 12 warn, falsely, that a moved one is read
// uninitialised.
std::vector<cache::NamedValue<cache::GpuResourceBinding>> sorted_by_name(
    std::initializer_list<cache::NamedValue<cache::GpuResourceBinding>> entries) {
    std::vector<const cache::NamedValue<cache::GpuResourceBinding>*> order;
    for (const auto& entry : entries) order.push_back(&entry);
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->name.hash() < b->name.hash(); });
    std::vector<cache::NamedValue<cache::GpuResourceBinding>> out;
    out.reserve(order.size());
    for (const auto* entry : order) out.push_back(*entry);
    return out;
}

// Clip x or y over |w| to 0..1 across the screen; not-a-number (w = 0 at
// the eye) goes to 0 rather than anywhere undefined.
float to_unit(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

}  // namespace

// ---- tile list ----

TileBuffer::TileBuffer(std::size_t tiles_across, std::size_t tiles_down)
    : tiles_across_(tiles_across),
      tiles_down_(tiles_down),
      words_(tiles_across * tiles_down * tile_words, 0) {}

bool TileBuffer::push(std::size_t tile, std::uint32_t object) {
    std::uint32_t& count = words_[tile * tile_words];
    if (count >= max_objects_per_tile) return false;
    words_[tile * tile_words + 1 + count] = object;
    ++count;
    return true;
}

void TileBuffer::clear_counts() {
    for (std::size_t tile = 0; tile < tiles_across_ * tiles_down_; ++tile) words_[tile * tile_words] = 0;
}

// ---- matrices ----

GpuResult<MatrixStorage> MatrixStorage::create(GraphicsServer& server) {
    const glm::mat4 identity(1.0f);
    std::array<std::uint8_t, sizeof(glm::mat4)> bytes{};
    std::memcpy(bytes.data(), &identity, sizeof identity);
    kg::GpuTextureDescriptor descriptor;
    descriptor.name = "MatrixStorage";
    descriptor.kind = kg::texture_kind::Rectangle{4, 1};
    descriptor.pixel_kind = kg::PixelKind::RGBA32F;
    descriptor.mip_count = 1;
    descriptor.data = std::span<const std::uint8_t>(bytes);
    descriptor.base_level = 0;
    descriptor.max_level = 1000;
    auto texture = server.create_texture(descriptor);
    if (!texture) return std::unexpected(std::move(texture.error()));
    return MatrixStorage{{}, std::move(*texture)};
}

kg::GpuResult<void> MatrixStorage::upload() {
    if (matrices.empty()) return {};
    const std::size_t texels = 4 * matrices.size();
    const std::size_t width = std::min<std::size_t>(texels, 1024);
    const std::size_t height = std::max<std::size_t>((texels + width - 1) / width, 1);
    std::vector<glm::mat4> padded(matrices);
    padded.resize(width / 4 * height, glm::mat4(0.0f));
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(padded.data()),
                                              padded.size() * sizeof(glm::mat4));
    auto uploaded =
        texture->set_data(kg::texture_kind::Rectangle{width, height}, kg::PixelKind::RGBA32F, 1, bytes);
    if (!uploaded) return std::unexpected(std::move(uploaded.error()));
    return {};
}

// ---- ordering ----

std::uint64_t distance_key(glm::vec3 node_position, glm::vec3 observer_position) {
    const glm::vec3 d = node_position - observer_position;
    const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
    return common::saturating_cast<std::uint64_t>(squared * 1000.0f);
}

void sort_by_distance(const scene::graph::Graph& graph, std::vector<NodeHandle>& nodes,
                      glm::vec3 observer_position) {
    std::vector<std::pair<std::uint64_t, NodeHandle>> keyed;
    keyed.reserve(nodes.size());
    for (const NodeHandle node : nodes) {
        const scene::node::Node* found = graph.try_get(node);
        if (found == nullptr) continue;
        keyed.emplace_back(distance_key(world_position(*found), observer_position), node);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    nodes.clear();
    for (const auto& [key, node] : keyed) nodes.push_back(node);
}

// ---- the tester ----

GpuResult<OcclusionTester> OcclusionTester::create(GraphicsServer& server, std::size_t width,
                                                   std::size_t height) {
    const std::size_t across = width / tile_size + 1;
    const std::size_t down = height / tile_size + 1;
    OcclusionTester tester(width, height, TileBuffer(across, down));

    auto depth = server.create_2d_render_target("OcclusionTesterDepthStencilTexture", kg::PixelKind::D24S8,
                                                width, height);
    if (!depth) return std::unexpected(std::move(depth.error()));
    tester.depth_stencil_texture_ = std::move(*depth);
    auto mask =
        server.create_2d_render_target("OcclusionTesterVisibilityMask", kg::PixelKind::RGBA8, width, height);
    if (!mask) return std::unexpected(std::move(mask.error()));
    tester.visibility_mask_ = std::move(*mask);
    auto tile_texture = server.create_2d_render_target("OcclusionTesterTileBuffer", kg::PixelKind::R32UI,
                                                       across * tile_words, down);
    if (!tile_texture) return std::unexpected(std::move(tile_texture.error()));
    tester.tile_buffer_texture_ = std::move(*tile_texture);
    auto frame_buffer = server.create_frame_buffer(
        kg::Attachment{kg::AttachmentKind::DepthStencil, tester.depth_stencil_texture_, 0, std::nullopt},
        {kg::Attachment{kg::AttachmentKind::Color, tester.visibility_mask_, 0, std::nullopt}});
    if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
    tester.frame_buffer_ = std::move(*frame_buffer);
    auto optimizer = VisibilityBufferOptimizer::create(server, across, down);
    if (!optimizer) return std::unexpected(std::move(optimizer.error()));
    tester.optimizer_ = std::move(*optimizer);
    auto matrices = MatrixStorage::create(server);
    if (!matrices) return std::unexpected(std::move(matrices.error()));
    tester.matrix_storage_ = std::move(*matrices);
    return tester;
}

GpuResult<void> OcclusionTester::try_run_visibility_test(
    GraphicsServer& server, const scene::graph::Graph& graph, std::span<const NodeHandle> nodes,
    const GpuFrameBuffer& depth_source, glm::vec3 observer_position, const glm::mat4& view_projection,
    cache::UniformBufferCache& uniform_buffers, const RendererResources& resources) {
    const auto scope = server.begin_scope("VisibilityTest");
    // One read-back at a time: the pending one still answers the objects of
    // its own test.
    if (optimizer_.read_buffer->is_request_running()) return {};

    view_projection_ = view_projection;
    observer_position_ = observer_position;
    const auto w = static_cast<std::int32_t>(width_);
    const auto h = static_cast<std::int32_t>(height_);
    depth_source->blit_to(frame_buffer_, 0, 0, w, h, 0, 0, w, h, false, true, false);

    objects_.clear();
    if (const NodeVisibilityMap* cell = grid_cache_.cell(observer_position)) {
        for (const NodeHandle node : nodes) {
            if (!graph.is_valid_handle(node)) continue;
            const auto known = cell->find(node);
            if (known == cell->end() || !known->second) objects_.push_back(node);
        }
        sort_by_distance(graph, objects_, observer_position);
    }

    frame_buffer_->clear(kg::Viewport{{0, 0}, {w, h}}, kelvane_core::color::Color{0, 0, 0, 0}, std::nullopt,
                         std::nullopt);
    if (auto uploaded = upload_data(graph); !uploaded) return uploaded;
    if (auto drawn = draw_boxes(uniform_buffers, resources); !drawn) return drawn;
    if (auto reduced = reduce(server, uniform_buffers, resources); !reduced) return reduced;
    return optimizer_.read_buffer->schedule_pixels_transfer(optimizer_.frame_buffer, 0, std::nullopt);
}

GpuResult<void> OcclusionTester::upload_data(const scene::graph::Graph& graph) {
    tiles_.clear_counts();
    listed_.assign(objects_.size(), false);
    matrix_storage_.matrices.clear();
    const float w = static_cast<float>(width_);
    const float h = static_cast<float>(height_);
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        const scene::node::Node* node = graph.try_get(objects_[i]);
        if (node == nullptr) {
            // Gone since it was queued: no tile and no box, but the matrix
            // keeps its place so that index i stays object i.
            matrix_storage_.matrices.emplace_back(0.0f);
            continue;
        }
        const AxisAlignedBoundingBox box = (*node)->world_bounding_box();
        // The box's screen rectangle, y downwards. Corners behind the eye
        // divide by |w| and are clamped, so they stay on the screen's edge.
        glm::vec2 low(w, h);
        glm::vec2 high(0.0f);
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                              (corner & 4) ? box.max.z : box.min.z);
            const glm::vec4 clip = view_projection_ * glm::vec4(p, 1.0f);
            const float x = to_unit((clip.x / std::fabs(clip.w) + 1.0f) / 2.0f) * w;
            const float y = to_unit((1.0f - clip.y / std::fabs(clip.w)) / 2.0f) * h;
            low = glm::min(low, glm::vec2(x, y));
            high = glm::max(high, glm::vec2(x, y));
        }
        const auto tile_of = [](float pixel, std::size_t tiles) {
            return std::min(common::saturating_cast<std::size_t>(pixel) / tile_size, tiles - 1);
        };
        const std::size_t x0 = tile_of(low.x, tiles_.tiles_across());
        const std::size_t x1 = tile_of(high.x, tiles_.tiles_across());
        const std::size_t y0 = tile_of(low.y, tiles_.tiles_down());
        const std::size_t y1 = tile_of(high.y, tiles_.tiles_down());
        for (std::size_t ty = y0; ty <= y1; ++ty) {
            for (std::size_t tx = x0; tx <= x1; ++tx) {
                if (tiles_.push(ty * tiles_.tiles_across() + tx, static_cast<std::uint32_t>(i)))
                    listed_[i] = true;
            }
        }
        const AxisAlignedBoundingBox padded = widened(box);
        const glm::vec3 centre = (padded.min + padded.max) * 0.5f;
        matrix_storage_.matrices.push_back(
            glm::scale(glm::translate(glm::mat4(1.0f), centre), padded.max - padded.min));
    }
    auto uploaded = tile_buffer_texture_->set_data(
        kg::texture_kind::Rectangle{tiles_.tiles_across() * tile_words, tiles_.tiles_down()},
        kg::PixelKind::R32UI, 1, bytes_of(tiles_.words()));
    if (!uploaded) return std::unexpected(std::move(uploaded.error()));
    return matrix_storage_.upload();
}

GpuResult<void> OcclusionTester::draw_boxes(cache::UniformBufferCache& uniform_buffers,
                                            const RendererResources& resources) {
    if (objects_.empty()) return {};
    using cache::GpuResourceBinding;
    const auto tile = static_cast<std::int32_t>(tile_size);
    const auto frame_height = static_cast<float>(height_);
    const cache::PropertyGroup<3> properties(std::array<cache::NamedValue<cache::MaterialPropertyRef>, 3>{{
        {cache::ImmutableString("viewProjection"), cache::MaterialPropertyRef{&view_projection_}},
        {cache::ImmutableString("tileSize"), cache::MaterialPropertyRef{&tile}},
        {cache::ImmutableString("frameBufferHeight"), cache::MaterialPropertyRef{&frame_height}},
    }});
    const std::vector<cache::NamedValue<GpuResourceBinding>> bindings = sorted_by_name({
        {cache::ImmutableString("matrices"),
         GpuResourceBinding::texture(matrix_storage_.texture, resources.nearest_clamp_sampler)},
        {cache::ImmutableString("tileBuffer"),
         GpuResourceBinding::texture(tile_buffer_texture_, resources.nearest_clamp_sampler)},
        {cache::ImmutableString("properties"), GpuResourceBinding::property_group(properties)},
    });
    const kg::Viewport viewport{{0, 0},
                                {static_cast<std::int32_t>(width_), static_cast<std::int32_t>(height_)}};
    auto drawn = resources.shaders.visibility.run_pass_with(
        cache::ImmutableString("Primary"), frame_buffer_, resources.cube, viewport, bindings, uniform_buffers,
        kg::element_range::Full{}, nullptr, objects_.size());
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    return {};
}

GpuResult<void> OcclusionTester::reduce(GraphicsServer& server, cache::UniformBufferCache& uniform_buffers,
                                        const RendererResources& resources) {
    using cache::GpuResourceBinding;
    const auto scope = server.begin_scope("VisibilityOptimizer");
    const kg::Viewport viewport{{0, 0},
                                {static_cast<std::int32_t>(optimizer_.tiles_across),
                                 static_cast<std::int32_t>(optimizer_.tiles_down)}};
    optimizer_.frame_buffer->clear(viewport, kelvane_core::color::Color{0, 0, 0, 0}, std::nullopt,
                                   std::nullopt);
    const glm::mat4 quad_matrix = make_viewport_matrix(static_cast<std::uint32_t>(optimizer_.tiles_across),
                                                       static_cast<std::uint32_t>(optimizer_.tiles_down));
    const auto tile = static_cast<std::int32_t>(tile_size);
    const cache::PropertyGroup<2> properties(std::array<cache::NamedValue<cache::MaterialPropertyRef>, 2>{{
        {cache::ImmutableString("viewProjection"), cache::MaterialPropertyRef{&quad_matrix}},
        {cache::ImmutableString("tileSize"), cache::MaterialPropertyRef{&tile}},
    }});
    const std::vector<cache::NamedValue<GpuResourceBinding>> bindings = sorted_by_name({
        {cache::ImmutableString("visibilityBuffer"),
         GpuResourceBinding::texture(visibility_mask_, resources.nearest_clamp_sampler)},
        {cache::ImmutableString("properties"), GpuResourceBinding::property_group(properties)},
    });
    auto drawn = resources.shaders.visibility_optimizer.run_pass_with(
        cache::ImmutableString("Primary"), optimizer_.frame_buffer, resources.quad, viewport, bindings,
        uniform_buffers, kg::element_range::Full{}, nullptr);
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    return {};
}

void OcclusionTester::collect_results(const scene::graph::Graph& graph) {
    auto data = optimizer_.read_buffer->try_read();
    if (!data) return;
    const std::size_t across = tiles_.tiles_across();
    const std::size_t down = tiles_.tiles_down();
    // The read-back's rows run bottom-up: tile row ty (from the top) is row
    // down − 1 − ty. A short answer reads as nothing seen.
    const auto mask_of = [&](std::size_t tx, std::size_t ty) {
        const std::size_t at = ((down - 1 - ty) * across + tx) * 4;
        std::uint32_t mask = 0;
        if (at + 4 <= data->size()) std::memcpy(&mask, data->data() + at, 4);
        return mask;
    };
    std::vector<bool> seen(objects_.size(), false);
    for (std::size_t ty = 0; ty < down; ++ty) {
        for (std::size_t tx = 0; tx < across; ++tx) {
            const std::size_t tile = ty * across + tx;
            const std::uint32_t mask = mask_of(tx, ty);
            for (std::uint32_t slot = 0; slot < tiles_.count(tile); ++slot) {
                if ((mask >> slot) & 1u) seen[tiles_.object(tile, slot)] = true;
            }
        }
    }
    NodeVisibilityMap& cell = grid_cache_.cell_mut(observer_position_);
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        // No tile had room for it: nothing was learnt, and a hidden verdict
        // would hide it from this cell for good.
        if (i < listed_.size() && listed_[i]) cell[objects_[i]] = seen[i];
    }
    for (auto& [node, visible] : cell) {
        const scene::node::Node* found = graph.try_get(node);
        if (found != nullptr && contains(widened((*found)->world_bounding_box()), observer_position_))
            visible = true;
    }
}

bool OcclusionTester::is_visible(const NodeVisibilityMap* cell, NodeHandle node) {
    if (cell == nullptr) return true;
    const auto found = cell->find(node);
    return found == cell->end() || found->second;
}

}  // namespace kelvane_impl::renderer::occlusion
