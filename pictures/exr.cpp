// OpenEXR through the library's scan-line reader, as 32-bit floats: RGBA
// when the file has an alpha channel, else RGB. The data window is read from the
// header by hand first, so that no size the file claims reaches the library
// before it has been checked.

#include <algorithm>
#include <cstring>

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>

#include <fmt/format.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

class MemoryStream final : public Imf::IStream {
public:
    explicit MemoryStream(std::span<const std::uint8_t> data) : Imf::IStream("memory"), data_(data) {}

    bool read(char out[], int n) override {
        if (n < 0 || data_.size() - at_ < static_cast<std::size_t>(n) || at_ > data_.size())
            throw IEX_NAMESPACE::InputExc("the file ends early");
        std::memcpy(out, data_.data() + at_, static_cast<std::size_t>(n));
        at_ += static_cast<std::size_t>(n);
        return at_ < data_.size();
    }
    uint64_t tellg() override { return at_; }
    void seekg(uint64_t at) override { at_ = std::min<uint64_t>(at, data_.size()); }

private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

std::int32_t i32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
        static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24);
}

// The length of the attribute types the library reads as fixed records.
std::optional<std::int32_t> fixed_size_of(std::string_view type) {
    static constexpr std::pair<std::string_view, std::int32_t> sizes[] = {
        {"box2i", 16},    {"box2f", 16},   {"compression", 1},
        {"lineOrder", 1}, {"envmap", 1},   {"deepImageState", 1},
        {"float", 4},     {"int", 4},      {"double", 8},
        {"v2i", 8},       {"v2f", 8},      {"v2d", 16},
        {"v3i", 12},      {"v3f", 12},     {"v3d", 24},
        {"m33f", 36},     {"m33d", 72},    {"m44f", 64},
        {"m44d", 128},    {"tiledesc", 9}, {"keycode", 28},
        {"timecode", 8},  {"rational", 8}, {"chromaticities", 32},
    };
    for (const auto& [name, size] : sizes)
        if (name == type) return size;
    return std::nullopt;
}

// What the header says the library will work with.
struct ExrHeader {
    std::uint64_t width = 0, height = 0;  // of the data window
    std::uint8_t compression = 3;  // the library's own when the header names none: ZIP
    std::uint64_t texel_bytes = 0;  // every channel's sample, whether read or not
    bool tiled = false;
    std::uint64_t tile_width = 0, tile_height = 0;
    std::uint8_t level_mode = 0;  // 0 one level, 1 mipmaps, 2 ripmaps
    std::size_t end = 0;          // where the chunk offset table begins
};

// The bytes of one sample of a channel's pixel type (unsigned int, half,
// float), or none.
std::optional<std::uint64_t> sample_bytes(std::int32_t type) {
    static constexpr std::uint64_t bytes[] = {4, 2, 4};
    if (type < 0 || type >= static_cast<std::int32_t>(std::size(bytes))) return std::nullopt;
    return bytes[type];
}

// A channel list: entries of a name, its null and 16 bytes (pixel type,
// linearity, three reserved bytes, x and y sampling), ended by a null,
// filling the attribute exactly. The bytes of one texel of all channels.
std::optional<std::uint64_t> channel_list_texel_bytes(std::span<const std::uint8_t> value,
                                                      std::size_t longest_name) {
    std::size_t at = 0;
    std::uint64_t texel = 0;
    while (at < value.size()) {
        if (value[at] == 0) {
            if (at + 1 != value.size()) return std::nullopt;
            return texel;
        }
        const auto* begin = value.data() + at;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, value.size() - at));
        if (end == nullptr || static_cast<std::size_t>(end - begin) > longest_name) return std::nullopt;
        at += static_cast<std::size_t>(end - begin) + 1;
        if (value.size() - at < 16) return std::nullopt;
        const auto bytes = sample_bytes(i32_at(value, at));
        if (!bytes) return std::nullopt;
        texel += *bytes;
        at += 16;
    }
    return std::nullopt;
}

// The header, or none. Every attribute of the header is checked on the way:
// the library allocates what an attribute's length field says before it
// reads it, so each length must fit in the file.
std::optional<ExrHeader> read_header(std::span<const std::uint8_t> data) {
    if (data.size() < 8) return std::nullopt;
    // Several parts and deep data are not pictures a texture can hold.
    if ((data[5] & 0x18) != 0) return std::nullopt;
    ExrHeader header;
    header.tiled = (data[5] & 0x02) != 0;
    std::size_t at = 8;  // magic and version
    // Longer names the library reads differently, and would then take
    // another length field than this walk.
    const std::size_t longest_name = (data[5] & 0x04) != 0 ? 255 : 31;
    auto text = [&]() -> std::optional<std::string_view> {
        if (at >= data.size()) return std::nullopt;
        const auto* begin = data.data() + at;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data.size() - at));
        if (end == nullptr) return std::nullopt;
        std::string_view s(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
        if (s.size() > longest_name) return std::nullopt;
        at += s.size() + 1;
        return s;
    };
    bool window = false, channels = false, tiles = false;
    for (;;) {
        const auto name = text();
        if (!name) return std::nullopt;
        if (name->empty()) break;  // the end of the header
        const auto type = text();
        if (!type) return std::nullopt;
        if (data.size() - at < 4) return std::nullopt;
        const std::int32_t size = i32_at(data, at);
        at += 4;
        if (size < 0 || data.size() - at < static_cast<std::size_t>(size)) return std::nullopt;
        const auto value = data.subspan(at, static_cast<std::size_t>(size));
        // The library reads attributes of known types by their content, not
        // by their length field: the two must agree, or the library would go
        // on reading somewhere this walk does not.
        if (const auto fixed = fixed_size_of(*type); fixed && *fixed != size) return std::nullopt;
        if (*type == "chlist") {
            const auto texel = channel_list_texel_bytes(value, longest_name);
            if (!texel) return std::nullopt;
            if (*name == "channels") {
                header.texel_bytes = *texel;
                channels = true;
            }
        }
        // The library sizes a preview picture by the width and height it
        // holds, not by the attribute's length: they must agree.
        if (*type == "preview") {
            if (size < 8) return std::nullopt;
            const auto w = static_cast<std::uint32_t>(i32_at(value, 0));
            const auto h = static_cast<std::uint32_t>(i32_at(value, 4));
            if (static_cast<std::uint64_t>(w) * h * 4 + 8 != static_cast<std::uint64_t>(size))
                return std::nullopt;
        }
        if (*name == "tiles" && *type == "tiledesc") {
            header.tile_width = static_cast<std::uint32_t>(i32_at(value, 0));
            header.tile_height = static_cast<std::uint32_t>(i32_at(value, 4));
            header.level_mode = value[8] & 0x0F;
            tiles = true;
        }
        if (*name == "compression" && *type == "compression") header.compression = value[0];
        if (*name == "dataWindow" && *type == "box2i") {
            const std::int64_t x0 = i32_at(value, 0), y0 = i32_at(value, 4);
            const std::int64_t x1 = i32_at(value, 8), y1 = i32_at(value, 12);
            if (x1 < x0 || y1 < y0) return std::nullopt;
            header.width = static_cast<std::uint64_t>(x1 - x0 + 1);
            header.height = static_cast<std::uint64_t>(y1 - y0 + 1);
            window = true;
        }
        at += static_cast<std::size_t>(size);
    }
    header.end = at;
    if (!window || !channels) return std::nullopt;
    // The library keeps a whole tile per buffer: a tile larger than the
    // picture would pass the size check by far.
    if (tiles && (header.tile_width > header.width || header.tile_height > header.height))
        return std::nullopt;
    if (header.tiled &&
        (!tiles || header.tile_width == 0 || header.tile_height == 0 || header.level_mode > 2))
        return std::nullopt;
    return header;
}

// Sums and products of sizes; the largest count when they pass 2^64.
std::uint64_t product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

std::uint64_t sum(std::uint64_t a, std::uint64_t b) {
    std::uint64_t out = 0;
    return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

// The scan lines the library decodes at once, by compression (none, RLE,
// ZIP one line, ZIP, PIZ, PXR24, B44, B44A, DWAA, DWAB); none for another.
std::optional<std::uint64_t> lines_per_block(std::uint8_t compression) {
    static constexpr std::uint64_t lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    if (compression >= std::size(lines)) return std::nullopt;
    return lines[compression];
}

// A side of a level: halved `level` times, rounded up (the larger of the
// library's two roundings), at least 1.
std::uint64_t level_side(std::uint64_t side, unsigned level) {
    if (level >= 63) return 1;
    return std::max<std::uint64_t>(1, (side + (std::uint64_t{1} << level) - 1) >> level);
}

unsigned level_count(std::uint64_t side) {
    unsigned levels = 1;
    while (level_side(side, levels - 1) > 1) ++levels;
    return levels;
}

// The tiles of every level: the count of offsets the file holds.
std::uint64_t tile_count(const ExrHeader& h) {
    auto across = [](std::uint64_t side, std::uint64_t tile) { return (side + tile - 1) / tile; };
    if (h.level_mode == 1) {
        std::uint64_t tiles = 0;
        for (unsigned l = 0, n = level_count(std::max(h.width, h.height)); l < n; ++l) {
            tiles = sum(tiles, product(across(level_side(h.width, l), h.tile_width),
                                       across(level_side(h.height, l), h.tile_height)));
        }
        return tiles;
    }
    std::uint64_t columns = 0, rows = 0;
    const unsigned x_levels = h.level_mode == 2 ? level_count(h.width) : 1;
    const unsigned y_levels = h.level_mode == 2 ? level_count(h.height) : 1;
    for (unsigned l = 0; l < x_levels; ++l) columns += across(level_side(h.width, l), h.tile_width);
    for (unsigned l = 0; l < y_levels; ++l) rows += across(level_side(h.height, l), h.tile_height);
    return product(columns, rows);
}

// Refuses, from the header, a file whose reading would make the library
// hold more than the budget beside the decoded picture. It decodes a whole
// block of scan lines (up to 256, of every channel, read or not) or a whole
// tile at once, and keeps the block, its compressed form and the
// decompressor's scratch (never more than four blocks' worth); a table of
// every chunk's offset; for scan lines two numbers per line, for tiles a
// row of tiles of the picture's channels. An offset table the file cannot
// hold is damage.
std::expected<void, DecodeError> check_library_memory(const ExrHeader& h, std::size_t file_size,
                                                      const Budget& budget) {
    const auto lines = lines_per_block(h.compression);
    if (!lines)
        return std::unexpected(DecodeError("The OpenEXR file is damaged: its compression is unknown."));
    std::uint64_t block = 0, chunks = 0, tables = 0;
    std::string what;
    if (h.tiled) {
        block = product(product(h.tile_width, h.tile_height), h.texel_bytes);
        chunks = tile_count(h);
        // At worst one vector per row of tiles beside each offset.
        tables = sum(product(chunks, 56), product(product(h.width, h.tile_height), 16));
        what = fmt::format("{} tiles of {} by {} texels of {} bytes", chunks, h.tile_width, h.tile_height,
                           h.texel_bytes);
    } else {
        const std::uint64_t line = product(h.width, h.texel_bytes);
        block = product(*lines, line);
        chunks = (h.height + *lines - 1) / *lines;
        tables = sum(product(chunks, 8), product(h.height, 16));
        what = fmt::format("blocks of {} lines of {} bytes", *lines, line);
    }
    const std::size_t after_header = file_size - h.end;
    if (chunks > after_header / 8) {
        return std::unexpected(
            DecodeError(fmt::format("The OpenEXR file is damaged: its {} chunk offsets do not fit in the {} "
                                    "bytes after its header.",
                                    chunks, after_header),
                        true));
    }
    // The picture as the size check counted it.
    const std::uint64_t picture = product(product(h.width, h.height), 16);
    const std::uint64_t held = sum(sum(picture, product(block, 4)), tables);
    if (held <= budget.bytes) return {};
    return std::unexpected(DecodeError(
        fmt::format("The OpenEXR file is read in {}: its reading would hold {} bytes at once, over the limit "
                    "of {} bytes.",
                    what, held, budget.bytes),
        true));
}

}  // namespace

DecodeResult decode_exr(std::span<const std::uint8_t> data, const Budget& budget) {
    const auto header = read_header(data);
    if (!header)
        return std::unexpected(std::string("The OpenEXR file is damaged: its header cannot be read."));
    if (auto fits = check_size(header->width, header->height, 16, budget); !fits)
        return std::unexpected(fits.error());
    if (auto fits = check_library_memory(*header, data.size(), budget); !fits)
        return std::unexpected(fits.error());
    try {
        MemoryStream stream(data);
        Imf::InputFile file(stream, 0);
        const Imath::Box2i box = file.header().dataWindow();
        const auto width = static_cast<std::uint64_t>(static_cast<std::int64_t>(box.max.x) - box.min.x + 1);
        const auto height = static_cast<std::uint64_t>(static_cast<std::int64_t>(box.max.y) - box.min.y + 1);
        if (width != header->width || height != header->height)
            return std::unexpected(std::string("The OpenEXR file is damaged: its data window is unclear."));
        const bool alpha = file.header().channels().findChannel("A") != nullptr;
        const std::size_t channels = alpha ? 4 : 3;

        // Float slices straight into the samples; a channel the file lacks
        // reads 0 (alpha 1).
        Picture picture;
        picture.layout = alpha ? Layout::Rgba32F : Layout::Rgb32F;
        picture.width = static_cast<std::uint32_t>(width);
        picture.height = static_cast<std::uint32_t>(height);
        picture.samples.resize(width * height * channels * sizeof(float));
        const std::size_t x_stride = channels * sizeof(float);
        const std::size_t y_stride = x_stride * width;
        // The library addresses texel (x, y) as base + x × x_stride + y × y_stride
        // with the data window's own coordinates; the base is computed in
        // integers, never as a pointer outside the buffer.
        const auto origin = reinterpret_cast<std::uintptr_t>(picture.samples.data()) -
                            static_cast<std::uintptr_t>(static_cast<std::int64_t>(box.min.x) *
                                                        static_cast<std::int64_t>(x_stride)) -
                            static_cast<std::uintptr_t>(static_cast<std::int64_t>(box.min.y) *
                                                        static_cast<std::int64_t>(y_stride));
        Imf::FrameBuffer frame;
        const char* names[] = {"R", "G", "B", "A"};
        for (std::size_t c = 0; c < channels; ++c) {
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(origin + c * sizeof(float)),
                                              x_stride, y_stride, 1, 1, c == 3 ? 1.0 : 0.0));
        }
        file.setFrameBuffer(frame);
        file.readPixels(box.min.y, box.max.y);
        return picture;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        return std::unexpected("The OpenEXR file is damaged: " + std::string(e.what()) + ".");
    }
}

}  // namespace pictures::detail
