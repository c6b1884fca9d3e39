// JPEG through libjpeg-turbo. (stb_image's JPEG decoder reads past its
// Huffman tables on crafted files, so it is not used for JPEG.) libjpeg
// reports errors by a long jump back to the setjmp below; nothing with a
// destructor lives in the frames it crosses. Grey pictures stay grey, every
// other colour space is decoded to RGB except CMYK, which is refused.

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}
void on_message(j_common_ptr, int) {}
void on_output(j_common_ptr) {}

struct Shape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    bool cmyk = false;
};

// Everything libjpeg may jump out of. 0: decoded; 1: libjpeg failed (the
// error manager holds its message); 2: over the size limit; 3: CMYK.
int read_jpeg(jpeg_decompress_struct& info, ErrorManager& errors, std::span<const std::uint8_t> data,
              const Budget& budget, Shape& shape, std::vector<std::uint8_t>& samples) {
    if (setjmp(errors.jump)) return 1;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return 3;
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    shape.width = info.image_width;
    shape.height = info.image_height;
    shape.channels = info.num_components == 1 ? 1 : 3;
    if (!check_size(shape.width, shape.height, static_cast<std::size_t>(shape.channels), budget)) return 2;
    // The decoder's own buffers (progressive files keep every coefficient)
    // stay within the budget too.
    info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(budget.bytes, 1ull << 40));
    jpeg_start_decompress(&info);
    const std::size_t stride =
        static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.channels);
    samples.resize(stride * shape.height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + static_cast<std::size_t>(info.output_scanline) * stride;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return 0;
}

}  // namespace

DecodeResult decode_jpeg(std::span<const std::uint8_t> data, const Budget& budget) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof(info));
    ErrorManager errors;
    std::memset(&errors, 0, sizeof(errors));
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.emit_message = on_message;
    errors.base.output_message = on_output;

    Shape shape;
    Picture picture;
    int outcome = 1;
    try {
        outcome = read_jpeg(info, errors, data, budget, shape, picture.samples);
    } catch (...) {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    if (outcome == 1)
        return std::unexpected(DecodeError("The JPEG file is damaged: " + std::string(errors.message) + "."));
    if (outcome == 2)
        return std::unexpected(
            check_size(shape.width, shape.height, static_cast<std::size_t>(shape.channels), budget).error());
    if (outcome == 3)
        return std::unexpected(std::string("The JPEG file holds CMYK colours, which textures do not take."));
    picture.layout = shape.channels == 1 ? Layout::L8 : Layout::Rgb8;
    picture.width = shape.width;
    picture.height = shape.height;
    return picture;
}

}  // namespace pictures::detail
