#include "pictures/picture.hpp"

#include <cstring>

#include <fmt/format.h>

#include "pictures/decoders.hpp"

namespace pictures {

std::size_t bytes_per_texel(Layout layout) {
    switch (layout) {
        case Layout::L8:
            return 1;
        case Layout::La8:
            return 2;
        case Layout::Rgb8:
            return 3;
        case Layout::Rgba8:
            return 4;
        case Layout::L16:
            return 2;
        case Layout::La16:
            return 4;
        case Layout::Rgb16:
            return 6;
        case Layout::Rgba16:
            return 8;
        case Layout::Rgb32F:
            return 12;
        case Layout::Rgba32F:
            return 16;
    }
    return 0;
}

std::size_t channel_count(Layout layout) {
    switch (layout) {
        case Layout::L8:
        case Layout::L16:
            return 1;
        case Layout::La8:
        case Layout::La16:
            return 2;
        case Layout::Rgb8:
        case Layout::Rgb16:
        case Layout::Rgb32F:
            return 3;
        case Layout::Rgba8:
        case Layout::Rgba16:
        case Layout::Rgba32F:
            return 4;
    }
    return 0;
}

namespace {

bool opens_with(std::span<const std::uint8_t> data, std::string_view magic) {
    return data.size() >= magic.size() && std::memcmp(data.data(), magic.data(), magic.size()) == 0;
}

}  // namespace

std::optional<Format> recognise(std::span<const std::uint8_t> data) {
    using namespace std::string_view_literals;
    if (opens_with(data, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
    if (opens_with(data, "\xFF\xD8\xFF"sv)) return Format::Jpeg;
    if (opens_with(data, "GIF87a"sv) || opens_with(data, "GIF89a"sv)) return Format::Gif;
    if (opens_with(data, "BM"sv)) return Format::Bmp;
    if (opens_with(data, "II*\0"sv) || opens_with(data, "MM\0*"sv)) return Format::Tiff;
    if (data.size() >= 12 && opens_with(data, "RIFF"sv) && std::memcmp(data.data() + 8, "WEBP", 4) == 0)
        return Format::WebP;
    if (opens_with(data, "\x76\x2F\x31\x01"sv)) return Format::Exr;
    if (opens_with(data, "#?RADIANCE"sv) || opens_with(data, "#?RGBE"sv)) return Format::Hdr;
    if (data.size() >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7') return Format::Pnm;
    return std::nullopt;
}

std::optional<std::uint64_t> chain_bytes(std::uint64_t width, std::uint64_t height, std::size_t texel_bytes) {
    std::uint64_t total = 0;
    for (;;) {
        std::uint64_t level = 0;
        if (__builtin_mul_overflow(width, height, &level) ||
            __builtin_mul_overflow(level, texel_bytes, &level) ||
            __builtin_add_overflow(total, level, &total))
            return std::nullopt;
        if (width < 2 || height < 2) return total;
        width /= 2;
        height /= 2;
    }
}

std::optional<std::uint64_t> bytes_held(std::uint64_t width, std::uint64_t height, std::size_t texel_bytes,
                                        Work work) {
    std::uint64_t picture = 0;
    if (__builtin_mul_overflow(width, height, &picture) ||
        __builtin_mul_overflow(picture, texel_bytes, &picture))
        return std::nullopt;
    std::uint64_t held = picture;
    switch (work) {
        case Work::Picture:
            break;
        case Work::OneLevel:
            // A decoder that copies out of its library's buffer, or the
            // level compressed beside the samples: never more than a copy.
            if (__builtin_add_overflow(held, picture, &held)) return std::nullopt;
            break;
        case Work::MipChain: {
            // The picture is the first current level; beside it the output
            // holds the whole chain, and either the next level (a quarter)
            // or a compressed level (at most a half) is being made.
            const auto chain = chain_bytes(width, height, texel_bytes);
            if (!chain || __builtin_add_overflow(held, *chain, &held) ||
                __builtin_add_overflow(held, picture / 2, &held))
                return std::nullopt;
            break;
        }
    }
    return held;
}

std::expected<void, DecodeError> check_size(std::uint64_t width, std::uint64_t height,
                                            std::size_t texel_bytes, const Budget& budget) {
    if (width > budget.largest_side || height > budget.largest_side) {
        return std::unexpected(DecodeError(
            fmt::format("The picture is {} by {} texels, more than the {} a texture may have on a side.",
                        width, height, budget.largest_side),
            true));
    }
    const auto held = bytes_held(width, height, texel_bytes, budget.work);
    if (held && *held <= budget.bytes) return {};
    const auto refused = [&](std::string sentence) {
        DecodeError error(std::move(sentence), true);
        error.over_budget = DecodeError::Claimed{width, height, texel_bytes};
        return std::unexpected(std::move(error));
    };
    if (budget.work == Work::Picture) {
        return refused(fmt::format("The picture is {} by {} texels of {} bytes, over the limit of {} bytes.",
                                   width, height, texel_bytes, budget.bytes));
    }
    const std::string needs = held ? fmt::format("{}", *held) : std::string("more than 2^64");
    return refused(fmt::format(
        "The picture is {} by {} texels of {} bytes: its import would hold {} bytes at once, over "
        "the limit of {} bytes.",
        width, height, texel_bytes, needs, budget.bytes));
}

DecodeResult decode(std::span<const std::uint8_t> data, std::optional<Format> format, const Budget& budget) {
    if (!format) format = recognise(data);
    if (!format)
        return std::unexpected(std::string("The picture's format is not recognised from its first bytes."));
    try {
        switch (*format) {
            case Format::Png:
                return detail::decode_png(data, budget);
            case Format::Gif:
                return detail::decode_gif(data, budget);
            case Format::Tiff:
#ifdef PICTURES_WITHOUT_LIBSTDCXX_LIBRARIES
                return std::unexpected(std::string("This build reads no TIFF pictures."));
#else
                return detail::decode_tiff(data, budget);
#endif
            case Format::WebP:
                return detail::decode_webp(data, budget);
            case Format::Exr:
#ifdef PICTURES_WITHOUT_LIBSTDCXX_LIBRARIES
                return std::unexpected(std::string("This build reads no OpenEXR pictures."));
#else
                return detail::decode_exr(data, budget);
#endif
            case Format::Pnm:
                return detail::decode_pnm(data, budget);
            case Format::Jpeg:
                return detail::decode_jpeg(data, budget);
            case Format::Bmp:
            case Format::Tga:
            case Format::Hdr:
                return detail::decode_stb(data, *format, budget);
        }
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string("The picture needs more memory than there is."));
    }
    return std::unexpected(std::string("The picture's format is not recognised from its first bytes."));
}

}  // namespace pictures
