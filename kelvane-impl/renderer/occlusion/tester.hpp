#pragma once
// The GPU occlusion tester of one view: which of a set of scene objects can
// be seen past the view's depth. Each object's world box is drawn against
// the depth into a bit mask (one bit per object slot of its 16 × 16 tile),
// the mask is reduced to one 32-bit value per tile and read back without
// waiting; the verdicts land in a grid of observer cells, so culling uses
// answers from an earlier frame taken from about the same place.
//
//   auto tester = OcclusionTester::create(server, 1920, 1080);
//   tester->collect_results(graph);                    // start of a frame
//   const NodeVisibilityMap* cell = tester->grid_cache().cell(camera);
//   ... draw what OcclusionTester::is_visible(cell, node) allows ...
//   tester->try_run_visibility_test(server, graph, nodes, gbuffer_frame, camera, view_projection,
//                                   uniforms, resources);
//
// What callers may rely on:
// - Tiles: (width / 16 + 1) × (height / 16 + 1), one more than the quotient
//   on each axis even when the size divides by 16. A tile lists at most 32
//   objects, nearest first; the read-back is 4 bytes per tile.
// - `create` makes its GPU objects in a fixed order (the depth-stencil
//   texture, the visibility mask, the tile texture, their frame buffer, the
//   optimizer's texture, frame buffer and read buffer, the matrix texture)
//   and returns the first failure with nothing kept.
// - At most one read-back is in flight: a test asked for while one is
//   pending does nothing. `collect_results` never waits.
// - A test from a cell the grid has no map for queues nothing; its empty
//   answer makes the map, and the next test from there queues every object
//   that has no visible verdict. A visible verdict is final for its cell.
// - An object that found no free place in any of its tiles gets no verdict
//   (so it keeps being drawn) instead of a hidden one it could never shed.
// - The box of an object around the observer (widened by 0.005) is always
//   visible: its faces are behind the camera.
// - Handles of nodes that are not alive in the graph are left out of a test.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/occlusion/grid_cache.hpp"
#include "kelvane-impl/renderer/occlusion/optimizer.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::renderer {
struct RendererResources;
}  // namespace kelvane_impl::renderer

namespace kelvane_impl::renderer::occlusion {

using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuResult;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::GraphicsServer;

inline constexpr std::size_t tile_size = 16;                         // pixels on a side
inline constexpr std::size_t max_objects_per_tile = 32;              // one bit each in a 32-bit mask
inline constexpr std::size_t tile_words = 1 + max_objects_per_tile;  // the count, then the objects

// The objects listed per tile, row-major from the top row: per tile its
// count and up to 32 object indices. Its words are the tile texture's
// texels as they are uploaded.
class TileBuffer {
public:
    TileBuffer(std::size_t tiles_across, std::size_t tiles_down);

    std::size_t tiles_across() const { return tiles_across_; }
    std::size_t tiles_down() const { return tiles_down_; }
    std::uint32_t count(std::size_t tile) const { return words_[tile * tile_words]; }
    std::uint32_t object(std::size_t tile, std::size_t slot) const {
        return words_[tile * tile_words + 1 + slot];
    }
    // Lists the object in the tile when it has room; false when it is full.
    bool push(std::size_t tile, std::uint32_t object);
    void clear_counts();
    std::span<const std::uint32_t> words() const { return words_; }

private:
    std::size_t tiles_across_;
    std::size_t tiles_down_;
    std::vector<std::uint32_t> words_;
};

// Instance matrices of the boxes of one test, and the RGBA32F texture the
// "Visibility" shader fetches them from (4 texels, the columns, per matrix).
struct MatrixStorage {
    std::vector<glm::mat4> matrices;
    GpuTexture texture;

    // "MatrixStorage": 4 × 1 texels holding the identity; the list is empty.
    static GpuResult<MatrixStorage> create(GraphicsServer& server);
    // Replaces the texture with the list: min(4n, 1024) texels wide, as many
    // rows as needed, padded with zero matrices. Nothing for an empty list.
    kelvane_graphics::GpuResult<void> upload();
};

// Nearest first: squared distance × 1000, cut to an unsigned 64-bit integer
// (negative and not-a-number give 0, too large gives the largest).
std::uint64_t distance_key(glm::vec3 node_position, glm::vec3 observer_position);

// Sorts live nodes by their distance key, ascending; equal keys keep their
// order.
void sort_by_distance(const scene::graph::Graph& graph, std::vector<NodeHandle>& nodes,
                      glm::vec3 observer_position);

class OcclusionTester {
public:
    static GpuResult<OcclusionTester> create(GraphicsServer& server, std::size_t width, std::size_t height);

    // Starts a test of the nodes against the depth of `depth_source`, unless
    // a read-back is still pending (then nothing happens).
    GpuResult<void> try_run_visibility_test(GraphicsServer& server, const scene::graph::Graph& graph,
                                            std::span<const NodeHandle> nodes,
                                            const GpuFrameBuffer& depth_source, glm::vec3 observer_position,
                                            const glm::mat4& view_projection,
                                            cache::UniformBufferCache& uniform_buffers,
                                            const RendererResources& resources);
    // Lists the queued objects in their tiles, uploads the tile texture and
    // the box matrices.
    GpuResult<void> upload_data(const scene::graph::Graph& graph);
    // When the pending read-back has arrived, files its verdicts under the
    // cell of the test's observer position. Never waits.
    void collect_results(const scene::graph::Graph& graph);
    // Whether the fill draws the node, given the map of the camera's cell:
    // yes unless the map exists and says it was not seen.
    static bool is_visible(const NodeVisibilityMap* cell, NodeHandle node);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t tiles_across() const { return tiles_.tiles_across(); }
    std::size_t tiles_down() const { return tiles_.tiles_down(); }
    const TileBuffer& tiles() const { return tiles_; }
    const MatrixStorage& matrix_storage() const { return matrix_storage_; }
    const GridCache& grid_cache() const { return grid_cache_; }
    // The objects of the current (or pending) test, in test order.
    std::span<const NodeHandle> objects() const { return objects_; }
    const GpuFrameBuffer& frame_buffer() const { return frame_buffer_; }
    const GpuTexture& visibility_mask() const { return visibility_mask_; }
    const GpuTexture& tile_buffer_texture() const { return tile_buffer_texture_; }
    const VisibilityBufferOptimizer& optimizer() const { return optimizer_; }
    const glm::mat4& view_projection() const { return view_projection_; }
    glm::vec3 observer_position() const { return observer_position_; }

private:
    OcclusionTester(std::size_t width, std::size_t height, TileBuffer tiles)
        : width_(width), height_(height), tiles_(std::move(tiles)) {}

    GpuResult<void> draw_boxes(cache::UniformBufferCache& uniform_buffers,
                               const RendererResources& resources);
    GpuResult<void> reduce(GraphicsServer& server, cache::UniformBufferCache& uniform_buffers,
                           const RendererResources& resources);

    std::size_t width_;
    std::size_t height_;
    GpuTexture depth_stencil_texture_;
    GpuTexture visibility_mask_;
    GpuFrameBuffer frame_buffer_;
    GpuTexture tile_buffer_texture_;
    TileBuffer tiles_;
    VisibilityBufferOptimizer optimizer_;
    MatrixStorage matrix_storage_;
    std::vector<NodeHandle> objects_;
    // Per object of the test: whether some tile listed it.
    std::vector<bool> listed_;
    GridCache grid_cache_;
    glm::mat4 view_projection_{0.0f};
    glm::vec3 observer_position_{0.0f};
};

}  // namespace kelvane_impl::renderer::occlusion
