// PNG through libpng. libpng reports errors by a long jump back to the
// setjmp below; nothing with a destructor lives in the frames it crosses, and
// the sample buffer belongs to the caller's frame.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct Reader {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
    char message[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof(reader->message), "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->data.size() - reader->at < length) png_error(png, "the file ends inside a chunk");
    std::memcpy(out, reader->data.data() + reader->at, length);
    reader->at += length;
}

struct PngShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    int bit_depth = 0;
};

// Everything libpng may jump out of. Returns 0 on success, 1 when libpng
// failed (the reader holds its message), 2 when the size is over the limit
// (`shape` is filled).
int read_png(png_structp png, png_infop info, PngShape& shape, const Budget& budget,
             std::vector<std::uint8_t>& samples, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return 1;
    png_set_read_fn(png, png_get_io_ptr(png), on_read);
    png_read_info(png, info);
    const int color_type = png_get_color_type(png, info);
    const int bit_depth = png_get_bit_depth(png, info);
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (bit_depth == 16) png_set_swap(png);  // host order
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    shape.width = png_get_image_width(png, info);
    shape.height = png_get_image_height(png, info);
    shape.channels = png_get_channels(png, info);
    shape.bit_depth = png_get_bit_depth(png, info);
    const std::size_t texel = static_cast<std::size_t>(shape.channels) * (shape.bit_depth / 8);
    if (!check_size(shape.width, shape.height, texel, budget)) return 2;

    samples.resize(static_cast<std::size_t>(shape.width) * shape.height * texel);
    rows.resize(shape.height);
    const std::size_t stride = static_cast<std::size_t>(shape.width) * texel;
    for (std::uint32_t y = 0; y < shape.height; ++y) rows[y] = samples.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return 0;
}

}  // namespace

DecodeResult decode_png(std::span<const std::uint8_t> data, const Budget& budget) {
    Reader reader{data};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (png == nullptr) return std::unexpected(std::string("The PNG reader could not be made."));
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::unexpected(std::string("The PNG reader could not be made."));
    }
    png_set_read_fn(png, &reader, on_read);
    // Text and colour-profile chunks are inflated by libpng itself before the
    // picture's size is known: none may take more than a few MiB.
    png_set_chunk_malloc_max(png, 8u << 20);

    PngShape shape;
    Picture picture;
    std::vector<png_bytep> rows;
    int outcome = 1;
    try {
        outcome = read_png(png, info, shape, budget, picture.samples, rows);
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (outcome == 1)
        return std::unexpected(DecodeError("The PNG file is damaged: " + std::string(reader.message) + "."));
    if (outcome == 2) {
        return std::unexpected(check_size(shape.width, shape.height,
                                          static_cast<std::size_t>(shape.channels) * (shape.bit_depth / 8),
                                          budget)
                                   .error());
    }
    const bool wide = shape.bit_depth == 16;
    switch (shape.channels) {
        case 1:
            picture.layout = wide ? Layout::L16 : Layout::L8;
            break;
        case 2:
            picture.layout = wide ? Layout::La16 : Layout::La8;
            break;
        case 3:
            picture.layout = wide ? Layout::Rgb16 : Layout::Rgb8;
            break;
        default:
            picture.layout = wide ? Layout::Rgba16 : Layout::Rgba8;
            break;
    }
    picture.width = shape.width;
    picture.height = shape.height;
    return picture;
}

}  // namespace pictures::detail
