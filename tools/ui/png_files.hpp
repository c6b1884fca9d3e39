#pragma once
// What the picture generators of tools/ share: an 8-bit grey or RGBA picture
// encoded as PNG with libpng (the same bytes on every machine), and the
// generator's main loop that writes its files, each through a ".part" file
// renamed over the old one, or with --check fails unless the committed files
// are exactly what it would write.
//
//   int main(int argc, char** argv) {
//       return png_files::write_or_check("make_icons", argc, argv, "ui", {{"a.png", encode(a())}});
//   }
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace png_files {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 4;  // 4 RGBA, 1 grey
    std::vector<std::uint8_t> bytes;
};

// The PNG bytes; empty when libpng refuses.
inline std::vector<std::uint8_t> encode(const Picture& p) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(s));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, p.width, p.height, 8, p.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<png_bytep>(p.bytes.data() + std::size_t(y) * p.width * p.channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::vector<std::uint8_t> read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Made {
    const char* name;
    std::vector<std::uint8_t> bytes;
};

// `tool [--check] <data folder>`: the files go into <data folder>/<folder>.
// Exit status 0, 1 on a failure or a mismatch, 2 on a bad command line.
inline int write_or_check(const char* tool, int argc, char** argv, std::string_view folder_name,
                          const std::vector<Made>& made) {
    const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <data folder>\n", tool);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[argc - 1]) / folder_name;
    int status = 0;
    for (const Made& m : made) {
        const std::filesystem::path path = folder / m.name;
        if (m.bytes.empty()) {
            std::fprintf(stderr, "%s: %s does not encode\n", tool, m.name);
            return 1;
        }
        if (check) {
            if (read(path) != m.bytes) {
                std::fprintf(stderr, "%s: %s is not what the generator writes\n", tool, path.c_str());
                status = 1;
            }
            continue;
        }
        std::filesystem::create_directories(folder);
        const std::filesystem::path part = path.string() + ".part";
        {
            std::ofstream out(part, std::ios::binary);
            out.write(reinterpret_cast<const char*>(m.bytes.data()), std::streamsize(m.bytes.size()));
            out.flush();
            if (!out) {
                std::fprintf(stderr, "%s: cannot write %s\n", tool, part.c_str());
                return 1;
            }
        }
        std::filesystem::rename(part, path);
        std::printf("%s: wrote %s\n", tool, path.c_str());
    }
    return status;
}

}  // namespace png_files
