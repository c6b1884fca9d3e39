#pragma once
// Uniform memory of a frame. Shader property groups reach the GPU as std140
// blocks, and two caches keep the GPU buffers made per frame near zero:
//
// - `UniformBufferCache` hands out whole uniform buffers pooled by block
//   size: the pass runner stages each property group and gets a buffer here.
//   After `reset` (once per drawn frame) the same buffers are handed out
//   again in the same order, so a steady frame makes none.
// - `UniformMemoryAllocator` packs the frame's many small blocks (camera,
//   lights, instances, bones) first-fit into large pages, one GPU buffer per
//   page, each block at an offset the GPU can bind as a range. `upload`
//   writes each changed page once; `clear` forgets the frame's blocks and
//   keeps the pages, their memory and their buffers.
//
// Both belong to the thread that owns the graphics context. Broken
// invariants (an empty block, one as large as a page, a block over the
// staging capacity, a nested borrow of the pool) stop the program.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-graphics/uniform.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_graphics::FrameworkError;
using kelvane_graphics::GpuBuffer;
using kelvane_graphics::GraphicsServer;

// The capacity of one staged property group.
inline constexpr std::size_t staging_block_capacity = 16384;
using StagingBuffer = kelvane_graphics::UniformBuffer<staging_block_capacity>;
using StagedBlock = kelvane_graphics::BytesStorage<staging_block_capacity>;

// The buffers of one block size, in creation order, and how many of them
// this frame has taken.
struct UniformBufferSet {
    std::vector<GpuBuffer> buffers;
    std::size_t handed_out = 0;
};

class UniformBufferCache {
public:
    explicit UniformBufferCache(std::shared_ptr<GraphicsServer> server) : server_(std::move(server)) {}

    // Pads the block with zeros to a multiple of 16 bytes (in place) and
    // returns a pooled buffer of exactly that size holding it: the next one
    // of its size not handed out since the reset, else a new
    // "UniformBuffer{n}" (n the count of that size so far). A failed
    // creation leaves the pool as it was; a failed write returns its error
    // with the buffer kept and counted as handed out.
    std::expected<GpuBuffer, FrameworkError> write(StagedBlock& block);

    // The start of a frame: every size hands out its first buffer again.
    void reset();
    // Buffers held over all sizes.
    std::size_t pooled_buffer_count() const;

private:
    std::shared_ptr<GraphicsServer> server_;
    kelvane_core::hash::HashMap<std::size_t, UniformBufferSet> sets_;
    bool borrowed_ = false;
};

// Where an allocated block lies: a byte range of a page's buffer.
struct UniformBlockLocation {
    std::size_t page = 0;
    std::size_t offset = 0;  // a multiple of the alignment
    std::size_t size = 0;

    friend bool operator==(const UniformBlockLocation&, const UniformBlockLocation&) = default;
};

struct UniformMemoryPage {
    std::vector<std::uint8_t> bytes;  // capacity: the page size
    bool submitted = false;           // the bytes are in the page's buffer
};

class UniformMemoryAllocator {
public:
    // `alignment` is a power of two.
    UniformMemoryAllocator(std::size_t max_uniform_buffer_size, std::size_t alignment);
    // The page size is the smaller of the GPU's largest uniform block and
    // 1 MiB; blocks are aligned as the GPU binds buffer ranges.
    static UniformMemoryAllocator for_capabilities(const kelvane_graphics::ServerCapabilities& capabilities);

    // Appends a block to the first page with room after its length is raised
    // to the alignment (zero bytes in the gap), else to a new page. An empty
    // block, or one not shorter than a page, stops the program.
    UniformBlockLocation allocate_bytes(std::span<const std::uint8_t> bytes);

    // Makes "UniformMemoryPage{n}" for every page without a buffer, then
    // writes every page not yet submitted in full. The first failure is
    // returned at once; later pages stay unsubmitted.
    std::expected<void, FrameworkError> upload(GraphicsServer& server);

    // Forgets the frame: pages empty and unsubmitted (their memory and
    // buffers kept), no blocks, no shared blocks.
    void clear();

    // Shared blocks: writers that produce identical blocks (bone matrices of
    // instances of one skeleton) allocate them once per frame. A remembered
    // block is found only when its bytes in the page equal `bytes`.
    std::optional<UniformBlockLocation> find_shared(std::uint64_t hash,
                                                    std::span<const std::uint8_t> bytes) const;
    void remember_shared(std::uint64_t hash, UniformBlockLocation location);

    // The buffer of a page, once `upload` has made it; null before.
    const GpuBuffer* page_buffer(std::size_t page) const;
    std::span<const UniformMemoryPage> pages() const { return pages_; }
    std::span<const UniformBlockLocation> blocks() const { return blocks_; }
    std::size_t max_uniform_buffer_size() const { return max_uniform_buffer_size_; }
    std::size_t alignment() const { return alignment_; }

private:
    std::vector<GpuBuffer> buffers_;
    std::vector<UniformMemoryPage> pages_;
    std::vector<UniformBlockLocation> blocks_;
    kelvane_core::hash::HashMap<std::uint64_t, std::vector<UniformBlockLocation>> shared_;
    std::size_t alignment_;
    std::size_t max_uniform_buffer_size_;
};

}  // namespace kelvane_impl::renderer::cache
