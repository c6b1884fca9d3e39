// BMP, TGA and Radiance HDR through stb_image, compiled here (so that
// the sanitizers see it) with only those formats. The format-specific entry
// points of the library are called directly: TGA has no magic, and data that
// another decoder refused is decoded as TGA and nothing else. Each picture's
// size is read from its header and checked before the library decodes it,
// and so is the length of a TGA's or BMP's pixel data: the library reads
// zeros past the end of its input, so a cut file would otherwise decode as
// if it were whole. This file is compiled without warnings (the library's own
// code).

#include <cstddef>
#include <cstring>
#include <new>

namespace {

// The library's buffers come from operator new, like the rest of the
// engine's, so that what a decode holds is counted in one place.
void* stb_malloc(std::size_t size) {
    return ::operator new(size == 0 ? 1 : size, std::nothrow);
}
void stb_free(void* p) {
    ::operator delete(p);
}
void* stb_realloc(void* p, std::size_t old_size, std::size_t size) {
    void* grown = stb_malloc(size);
    if (grown != nullptr && p != nullptr) std::memcpy(grown, p, old_size < size ? old_size : size);
    if (grown != nullptr) stb_free(p);
    return grown;
}

}  // namespace

#define STBI_MALLOC(size) stb_malloc(size)
#define STBI_FREE(p) stb_free(p)
#define STBI_REALLOC_SIZED(p, old_size, size) stb_realloc(p, old_size, size)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include <climits>
#include <memory>

#include <fmt/format.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

std::uint32_t u16_at(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8;
}
std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
    return u16_at(data, at) | u16_at(data, at + 2) << 16;
}

DecodeError cut_short(std::uint64_t present, std::uint64_t needed) {
    return DecodeError(fmt::format("The picture's data ends after {} of {} bytes.", present, needed), true);
}

// The pixel data of a TGA file that stb_image has taken for one (colour
// map type and image type known, sides above 0), walked the way the library
// will read it: after the header, the identification field and (for colour
// maps) the skipped and the stored palette entries, `width` × `height` texels
// of (bits + 7) / 8 bytes each, raw or in run-length packets. A packet may
// run across rows, and one that runs past the last texel is read only as far
// as the picture needs.
std::expected<void, DecodeError> check_tga_data(std::span<const std::uint8_t> data, std::uint64_t texels) {
    if (data.size() < 18) return std::unexpected(DecodeError("The TGA file ends inside its header."));
    const bool colour_mapped = data[1] == 1;
    const bool run_length = data[2] >= 8;
    std::uint64_t at = 18 + std::uint64_t{data[0]};
    if (colour_mapped) at += u16_at(data, 3) + std::uint64_t{u16_at(data, 5)} * ((data[7] + 7u) / 8u);
    const std::uint64_t texel_bytes = (data[16] + 7u) / 8u;
    const std::uint64_t size = data.size();
    const std::uint64_t present = at < size ? size - at : 0;
    if (!run_length) {
        if (texels * texel_bytes > present) return std::unexpected(cut_short(present, texels * texel_bytes));
        return {};
    }
    // Each packet takes at least one byte of the file, so the walk ends
    // within the file's length.
    std::uint64_t left = texels;
    while (left > 0) {
        if (at >= size) break;
        const std::uint64_t count = std::min<std::uint64_t>((data[at] & 0x7Fu) + 1u, left);
        const std::uint64_t packet = 1 + ((data[at] & 0x80u) != 0 ? texel_bytes : count * texel_bytes);
        if (size - at < packet) {
            // The least the rest could take: this packet, then a run of
            // 128 texels per packet.
            const std::uint64_t rest = left - count;
            const std::uint64_t needed =
                (at - (size - present)) + packet + (rest + 127) / 128 * (1 + texel_bytes);
            return std::unexpected(cut_short(present, needed));
        }
        at += packet;
        left -= count;
    }
    if (left > 0)
        return std::unexpected(cut_short(present, present + (left + 127) / 128 * (1 + texel_bytes)));
    return {};
}

// The pixel data of a BMP file of the kinds stb_image reads (uncompressed
// or bit fields, 1 to 32 bits): rows padded to four bytes from the header's
// data offset on. The last row's padding may be left out, as some writers do.
std::expected<void, DecodeError> check_bmp_data(std::span<const std::uint8_t> data, std::uint64_t width,
                                                std::uint64_t height) {
    if (data.size() < 18) return std::unexpected(DecodeError("The BMP file ends inside its header."));
    const std::uint64_t header = u32_at(data, 14);
    const std::uint64_t bits_at = header == 12 ? 24 : 28;
    if (data.size() < bits_at + 2)
        return std::unexpected(DecodeError("The BMP file ends inside its header."));
    const std::uint64_t bits = u16_at(data, bits_at);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return {};  // the library refuses these itself
    const std::uint64_t row = (width * bits + 7) / 8;
    const std::uint64_t stride = (row + 3) / 4 * 4;
    const std::uint64_t needed = stride * (height - 1) + row;
    const std::uint64_t offset = u32_at(data, 10);
    const std::uint64_t present = offset < data.size() ? data.size() - offset : 0;
    if (needed > present) return std::unexpected(cut_short(present, needed));
    return {};
}

// The texels of a Radiance HDR file after its header (from `start`), walked
// the way the library will read them, which it does without looking for the
// end of its input: flat RGBE texels of four bytes, or rows of four
// run-length channels, each row opening with 2, 2 and its width. A packet of
// no texels is refused here, since the library would read it for ever.
std::expected<void, DecodeError> check_hdr_data(std::span<const std::uint8_t> data, std::uint64_t start,
                                                std::uint64_t width, std::uint64_t height) {
    const std::uint64_t size = data.size();
    const std::uint64_t present = start < size ? size - start : 0;
    std::uint64_t at = start;
    auto flat_from = [&](std::uint64_t from) -> std::expected<void, DecodeError> {
        const std::uint64_t needed = (from - start) + width * height * 4;
        if (needed > present) return std::unexpected(cut_short(present, needed));
        return {};
    };
    if (width < 8 || width >= 32768) return flat_from(start);
    for (std::uint64_t row = 0; row < height; ++row) {
        if (size - std::min(at, size) < 4) return std::unexpected(cut_short(present, at - start + 4));
        if (data[at] != 2 || data[at + 1] != 2 || (data[at + 2] & 0x80) != 0) {
            // Not run-length: the library reads the whole picture flat from
            // here on.
            return flat_from(at);
        }
        at += 4;  // the row's width, which the library checks itself
        for (int channel = 0; channel < 4; ++channel) {
            std::uint64_t done = 0;
            while (done < width) {
                if (at >= size) return std::unexpected(cut_short(present, at - start + 2));
                const std::uint64_t count = data[at] > 128 ? data[at] - 128u : data[at];
                if (count == 0)
                    return std::unexpected(
                        DecodeError("The HDR file is damaged: a packet holds no texels.", true));
                const std::uint64_t packet = 1 + (data[at] > 128 ? 1 : count);
                if (count > width - done) return {};  // the library refuses it
                if (size - at < packet) return std::unexpected(cut_short(present, at - start + packet));
                at += packet;
                done += count;
            }
        }
    }
    return {};
}

std::string failure(std::string_view format) {
    const char* reason = stbi_failure_reason();
    return std::string("The ") + std::string(format) +
           " file is damaged: " + (reason != nullptr ? reason : "unknown error") + ".";
}

}  // namespace

DecodeResult decode_stb(std::span<const std::uint8_t> data, Format format, const Budget& budget) {
    std::string_view name = format == Format::Bmp ? "BMP" : format == Format::Tga ? "TGA" : "HDR";
    if (data.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("The picture file is over 2 GiB."));
    const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    const int length = static_cast<int>(data.size());

    int width = 0;
    int height = 0;
    int channels = 0;
    stbi__context context;
    stbi__start_mem(&context, bytes, length);
    int known = 0;
    switch (format) {
        case Format::Bmp:
            known = stbi__bmp_info(&context, &width, &height, &channels);
            break;
        case Format::Tga:
            known = stbi__tga_info(&context, &width, &height, &channels);
            break;
        default:
            known = stbi__hdr_info(&context, &width, &height, &channels);
            break;
    }
    if (known == 0) return std::unexpected(failure(name));
    // Where the header the library has just read ends.
    const auto after_header = static_cast<std::uint64_t>(context.img_buffer - context.img_buffer_original);
    // A BMP stored from the top row down gives its height as a negative
    // number.
    if (format == Format::Bmp && height < 0 && height != INT_MIN) height = -height;
    if (width <= 0 || height <= 0)
        return std::unexpected(std::string("The ") + std::string(name) + " picture has no texels.");
    const bool hdr = format == Format::Hdr;
    // The decoders may widen grey and alpha to four channels on their way.
    const std::size_t texel_bytes = hdr ? 12 : 4;
    if (auto fits = check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                               texel_bytes, budget);
        !fits)
        return std::unexpected(fits.error());
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    if (format == Format::Tga) {
        if (auto whole = check_tga_data(data, w * h); !whole) return std::unexpected(whole.error());
    } else if (format == Format::Bmp) {
        if (auto whole = check_bmp_data(data, w, h); !whole) return std::unexpected(whole.error());
    } else {
        if (auto whole = check_hdr_data(data, after_header, w, h); !whole)
            return std::unexpected(whole.error());
    }

    stbi__start_mem(&context, bytes, length);
    stbi__result_info info;
    std::memset(&info, 0, sizeof(info));
    info.bits_per_channel = 8;
    int comp = 0;
    std::unique_ptr<void, StbFree> pixels;
    switch (format) {
        case Format::Bmp:
            pixels.reset(stbi__bmp_load(&context, &width, &height, &comp, 0, &info));
            break;
        case Format::Tga:
            pixels.reset(stbi__tga_load(&context, &width, &height, &comp, 0, &info));
            break;
        default:
            pixels.reset(stbi__hdr_load(&context, &width, &height, &comp, 3, &info));
            break;
    }
    if (!pixels) return std::unexpected(failure(name));

    Picture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    if (hdr) {
        picture.layout = Layout::Rgb32F;
    } else {
        static constexpr Layout by_channels[] = {Layout::L8, Layout::La8, Layout::Rgb8, Layout::Rgba8};
        if (comp < 1 || comp > 4 || info.bits_per_channel != 8)
            return std::unexpected(std::string("The ") + std::string(name) +
                                   " picture has an unknown layout.");
        picture.layout = by_channels[comp - 1];
    }
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes_per_texel(picture.layout);
    const auto* begin = static_cast<const std::uint8_t*>(pixels.get());
    picture.samples.assign(begin, begin + size);
    return picture;
}

}  // namespace pictures::detail
