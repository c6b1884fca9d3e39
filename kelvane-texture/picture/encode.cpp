#include "kelvane-texture/picture/encode.hpp"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include "kelvane-texture/picture/stb_write.hpp"

namespace kelvane_texture::picture {

std::optional<WriteFormat> writer_for_extension(std::string_view extension) {
    std::string lower(extension);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "png") return WriteFormat::Png;
    if (lower == "tif" || lower == "tiff") return WriteFormat::Tiff;
    if (lower == "exr") return WriteFormat::Exr;
    if (lower == "hdr") return WriteFormat::Hdr;
    if (lower == "jpg" || lower == "jpeg") return WriteFormat::Jpeg;
    if (lower == "bmp") return WriteFormat::Bmp;
    if (lower == "tga") return WriteFormat::Tga;
    if (lower == "webp") return WriteFormat::WebP;
    return std::nullopt;
}

std::string_view layout_name(Layout layout) {
    switch (layout) {
        case Layout::L8:
            return "8-bit grey";
        case Layout::La8:
            return "8-bit grey and alpha";
        case Layout::Rgb8:
            return "8-bit RGB";
        case Layout::Rgba8:
            return "8-bit RGBA";
        case Layout::L16:
            return "16-bit grey";
        case Layout::La16:
            return "16-bit grey and alpha";
        case Layout::Rgb16:
            return "16-bit RGB";
        case Layout::Rgba16:
            return "16-bit RGBA";
        case Layout::Rgb32F:
            return "32-bit float RGB";
        case Layout::Rgba32F:
            return "32-bit float RGBA";
    }
    return "unknown";
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Encoded = std::expected<Bytes, std::string>;

std::string_view format_name(WriteFormat format) {
    switch (format) {
        case WriteFormat::Png:
            return "png";
        case WriteFormat::Tiff:
            return "tiff";
        case WriteFormat::Exr:
            return "exr";
        case WriteFormat::Hdr:
            return "hdr";
        case WriteFormat::Jpeg:
            return "jpeg";
        case WriteFormat::Bmp:
            return "bmp";
        case WriteFormat::Tga:
            return "tga";
        case WriteFormat::WebP:
            return "webp";
    }
    return "unknown";
}

bool holds(WriteFormat format, Layout layout) {
    const bool eight =
        layout == Layout::L8 || layout == Layout::La8 || layout == Layout::Rgb8 || layout == Layout::Rgba8;
    const bool sixteen = layout == Layout::L16 || layout == Layout::La16 || layout == Layout::Rgb16 ||
                         layout == Layout::Rgba16;
    const bool floats = layout == Layout::Rgb32F || layout == Layout::Rgba32F;
    switch (format) {
        case WriteFormat::Png:
            return eight || sixteen;
        case WriteFormat::Tiff:
            return eight || sixteen || floats;
        case WriteFormat::Exr:
            return floats;
        case WriteFormat::Hdr:
            return layout == Layout::Rgb32F;
        case WriteFormat::Jpeg:
            return layout == Layout::L8 || layout == Layout::Rgb8;
        case WriteFormat::Bmp:
            return layout == Layout::L8 || layout == Layout::Rgb8 || layout == Layout::Rgba8;
        case WriteFormat::Tga:
            return eight;
        case WriteFormat::WebP:
            return layout == Layout::Rgb8 || layout == Layout::Rgba8;
    }
    return false;
}

// ---- PNG

struct PngWriter {
    Bytes out;
    char message[256] = {};
};

void png_on_error(png_structp png, png_const_charp message) {
    auto* writer = static_cast<PngWriter*>(png_get_error_ptr(png));
    std::snprintf(writer->message, sizeof(writer->message), "%s", message);
    png_longjmp(png, 1);
}
void png_on_warning(png_structp, png_const_charp) {}
void png_on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* writer = static_cast<PngWriter*>(png_get_io_ptr(png));
    writer->out.insert(writer->out.end(), data, data + length);
}
void png_on_flush(png_structp) {}

int write_png_rows(png_structp png, png_infop info, const Picture& picture, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return 1;
    int colour = PNG_COLOR_TYPE_GRAY;
    switch (channel_count(picture.layout)) {
        case 1:
            colour = PNG_COLOR_TYPE_GRAY;
            break;
        case 2:
            colour = PNG_COLOR_TYPE_GRAY_ALPHA;
            break;
        case 3:
            colour = PNG_COLOR_TYPE_RGB;
            break;
        default:
            colour = PNG_COLOR_TYPE_RGB_ALPHA;
            break;
    }
    const int depth = bytes_per_texel(picture.layout) / channel_count(picture.layout) == 2 ? 16 : 8;
    png_set_IHDR(png, info, picture.width, picture.height, depth, colour, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);  // samples are in the machine's order
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return 0;
}

Encoded encode_png(const Picture& picture) {
    PngWriter writer;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writer, png_on_error, png_on_warning);
    if (png == nullptr) return std::unexpected(std::string("The PNG writer could not be made."));
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected(std::string("The PNG writer could not be made."));
    }
    png_set_write_fn(png, &writer, png_on_write, png_on_flush);
    const std::size_t stride = static_cast<std::size_t>(picture.width) * bytes_per_texel(picture.layout);
    std::vector<png_bytep> rows(picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        rows[y] = const_cast<png_bytep>(picture.samples.data() + y * stride);
    const int outcome = write_png_rows(png, info, picture, rows);
    png_destroy_write_struct(&png, &info);
    if (outcome != 0)
        return std::unexpected("The PNG picture cannot be written: " + std::string(writer.message) + ".");
    return std::move(writer.out);
}

// ---- TIFF

struct TiffMemory {
    Bytes out;
    std::uint64_t at = 0;
    std::string message;
};

tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t size) {
    auto* memory = static_cast<TiffMemory*>(handle);
    if (size <= 0 || memory->at >= memory->out.size()) return 0;
    const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), memory->out.size() - memory->at);
    std::memcpy(data, memory->out.data() + memory->at, n);
    memory->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t handle, void* data, tmsize_t size) {
    auto* memory = static_cast<TiffMemory*>(handle);
    if (size < 0) return -1;
    const auto end = memory->at + static_cast<std::uint64_t>(size);
    if (memory->out.size() < end) memory->out.resize(end);
    std::memcpy(memory->out.data() + memory->at, data, static_cast<std::size_t>(size));
    memory->at = end;
    return size;
}
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* memory = static_cast<TiffMemory*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = memory->at;
    if (whence == SEEK_END) base = memory->out.size();
    memory->at = base + offset;
    return memory->at;
}
int tiff_close(thandle_t) {
    return 0;
}
toff_t tiff_size(thandle_t handle) {
    return static_cast<TiffMemory*>(handle)->out.size();
}
int tiff_map(thandle_t, void**, toff_t*) {
    return 0;
}
void tiff_unmap(thandle_t, void*, toff_t) {}
int tiff_message(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* memory = static_cast<TiffMemory*>(user);
    if (memory->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof(text), format, args);
        memory->message = text;
    }
    return 1;
}
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

Encoded encode_tiff(const Picture& picture) {
    TiffMemory memory;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_message, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_quiet, &memory);
    TIFF* tiff = TIFFClientOpenExt("memory", "w", &memory, tiff_read, tiff_write, tiff_seek, tiff_close,
                                   tiff_size, tiff_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr)
        return std::unexpected("The TIFF picture cannot be written: " + memory.message + ".");
    const auto channels = static_cast<std::uint16_t>(channel_count(picture.layout));
    const bool floats = picture.layout == Layout::Rgb32F || picture.layout == Layout::Rgba32F;
    const auto sample_bytes = static_cast<std::uint16_t>(bytes_per_texel(picture.layout) / channels);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(sample_bytes * 8));
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (channels == 2 || channels == 4) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const std::size_t stride = static_cast<std::size_t>(picture.width) * bytes_per_texel(picture.layout);
    bool written = true;
    for (std::uint32_t y = 0; y < picture.height && written; ++y) {
        written = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(picture.samples.data() + y * stride), y,
                                    0) >= 0;
    }
    TIFFClose(tiff);
    if (!written) return std::unexpected("The TIFF picture cannot be written: " + memory.message + ".");
    return std::move(memory.out);
}

// ---- OpenEXR

class MemoryOutput final : public Imf::OStream {
public:
    MemoryOutput() : Imf::OStream("memory") {}
    void write(const char data[], int n) override {
        const auto end = at_ + static_cast<std::size_t>(n);
        if (out.size() < end) out.resize(end);
        std::memcpy(out.data() + at_, data, static_cast<std::size_t>(n));
        at_ = end;
    }
    uint64_t tellp() override { return at_; }
    void seekp(uint64_t at) override { at_ = at; }

    Bytes out;

private:
    std::size_t at_ = 0;
};

Encoded encode_exr(const Picture& picture) {
    try {
        const std::size_t channels = channel_count(picture.layout);
        Imf::Header header(static_cast<int>(picture.width), static_cast<int>(picture.height));
        const char* names[] = {"R", "G", "B", "A"};
        for (std::size_t c = 0; c < channels; ++c)
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        MemoryOutput stream;
        Imf::OutputFile file(stream, header, 0);
        Imf::FrameBuffer frame;
        const std::size_t x_stride = channels * sizeof(float);
        for (std::size_t c = 0; c < channels; ++c) {
            auto* base =
                const_cast<char*>(reinterpret_cast<const char*>(picture.samples.data())) + c * sizeof(float);
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base, x_stride, x_stride * picture.width));
        }
        file.setFrameBuffer(frame);
        file.writePixels(static_cast<int>(picture.height));
        return std::move(stream.out);
    } catch (const std::exception& e) {
        return std::unexpected("The OpenEXR picture cannot be written: " + std::string(e.what()) + ".");
    }
}

// ---- WebP

Encoded encode_webp(const Picture& picture) {
    std::uint8_t* output = nullptr;
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    const bool alpha = picture.layout == Layout::Rgba8;
    const int stride = width * (alpha ? 4 : 3);
    const std::size_t size =
        alpha ? WebPEncodeLosslessRGBA(picture.samples.data(), width, height, stride, &output)
              : WebPEncodeLosslessRGB(picture.samples.data(), width, height, stride, &output);
    if (size == 0 || output == nullptr) {
        WebPFree(output);
        return std::unexpected(std::string("The WebP picture cannot be written."));
    }
    Bytes out(output, output + size);
    WebPFree(output);
    return out;
}

}  // namespace

Encoded encode(const Picture& picture, WriteFormat format) {
    if (!holds(format, picture.layout)) {
        const std::string_view name = format_name(format);
        const bool vowel = name == "exr";
        return std::unexpected(fmt::format("{} {} picture cannot hold {} texels.", vowel ? "An" : "A", name,
                                           layout_name(picture.layout)));
    }
    if (picture.width == 0 || picture.height == 0 || picture.width > INT_MAX / 16 ||
        picture.height > INT_MAX / 16)
        return std::unexpected(
            fmt::format("A picture of {} by {} texels cannot be written.", picture.width, picture.height));
    if (picture.samples.size() <
        static_cast<std::size_t>(picture.width) * picture.height * bytes_per_texel(picture.layout))
        return std::unexpected(std::string("The picture holds fewer samples than its size needs."));
    const int channels = static_cast<int>(channel_count(picture.layout));
    const int width = static_cast<int>(picture.width);
    const int height = static_cast<int>(picture.height);
    Bytes out;
    auto stb = [&](detail::StbWriteFormat f) -> Encoded {
        if (!detail::stb_write(f, width, height, channels, picture.samples.data(), out))
            return std::unexpected(fmt::format("The {} picture cannot be written.", format_name(format)));
        return std::move(out);
    };
    switch (format) {
        case WriteFormat::Png:
            return encode_png(picture);
        case WriteFormat::Tiff:
            return encode_tiff(picture);
        case WriteFormat::Exr:
            return encode_exr(picture);
        case WriteFormat::WebP:
            return encode_webp(picture);
        case WriteFormat::Hdr:
            return stb(detail::StbWriteFormat::Hdr);
        case WriteFormat::Jpeg:
            return stb(detail::StbWriteFormat::Jpeg);
        case WriteFormat::Bmp:
            return stb(detail::StbWriteFormat::Bmp);
        case WriteFormat::Tga:
            return stb(detail::StbWriteFormat::Tga);
    }
    return std::unexpected(std::string("There is no picture writer for this format."));
}

}  // namespace kelvane_texture::picture
