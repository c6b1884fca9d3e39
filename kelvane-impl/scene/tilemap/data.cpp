#include "kelvane-impl/scene/tilemap/data.hpp"

#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "kelvane-core/visitor/values.hpp"

namespace kelvane_impl::scene::tilemap::data {

namespace kv = kelvane_core::visitor;

namespace {

constexpr std::size_t chunk_handle_bytes = 8;
constexpr std::size_t chunk_blob_bytes = chunk_cells * chunk_handle_bytes;

void chunk_put_i16(std::uint8_t* out, std::int16_t value) {
    const auto bits = static_cast<std::uint16_t>(value);
    out[0] = static_cast<std::uint8_t>(bits & 0xFF);
    out[1] = static_cast<std::uint8_t>(bits >> 8);
}

std::int16_t chunk_get_i16(const std::uint8_t* in) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(in[0] | (in[1] << 8)));
}

std::vector<std::uint8_t> chunk_to_bytes(const Chunk& chunk) {
    std::vector<std::uint8_t> bytes(chunk_blob_bytes);
    std::uint8_t* out = bytes.data();
    for (const TileDefinitionHandle& handle : chunk.cells) {
        chunk_put_i16(out, handle.page.x);
        chunk_put_i16(out + 2, handle.page.y);
        chunk_put_i16(out + 4, handle.tile.x);
        chunk_put_i16(out + 6, handle.tile.y);
        out += chunk_handle_bytes;
    }
    return bytes;
}

VisitResult read_chunk(Chunk& chunk, Visitor& visitor) {
    auto found = kv::find_field_of<std::vector<std::uint8_t>>("Value", visitor);
    if (!found) return kv::fail(std::move(found.error()));
    const std::vector<std::uint8_t>& bytes = **found;
    // Whole handles only: a shorter tail is no handle.
    if (bytes.size() / chunk_handle_bytes != chunk_cells)
        return kv::fail(kv::VisitError::user("Wrong number of handles in a chunk"));
    const std::uint8_t* in = bytes.data();
    for (TileDefinitionHandle& handle : chunk.cells) {
        handle.page = {chunk_get_i16(in), chunk_get_i16(in + 2)};
        handle.tile = {chunk_get_i16(in + 4), chunk_get_i16(in + 6)};
        in += chunk_handle_bytes;
    }
    return {};
}

VisitResult check_chunk_key(GridPosition key) {
    if (key.x <= largest_chunk_key && key.y <= largest_chunk_key) return {};
    return kv::fail(kv::VisitError::user(
        fmt::format("Chunk key ({}, {}) leaves no room for its 16 × 16 cells", key.x, key.y)));
}

}  // namespace

bool Chunk::is_empty() const {
    for (const TileDefinitionHandle& handle : cells) {
        if (!handle.is_empty()) return false;
    }
    return true;
}

std::optional<std::pair<GridPosition, TileDefinitionHandle>> ChunkIterator::next() {
    while (element_ < chunk_cells) {
        const std::size_t element = element_++;
        const TileDefinitionHandle& handle = chunk_->cells[element];
        if (handle.is_empty()) continue;
        const auto i = static_cast<std::int32_t>(element % chunk_width);
        const auto j = static_cast<std::int32_t>(element / chunk_width);
        return std::pair{key_ + GridPosition(i, j), handle};
    }
    return std::nullopt;
}

bool chunk_overlaps(GridPosition key, const TileRect& bounds) {
    // In 64 bits: a rectangle may end past the largest coordinate.
    const std::int64_t x = bounds.position.x, y = bounds.position.y;
    return key.x < x + bounds.size.x && x < std::int64_t{key.x} + chunk_width && key.y < y + bounds.size.y &&
           y < std::int64_t{key.y} + chunk_width;
}

TileMapDataIterator::TileMapDataIterator(const ChunkMap& chunks, All)
    : position_(chunks.begin()), chunks_left_(chunks.size()), bounded_(false) {}

TileMapDataIterator::TileMapDataIterator(const ChunkMap& chunks, std::optional<TileRect> bounds)
    : position_(chunks.begin()), chunks_left_(chunks.size()), bounded_(true), bounds_(bounds) {}

bool TileMapDataIterator::next_chunk() {
    while (chunks_left_ > 0) {
        const auto& [key, chunk] = *position_;
        ++position_;
        --chunks_left_;
        if (bounded_ && (!bounds_ || !chunk_overlaps(key, *bounds_))) continue;
        current_.emplace(chunk, key);
        return true;
    }
    current_.reset();
    return false;
}

std::optional<std::pair<GridPosition, TileDefinitionHandle>> TileMapDataIterator::next() {
    for (;;) {
        if (current_) {
            if (auto cell = current_->next()) return cell;
        }
        if (!next_chunk()) return std::nullopt;
    }
}

kelvane_resource::Uuid TileMapData::data_type_uuid() {
    static const kelvane_resource::Uuid uuid =
        *kelvane_resource::Uuid::parse("a8e4b6b4-c1bd-4ed9-a753-0d5a3dfe1729");
    return uuid;
}

void TileMapData::remove_empty_chunks() {
    std::erase_if(content, [](const auto& entry) { return entry.second.is_empty(); });
}

VisitResult TileMapData::visit(std::string_view name, Visitor& visitor) {
    if (!visitor.is_reading()) remove_empty_chunks();
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto count = static_cast<std::uint32_t>(content.size());
    if (auto r = kv::visit(count, "Count", visitor); !r) return r;
    if (!visitor.is_reading()) {
        std::uint32_t i = 0;
        for (const auto& [stored_key, chunk] : content) {
            auto item = visitor.enter_region(fmt::format("Item{}", i++));
            if (!item) return kv::fail(std::move(item.error()));
            GridPosition key = stored_key;
            if (auto r = kv::visit(key, "Key", visitor); !r) return r;
            if (auto r = visitor.add_field(
                    "Value",
                    kv::FieldKind(std::in_place_type<std::vector<std::uint8_t>>, chunk_to_bytes(chunk)));
                !r)
                return r;
        }
        return {};
    }
    content.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto item = visitor.enter_region(fmt::format("Item{}", i));
        if (!item) return kv::fail(std::move(item.error()));
        GridPosition key{0, 0};
        if (auto r = kv::visit(key, "Key", visitor); !r) return r;
        // A key past the limit would place cells beyond the 32-bit grid.
        if (auto r = check_chunk_key(key); !r) return r;
        Chunk chunk;
        if (auto r = read_chunk(chunk, visitor); !r) return r;
        content.insert_or_assign(key, chunk);
    }
    return {};
}

std::expected<void, std::string> TileMapData::save(const std::filesystem::path& path) {
    kv::Visitor writer;
    if (auto r = visit("TileMapData", writer); !r) return std::unexpected(r.error().to_string());
    if (auto r = writer.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::string TileMapData::debug() const {
    return "TileMapData { content: " + kelvane_core::reflect::Ref::of(content).debug_text() + " }";
}

std::unique_ptr<kelvane_resource::ResourceData> TileMapData::try_clone_box() const {
    return std::make_unique<TileMapData>(*this);
}

}  // namespace kelvane_impl::scene::tilemap::data
