// GIF through giflib: the first frame, record by record, so that nothing is
// allocated before its size has been checked (the library's whole-file read
// would make a buffer for every frame). The picture is the logical screen;
// what the frame leaves uncovered, and its transparent colour, are clear.

#include <algorithm>
#include <cstring>

#include <gif_lib.h>

#include "pictures/decoders.hpp"

namespace pictures::detail {

namespace {

struct Source {
    std::span<const std::uint8_t> data;
    std::size_t at = 0;
};

int on_read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<Source*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)),
                                                source->data.size() - source->at);
    std::memcpy(out, source->data.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

std::string gif_error(int code) {
    const char* text = GifErrorString(code);
    return std::string("The GIF file is damaged: ") + (text != nullptr ? text : "unknown error") + ".";
}

}  // namespace

DecodeResult decode_gif(std::span<const std::uint8_t> data, const Budget& budget) {
    Source source{data};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, on_read, &error);
    if (gif == nullptr) return std::unexpected(gif_error(error));
    GifCloser closer{gif};

    const auto width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    const auto height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    if (auto fits = check_size(width, height, 4, budget); !fits) return std::unexpected(fits.error());

    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
        if (record == TERMINATE_RECORD_TYPE)
            return std::unexpected(std::string("The GIF file holds no picture."));
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return std::unexpected(gif_error(gif->Error));
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return std::unexpected(gif_error(gif->Error));
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_error(gif->Error));
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr) return std::unexpected(std::string("The GIF file has no colour table."));
    if (frame.Width <= 0 || frame.Height <= 0)
        return std::unexpected(std::string("The GIF frame has no texels."));
    if (auto fits = check_size(static_cast<std::uint64_t>(frame.Width),
                               static_cast<std::uint64_t>(frame.Height), 1, budget);
        !fits)
        return std::unexpected(fits.error());

    // The frame's indices row by row, in the order the file stores them.
    std::vector<GifPixelType> indices(static_cast<std::size_t>(frame.Width) *
                                      static_cast<std::size_t>(frame.Height));
    std::vector<int> row_order;
    if (frame.Interlace) {
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
            for (int y = start; y < frame.Height; y += step) row_order.push_back(y);
    } else {
        for (int y = 0; y < frame.Height; ++y) row_order.push_back(y);
    }
    for (const int y : row_order) {
        if (DGifGetLine(gif, indices.data() + static_cast<std::size_t>(y) * frame.Width, frame.Width) ==
            GIF_ERROR)
            return std::unexpected(gif_error(gif->Error));
    }

    const bool covers = frame.Left == 0 && frame.Top == 0 &&
                        static_cast<std::uint32_t>(frame.Width) >= width &&
                        static_cast<std::uint32_t>(frame.Height) >= height;
    const bool clear = transparent >= 0 || !covers;
    Picture picture;
    picture.layout = clear ? Layout::Rgba8 : Layout::Rgb8;
    picture.width = width;
    picture.height = height;
    const std::size_t texel = clear ? 4 : 3;
    picture.samples.assign(static_cast<std::size_t>(width) * height * texel, 0);
    for (int fy = 0; fy < frame.Height; ++fy) {
        const long y = static_cast<long>(frame.Top) + fy;
        if (y < 0 || y >= static_cast<long>(height)) continue;
        for (int fx = 0; fx < frame.Width; ++fx) {
            const long x = static_cast<long>(frame.Left) + fx;
            if (x < 0 || x >= static_cast<long>(width)) continue;
            const int index = indices[static_cast<std::size_t>(fy) * frame.Width + fx];
            std::uint8_t* out = picture.samples.data() + (static_cast<std::size_t>(y) * width + x) * texel;
            if (index == transparent || index >= colours->ColorCount) continue;  // clear black
            out[0] = colours->Colors[index].Red;
            out[1] = colours->Colors[index].Green;
            out[2] = colours->Colors[index].Blue;
            if (clear) out[3] = 255;
        }
    }
    return picture;
}

}  // namespace pictures::detail
