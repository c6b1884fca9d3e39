#pragma once
// Decoding pictures (PNG, JPEG, GIF, BMP, TIFF, TGA, WebP, PNM, Radiance HDR,
// OpenEXR) from memory into plain samples: libpng, libjpeg-turbo, giflib,
// libtiff, libwebp and OpenEXR, stb_image for BMP, TGA and HDR, our own
// reader for PNM. The format is told by the data's
// leading bytes, or given (TGA has no magic of its own).
//
// One decoder for the engine's textures and the map reader alike: the room
// server decodes a track's pictures with the very code its drivers' games
// will, so it serves no track whose pictures a game would refuse.
//
// Samples keep their width: 8 and 16 bits (16 in the machine's byte order)
// or 32-bit floats; channels in the order the layout names, rows from the
// top. Palettes become RGB, or RGBA when a colour is transparent.
//
// Outside input: the size a picture claims is checked against its budget
// before any sample buffer is made (and the libraries that allocate on their
// own are held to it through their options), every decoder's failure is a
// sentence, and no decoder prints anything.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pictures {

inline constexpr std::uint64_t default_size_limit = 512ull * 1024 * 1024;
// The longest side a texture of the engine may have (what the GPUs it runs
// on sample at most).
inline constexpr std::uint32_t largest_texture_side = 16384;

enum class Layout { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

std::size_t bytes_per_texel(Layout layout);
std::size_t channel_count(Layout layout);

struct Picture {
    Layout layout = Layout::Rgba8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> samples;  // width × height × bytes_per_texel
};

enum class Format { Png, Jpeg, Gif, Bmp, Tiff, Tga, WebP, Pnm, Hdr, Exr };

// The format the leading bytes show; none for TGA and unknown data.
std::optional<Format> recognise(std::span<const std::uint8_t> data);

// What the caller will make of the decoded picture, so that the budget
// counts everything held at once, not the samples alone.
enum class Work {
    Picture,   // the samples and nothing more
    OneLevel,  // one level beside them (a second copy, or its compressed form)
    MipChain,  // the whole uncompressed chain beside them, and the level being made
};

// What the decode of one picture may make, checked from the header before
// any sample buffer exists.
struct Budget {
    std::uint64_t bytes = default_size_limit;  // the most held at once
    Work work = Work::Picture;
    std::uint32_t largest_side = UINT32_MAX;
};

// A decoder's refusal. `conclusive` marks a file known to be of the format
// and refused for its size, or for data that ends before the picture does:
// reading the same bytes as another format is no use.
struct DecodeError {
    DecodeError(std::string sentence, bool conclusive = false)
        : text(std::move(sentence)), conclusive(conclusive) {}
    std::string text;
    bool conclusive = false;
    // The size the header claimed, when that is what the budget refused it
    // for (a side past the longest is not this): a caller that counts what
    // pictures cost can still say what this one would have.
    struct Claimed {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::size_t texel_bytes = 0;
    };
    std::optional<Claimed> over_budget;
};

using DecodeResult = std::expected<Picture, DecodeError>;

// Decodes as `format`, or as the format the leading bytes show.
DecodeResult decode(std::span<const std::uint8_t> data, std::optional<Format> format,
                    const Budget& budget = Budget{});

// The bytes of the mip chain of a width × height picture: every level
// halved from the one before (rounded down) until a side is below 2. None
// past 2^64.
std::optional<std::uint64_t> chain_bytes(std::uint64_t width, std::uint64_t height, std::size_t texel_bytes);

// The most bytes held at once while a picture of this size is decoded and
// worked on as `work` says; none past 2^64.
std::optional<std::uint64_t> bytes_held(std::uint64_t width, std::uint64_t height, std::size_t texel_bytes,
                                        Work work);

// Refuses a picture over its budget, too large on a side ("The picture is
// 20000 by 20 texels, more than the 16384 a texture may have on a side.") or
// in bytes: "The picture is 100000 by 100000 texels of 4 bytes, over the
// limit of 536870912 bytes." (its samples alone) or "The picture is 11500 by
// 11500 texels of 4 bytes: its import would hold 1498820128 bytes at once,
// over the limit of 536870912 bytes."
std::expected<void, DecodeError> check_size(std::uint64_t width, std::uint64_t height,
                                            std::size_t texel_bytes, const Budget& budget);

}  // namespace pictures
