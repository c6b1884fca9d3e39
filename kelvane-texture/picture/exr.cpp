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

#include "kelvane-texture/picture/decoders.hpp"

namespace kelvane_texture::picture::detail {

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

// A channel list: entries of a name, its null and 16 bytes, ended by a null,
// filling the attribute exactly.
bool channel_list_fits(std::span<const std::uint8_t> value, std::size_t longest_name) {
    std::size_t at = 0;
    while (at < value.size()) {
        if (value[at] == 0) return at + 1 == value.size();
        const auto* begin = value.data() + at;
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(begin, 0, value.size() - at));
        if (end == nullptr || static_cast<std::size_t>(end - begin) > longest_name) return false;
        at += static_cast<std::size_t>(end - begin) + 1 + 16;
    }
    return false;
}

// The data window's width and height, or none. Every attribute of the
// header is checked on the way: the library allocates what an attribute's
// length field says before it reads it, so each length must fit in the file.
std::optional<std::pair<std::uint64_t, std::uint64_t>> data_window(std::span<const std::uint8_t> data) {
    if (data.size() < 8) return std::nullopt;
    // Several parts and deep data are not pictures a texture can hold.
    if ((data[5] & 0x18) != 0) return std::nullopt;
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
    std::optional<std::pair<std::uint64_t, std::uint64_t>> window;
    std::pair<std::uint64_t, std::uint64_t> tile{1, 1};
    for (;;) {
        const auto name = text();
        if (!name) return std::nullopt;
        if (name->empty()) {  // the end of the header
            // The library keeps a whole tile per buffer: a tile larger than
            // the picture would pass the size check by far.
            if (window && (tile.first > window->first || tile.second > window->second)) return std::nullopt;
            return window;
        }
        const auto type = text();
        if (!type) return std::nullopt;
        if (data.size() - at < 4) return std::nullopt;
        const std::int32_t size = i32_at(data, at);
        at += 4;
        if (size < 0 || data.size() - at < static_cast<std::size_t>(size)) return std::nullopt;
        // The library reads attributes of known types by their content, not
        // by their length field: the two must agree, or the library would go
        // on reading somewhere this walk does not.
        if (const auto fixed = fixed_size_of(*type); fixed && *fixed != size) return std::nullopt;
        if (*type == "chlist" &&
            !channel_list_fits(data.subspan(at, static_cast<std::size_t>(size)), longest_name))
            return std::nullopt;
        // The library sizes a preview picture by the width and height it
        // holds, not by the attribute's length: they must agree.
        if (*type == "preview") {
            if (size < 8) return std::nullopt;
            const auto w = static_cast<std::uint32_t>(i32_at(data, at));
            const auto h = static_cast<std::uint32_t>(i32_at(data, at + 4));
            if (static_cast<std::uint64_t>(w) * h * 4 + 8 != static_cast<std::uint64_t>(size))
                return std::nullopt;
        }
        if (*type == "tiledesc") {
            tile = {static_cast<std::uint32_t>(i32_at(data, at)),
                    static_cast<std::uint32_t>(i32_at(data, at + 4))};
        }
        if (*name == "dataWindow" && *type == "box2i" && size == 16) {
            const std::int64_t x0 = i32_at(data, at), y0 = i32_at(data, at + 4);
            const std::int64_t x1 = i32_at(data, at + 8), y1 = i32_at(data, at + 12);
            if (x1 < x0 || y1 < y0) return std::nullopt;
            window =
                std::pair{static_cast<std::uint64_t>(x1 - x0 + 1), static_cast<std::uint64_t>(y1 - y0 + 1)};
        }
        at += static_cast<std::size_t>(size);
    }
}

}  // namespace

DecodeResult decode_exr(std::span<const std::uint8_t> data, const Budget& budget) {
    const auto window = data_window(data);
    if (!window)
        return std::unexpected(std::string("The OpenEXR file is damaged: its header cannot be read."));
    if (auto fits = check_size(window->first, window->second, 16, budget); !fits)
        return std::unexpected(fits.error());
    try {
        MemoryStream stream(data);
        Imf::InputFile file(stream, 0);
        const Imath::Box2i box = file.header().dataWindow();
        const auto width = static_cast<std::uint64_t>(static_cast<std::int64_t>(box.max.x) - box.min.x + 1);
        const auto height = static_cast<std::uint64_t>(static_cast<std::int64_t>(box.max.y) - box.min.y + 1);
        if (width != window->first || height != window->second)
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

}  // namespace kelvane_texture::picture::detail
