#pragma once
// What the texture decoding tests share: pictures built in code, files
// written with the codecs (or by hand, for PNM, DDS and GIF), and a decoder
// of the block formats of our own (libsquish 1.15 decodes BC4 and BC5 as
// colour blocks).

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kelvane-texture/dds.hpp"
#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-texture/picture/picture.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_texture::tests {

using Bytes = std::vector<std::uint8_t>;
using picture::Layout;
using picture::Picture;

// A picture whose every sample differs: sample i of texel t is a pattern of
// t and i, at the layout's width.
Picture patterned(Layout layout, std::uint32_t width, std::uint32_t height);

// The file of a picture in a writable format.
Bytes encoded(const Picture& picture, picture::WriteFormat format);

// A binary PNM (P5 or P6, 8 or 16 bits) of an L8/Rgb8/L16/Rgb16 picture.
Bytes pnm_file(const Picture& picture);

// A palette PNG of RGB colours (with alpha values, a tRNS chunk).
Bytes palette_png(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 4>>& colours,
                  const std::vector<std::uint8_t>& indices, bool with_alpha);

// A one-frame GIF of a palette; `transparent` below 0 for none.
Bytes gif_file(std::uint32_t width, std::uint32_t height,
               const std::vector<std::array<std::uint8_t, 3>>& colours,
               const std::vector<std::uint8_t>& indices, int transparent);

// A PNG's IHDR rewritten to claim another size (its CRC mended).
Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height);

// A DDS file: the magic, a header of these values, and the texels.
struct DdsSpec {
    std::uint32_t flags = 0x1007;  // caps, height, width, pixel format
    std::uint32_t width = 4;
    std::uint32_t height = 4;
    std::uint32_t depth = 0;
    std::uint32_t mip_count = 0;
    dds::PixelFormat format;
    std::uint32_t caps2 = 0;
    std::array<std::uint32_t, 5> extension{};  // written when the code is DX10
};
Bytes dds_file(const DdsSpec& spec, std::span<const std::uint8_t> texels);
dds::PixelFormat four_cc_format(const char (&code)[5]);
dds::PixelFormat mask_format(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                             std::uint32_t b, std::uint32_t a);

// RGBA texels of a compressed level, width × height of them.
Bytes decode_blocks(TexturePixelKind kind, std::span<const std::uint8_t> blocks, std::uint32_t width,
                    std::uint32_t height);

// "success", or the error's display text.
std::string error_of(const std::expected<Texture, TextureError>& result);

// Runs each case in turn in a child process that may take only `room`
// bytes of address space beyond what it holds when it starts (under the
// address sanitizer, which reserves terabytes: in which no single allocation
// may pass `room`), each case within `seconds` of the child's alarm clock.
// Empty when every case gave true; else a sentence naming the case and what
// became of it (a false outcome, the alarm, a signal such as an abort).
using CappedCase = std::pair<std::string, std::function<bool()>>;
std::string run_in_small_address_space(std::size_t room, unsigned seconds,
                                       const std::vector<CappedCase>& cases);

template <class T>
T sample_at(const Bytes& bytes, std::size_t index) {
    T value;
    std::memcpy(&value, bytes.data() + index * sizeof(T), sizeof(T));
    return value;
}

}  // namespace kelvane_texture::tests
