// TIFF through libtiff, over the bytes in memory. Contiguous grey, grey and
// alpha, RGB and RGBA of 8 or 16 bits, or 32-bit floats, are read as they
// are; every other kind (palettes, YCbCr, CMYK, 1-bit, planes, tiles) goes
// through the library's RGBA reader as 8-bit RGBA. Messages are kept per
// file, never printed, and no single allocation of the library may pass the
// budget.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct Memory {
    std::span<const std::uint8_t> data;
    std::uint64_t at = 0;
    std::string message;
};

tmsize_t on_read(thandle_t handle, void* out, tmsize_t size) {
    auto* memory = static_cast<Memory*>(handle);
    if (size <= 0 || memory->at >= memory->data.size()) return 0;
    const auto n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(size), memory->data.size() - memory->at);
    std::memcpy(out, memory->data.data() + memory->at, n);
    memory->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t on_write(thandle_t, void*, tmsize_t) {
    return 0;
}
toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<Memory*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = memory->at;
    if (whence == SEEK_END) base = memory->data.size();
    std::uint64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return static_cast<toff_t>(-1);
    memory->at = target;
    return target;
}
int on_close(thandle_t) {
    return 0;
}
toff_t on_size(thandle_t handle) {
    return static_cast<Memory*>(handle)->data.size();
}
int on_map(thandle_t, void**, toff_t*) {
    return 0;
}
void on_unmap(thandle_t, void*, toff_t) {}

int on_message(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* memory = static_cast<Memory*>(user);
    if (memory != nullptr && memory->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, args);
        memory->message = text;
    }
    return 1;  // handled: the library prints nothing
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

std::string damaged(const Memory& memory) {
    return "The TIFF file is damaged: " +
           (memory.message.empty() ? std::string("it cannot be read") : memory.message) + ".";
}

struct TiffCloser {
    TIFF* tiff;
    ~TiffCloser() {
        if (tiff != nullptr) TIFFClose(tiff);
    }
};

}  // namespace

DecodeResult decode_tiff(std::span<const std::uint8_t> data, const Budget& budget) {
    Memory memory{data, 0, {}};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_message, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &memory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::min<std::uint64_t>(budget.bytes, INT64_MAX)));
    TIFF* tiff = TIFFClientOpenExt("memory", "rm", &memory, on_read, on_write, on_seek, on_close, on_size,
                                   on_map, on_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) return std::unexpected(damaged(memory));
    TiffCloser closer{tiff};

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples_per_pixel = 1;
    std::uint16_t bits = 1;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples_per_pixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 0) photometric = PHOTOMETRIC_MINISBLACK;
    if (width == 0 || height == 0) return std::unexpected(std::string("The TIFF picture has no texels."));

    // The layouts read as they are.
    std::optional<Layout> layout;
    const bool contiguous = planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff);
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK && (samples_per_pixel == 1 || samples_per_pixel == 2);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (samples_per_pixel == 3 || samples_per_pixel == 4);
    if (contiguous && sample_format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16) && (grey || rgb)) {
        static constexpr Layout by_channels8[] = {Layout::L8, Layout::La8, Layout::Rgb8, Layout::Rgba8};
        static constexpr Layout by_channels16[] = {Layout::L16, Layout::La16, Layout::Rgb16, Layout::Rgba16};
        layout = (bits == 8 ? by_channels8 : by_channels16)[samples_per_pixel - 1];
    } else if (contiguous && sample_format == SAMPLEFORMAT_IEEEFP && bits == 32 && rgb) {
        layout = samples_per_pixel == 3 ? Layout::Rgb32F : Layout::Rgba32F;
    }

    Picture picture;
    picture.width = width;
    picture.height = height;
    if (layout) {
        picture.layout = *layout;
        const std::size_t texel = bytes_per_texel(*layout);
        if (auto fits = check_size(width, height, texel, budget); !fits) return std::unexpected(fits.error());
        const std::size_t row = static_cast<std::size_t>(width) * texel;
        if (static_cast<std::uint64_t>(TIFFScanlineSize64(tiff)) != row)
            return std::unexpected(std::string("The TIFF file's rows do not match its size."));
        picture.samples.resize(row * height);
        for (std::uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, picture.samples.data() + y * row, y, 0) < 0)
                return std::unexpected(damaged(memory));
        }
        return picture;
    }

    picture.layout = Layout::Rgba8;
    if (auto fits = check_size(width, height, 4, budget); !fits) return std::unexpected(fits.error());
    // The library's RGBA reader writes packed words straight into the
    // samples, which are then put in R, G, B, A byte order in place: the
    // picture is never held twice.
    picture.samples.resize(static_cast<std::size_t>(width) * height * 4);
    auto* words = reinterpret_cast<std::uint32_t*>(picture.samples.data());
    if (TIFFReadRGBAImageOriented(tiff, width, height, words, ORIENTATION_TOPLEFT, 0) == 0)
        return std::unexpected(damaged(memory));
    for (std::size_t i = 0; i < picture.samples.size(); i += 4) {
        std::uint32_t texel;
        std::memcpy(&texel, picture.samples.data() + i, 4);
        picture.samples[i + 0] = static_cast<std::uint8_t>(TIFFGetR(texel));
        picture.samples[i + 1] = static_cast<std::uint8_t>(TIFFGetG(texel));
        picture.samples[i + 2] = static_cast<std::uint8_t>(TIFFGetB(texel));
        picture.samples[i + 3] = static_cast<std::uint8_t>(TIFFGetA(texel));
    }
    return picture;
}

}  // namespace pictures::detail
