// Writes the PNG pictures of the engine's built-in textures:
//
//   default.png     256 × 256, a 4-bit palette of white, grey C0C0C0 and light
//                   grey D8D8D8: a grey square with a one-texel white border,
//                   a three-texel white cross through the middle and
//                   light-grey lines at rows and columns 64 and 192 (white
//                   where they meet the border or the cross);
//   pure_color.png  one opaque white RGBA texel.
//
// Usage: make_builtin_textures <folder>. The pictures are committed under
// kelvane-texture/builtin/ and compiled into the engine; run this again only
// to change them.

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>

namespace {

bool write_png(const std::filesystem::path& path, int width, int height, int bit_depth, int colour_type,
               const std::vector<png_color>& palette, const std::vector<std::vector<png_byte>>& rows) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth,
                 colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    for (const auto& row : rows) png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Palette indices: 0 white, 1 grey, 2 light grey.
int placeholder_index(int x, int y) {
    auto white_line = [](int v) { return v == 0 || v == 255 || (v >= 127 && v <= 129); };
    auto grey_line = [](int v) { return v == 64 || v == 192; };
    if (white_line(x) || white_line(y)) return 0;
    if (grey_line(x) || grey_line(y)) return 2;
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_builtin_textures <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];

    std::vector<std::vector<png_byte>> rows(256, std::vector<png_byte>(128));
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; x += 2) {
            rows[y][x / 2] =
                static_cast<png_byte>(placeholder_index(x, y) << 4 | placeholder_index(x + 1, y));
        }
    }
    const std::vector<png_color> palette = {{0xFF, 0xFF, 0xFF}, {0xC0, 0xC0, 0xC0}, {0xD8, 0xD8, 0xD8}};
    if (!write_png(folder / "default.png", 256, 256, 4, PNG_COLOR_TYPE_PALETTE, palette, rows)) {
        std::fprintf(stderr, "cannot write %s\n", (folder / "default.png").c_str());
        return 1;
    }
    if (!write_png(folder / "pure_color.png", 1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {},
                   {{0xFF, 0xFF, 0xFF, 0xFF}})) {
        std::fprintf(stderr, "cannot write %s\n", (folder / "pure_color.png").c_str());
        return 1;
    }
    return 0;
}
