#include "kelvane-impl/renderer/cache/uniform.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_impl::renderer::cache {

namespace {

// One borrow of the pool at a time: a second while one is held is a
// re-entrant call the pool was never meant for.
class PoolBorrow {
public:
    explicit PoolBorrow(bool& borrowed) : borrowed_(borrowed) {
        if (borrowed_) common::panic("already borrowed: BorrowMutError");
        borrowed_ = true;
    }
    ~PoolBorrow() { borrowed_ = false; }
    PoolBorrow(const PoolBorrow&) = delete;
    PoolBorrow& operator=(const PoolBorrow&) = delete;

private:
    bool& borrowed_;
};

std::size_t round_up(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

}  // namespace

std::expected<GpuBuffer, FrameworkError> UniformBufferCache::write(StagedBlock& block) {
    block.push_padding(16);
    const std::size_t size = block.len();
    PoolBorrow borrow(borrowed_);
    UniformBufferSet& set = sets_[size];
    GpuBuffer buffer;
    if (set.handed_out < set.buffers.size()) {
        buffer = set.buffers[set.handed_out];
    } else {
        const std::string name = fmt::format("UniformBuffer{}", set.buffers.size());
        auto made = server_->create_buffer(kelvane_graphics::GpuBufferDescriptor{
            name, size, kelvane_graphics::BufferKind::Uniform, kelvane_graphics::BufferUsage::StreamCopy});
        if (!made) return std::unexpected(std::move(made.error()));
        set.buffers.push_back(*made);
        buffer = std::move(*made);
    }
    ++set.handed_out;
    if (auto written = buffer->write_data(block.bytes()); !written) return std::unexpected(written.error());
    return buffer;
}

void UniformBufferCache::reset() {
    PoolBorrow borrow(borrowed_);
    for (auto& [size, set] : sets_) set.handed_out = 0;
}

std::size_t UniformBufferCache::pooled_buffer_count() const {
    std::size_t count = 0;
    for (const auto& [size, set] : sets_) count += set.buffers.size();
    return count;
}

UniformMemoryAllocator::UniformMemoryAllocator(std::size_t max_uniform_buffer_size, std::size_t alignment)
    : alignment_(alignment), max_uniform_buffer_size_(max_uniform_buffer_size) {
    if (alignment_ == 0 || (alignment_ & (alignment_ - 1)) != 0) {
        common::panic(fmt::format("The uniform block alignment {} is not a power of two.", alignment_));
    }
}

UniformMemoryAllocator UniformMemoryAllocator::for_capabilities(
    const kelvane_graphics::ServerCapabilities& capabilities) {
    constexpr std::size_t largest_page = 1048576;
    return UniformMemoryAllocator(std::min(capabilities.max_uniform_block_size, largest_page),
                                  capabilities.uniform_buffer_offset_alignment);
}

UniformBlockLocation UniformMemoryAllocator::allocate_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) common::panic("assertion failed: !bytes.is_empty()");
    if (bytes.size() >= max_uniform_buffer_size_) {
        common::panic("assertion failed: bytes.len() < self.max_uniform_buffer_size");
    }
    std::size_t page_index = 0;
    std::size_t offset = 0;
    for (; page_index < pages_.size(); ++page_index) {
        offset = round_up(pages_[page_index].bytes.size(), alignment_);
        if (offset <= max_uniform_buffer_size_ && max_uniform_buffer_size_ - offset >= bytes.size()) break;
    }
    if (page_index == pages_.size()) {
        UniformMemoryPage page;
        page.bytes.reserve(max_uniform_buffer_size_);
        pages_.push_back(std::move(page));
        offset = 0;
    }
    UniformMemoryPage& page = pages_[page_index];
    page.submitted = false;
    page.bytes.resize(offset, 0);
    page.bytes.insert(page.bytes.end(), bytes.begin(), bytes.end());
    const UniformBlockLocation location{page_index, offset, bytes.size()};
    blocks_.push_back(location);
    return location;
}

std::expected<void, FrameworkError> UniformMemoryAllocator::upload(GraphicsServer& server) {
    for (std::size_t page = buffers_.size(); page < pages_.size(); ++page) {
        const std::string name = fmt::format("UniformMemoryPage{}", page);
        auto made = server.create_buffer(kelvane_graphics::GpuBufferDescriptor{
            name, max_uniform_buffer_size_, kelvane_graphics::BufferKind::Uniform,
            kelvane_graphics::BufferUsage::StreamCopy});
        if (!made) return std::unexpected(std::move(made.error()));
        buffers_.push_back(std::move(*made));
    }
    for (std::size_t page = 0; page < pages_.size(); ++page) {
        UniformMemoryPage& p = pages_[page];
        if (p.submitted) continue;
        if (p.bytes.size() > max_uniform_buffer_size_) {
            common::panic("assertion failed: page.dynamic.len() <= self.max_uniform_buffer_size");
        }
        if (auto written = buffers_[page]->write_data(p.bytes); !written) return written;
        p.submitted = true;
    }
    return {};
}

void UniformMemoryAllocator::clear() {
    for (UniformMemoryPage& page : pages_) {
        page.bytes.clear();
        page.submitted = false;
    }
    blocks_.clear();
    shared_.clear();
}

std::optional<UniformBlockLocation> UniformMemoryAllocator::find_shared(
    std::uint64_t hash, std::span<const std::uint8_t> bytes) const {
    const auto found = shared_.find(hash);
    if (found == shared_.end()) return std::nullopt;
    for (const UniformBlockLocation& location : found->second) {
        if (location.size != bytes.size()) continue;
        const auto& page = pages_[location.page].bytes;
        if (std::memcmp(page.data() + location.offset, bytes.data(), bytes.size()) == 0) return location;
    }
    return std::nullopt;
}

void UniformMemoryAllocator::remember_shared(std::uint64_t hash, UniformBlockLocation location) {
    shared_[hash].push_back(location);
}

const GpuBuffer* UniformMemoryAllocator::page_buffer(std::size_t page) const {
    return page < buffers_.size() ? &buffers_[page] : nullptr;
}

}  // namespace kelvane_impl::renderer::cache
