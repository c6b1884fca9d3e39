#include "support.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <fstream>
#include <stdexcept>

#include <gif_lib.h>
#include <png.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own entry point (g++ ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*));
#endif

namespace kelvane_texture::tests {

Picture patterned(Layout layout, std::uint32_t width, std::uint32_t height) {
    Picture p{layout, width, height, {}};
    const std::size_t channels = picture::channel_count(layout);
    const std::size_t texel = picture::bytes_per_texel(layout);
    const std::size_t sample_bytes = texel / channels;
    const std::size_t count = static_cast<std::size_t>(width) * height * channels;
    p.samples.resize(count * sample_bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t t = i / channels;
        const std::size_t c = i % channels;
        if (layout == Layout::Rgb32F || layout == Layout::Rgba32F) {
            const float v = static_cast<float>(t) * 0.125f + static_cast<float>(c) * 0.5f - 0.75f;
            std::memcpy(p.samples.data() + i * 4, &v, 4);
        } else if (sample_bytes == 2) {
            const auto v = static_cast<std::uint16_t>(t * 2111 + c * 7919 + 3);
            std::memcpy(p.samples.data() + i * 2, &v, 2);
        } else {
            p.samples[i] = static_cast<std::uint8_t>(t * 37 + c * 71 + 5);
        }
    }
    return p;
}

Bytes encoded(const Picture& picture, picture::WriteFormat format) {
    auto bytes = picture::encode(picture, format);
    if (!bytes) throw std::runtime_error(bytes.error());
    return *bytes;
}

Bytes pnm_file(const Picture& picture) {
    const bool colour = picture.layout == Layout::Rgb8 || picture.layout == Layout::Rgb16;
    const bool wide = picture.layout == Layout::L16 || picture.layout == Layout::Rgb16;
    const std::string header = std::string(colour ? "P6" : "P5") + "\n# test\n" +
                               std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
                               (wide ? "65535" : "255") + "\n";
    Bytes out(header.begin(), header.end());
    for (std::size_t i = 0; i < picture.samples.size(); i += wide ? 2 : 1) {
        if (wide) {
            out.push_back(picture.samples[i + 1]);  // big-endian in the file
            out.push_back(picture.samples[i]);
        } else {
            out.push_back(picture.samples[i]);
        }
    }
    return out;
}

namespace {

void png_append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void png_no_flush(png_structp) {}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v >> 24);
    at[1] = static_cast<std::uint8_t>(v >> 16);
    at[2] = static_cast<std::uint8_t>(v >> 8);
    at[3] = static_cast<std::uint8_t>(v);
}

void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes palette_png(std::uint32_t width, std::uint32_t height,
                  const std::vector<std::array<std::uint8_t, 4>>& colours,
                  const std::vector<std::uint8_t>& indices, bool with_alpha) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    for (const auto& c : colours) {
        palette.push_back({c[0], c[1], c[2]});
        alpha.push_back(c[3]);
    }
    std::vector<png_bytep> rows(height);
    for (std::uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(indices.data() + y * width);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("palette PNG");
    }
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (with_alpha) png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

int gif_append(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

Bytes gif_file(std::uint32_t width, std::uint32_t height,
               const std::vector<std::array<std::uint8_t, 3>>& colours,
               const std::vector<std::uint8_t>& indices, int transparent) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_append, &error);
    std::vector<GifColorType> table(256);
    for (std::size_t i = 0; i < colours.size(); ++i) table[i] = {colours[i][0], colours[i][1], colours[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, table.data());
    EGifPutScreenDesc(gif, static_cast<int>(width), static_cast<int>(height), 8, 0, map);
    if (transparent >= 0) {
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparent};
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    }
    EGifPutImageDesc(gif, 0, 0, static_cast<int>(width), static_cast<int>(height), false, nullptr);
    for (std::uint32_t y = 0; y < height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + y * width), static_cast<int>(width));
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

Bytes png_claiming(Bytes png, std::uint32_t width, std::uint32_t height) {
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC.
    put_be32(png.data() + 16, width);
    put_be32(png.data() + 20, height);
    put_be32(png.data() + 29, crc32(png.data() + 12, 17));
    return png;
}

dds::PixelFormat four_cc_format(const char (&code)[5]) {
    dds::PixelFormat f;
    f.flags = 0x4;
    f.four_cc = dds::four_cc(code);
    return f;
}

dds::PixelFormat mask_format(std::uint32_t flags, std::uint32_t bits, std::uint32_t r, std::uint32_t g,
                             std::uint32_t b, std::uint32_t a) {
    dds::PixelFormat f;
    f.flags = flags;
    f.rgb_bit_count = bits;
    f.r_mask = r;
    f.g_mask = g;
    f.b_mask = b;
    f.a_mask = a;
    return f;
}

Bytes dds_file(const DdsSpec& spec, std::span<const std::uint8_t> texels) {
    Bytes out = {'D', 'D', 'S', ' '};
    std::array<std::uint32_t, 31> header{};
    header[0] = 124;
    header[1] = spec.flags;
    header[2] = spec.height;
    header[3] = spec.width;
    header[5] = spec.depth;
    header[6] = spec.mip_count;
    header[18] = spec.format.size;
    header[19] = spec.format.flags;
    header[20] = spec.format.four_cc;
    header[21] = spec.format.rgb_bit_count;
    header[22] = spec.format.r_mask;
    header[23] = spec.format.g_mask;
    header[24] = spec.format.b_mask;
    header[25] = spec.format.a_mask;
    header[26] = 0x1000;
    header[27] = spec.caps2;
    for (const auto v : header) put_le32(out, v);
    if ((spec.format.flags & 0x4) != 0 && spec.format.four_cc == dds::four_cc("DX10")) {
        for (const auto v : spec.extension) put_le32(out, v);
    }
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

namespace {

std::array<std::array<std::uint8_t, 3>, 4> bc1_palette(const std::uint8_t* block, bool four_colour) {
    auto expand = [](std::uint16_t c) {
        const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
        return std::array<int, 3>{(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
    };
    const auto c0 = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    const auto c1 = static_cast<std::uint16_t>(block[2] | block[3] << 8);
    const auto a = expand(c0), b = expand(c1);
    std::array<std::array<std::uint8_t, 3>, 4> palette{};
    for (int k = 0; k < 3; ++k) {
        palette[0][k] = static_cast<std::uint8_t>(a[k]);
        palette[1][k] = static_cast<std::uint8_t>(b[k]);
        if (four_colour || c0 > c1) {
            palette[2][k] = static_cast<std::uint8_t>((2 * a[k] + b[k]) / 3);
            palette[3][k] = static_cast<std::uint8_t>((a[k] + 2 * b[k]) / 3);
        } else {
            palette[2][k] = static_cast<std::uint8_t>((a[k] + b[k]) / 2);
            palette[3][k] = 0;
        }
    }
    return palette;
}

// Colour of texel n of a BC1 block; alpha 0 for the transparent index.
std::array<std::uint8_t, 4> bc1_texel(const std::uint8_t* block, int n, bool four_colour) {
    const auto palette = bc1_palette(block, four_colour);
    const auto c0 = static_cast<std::uint16_t>(block[0] | block[1] << 8);
    const auto c1 = static_cast<std::uint16_t>(block[2] | block[3] << 8);
    const std::uint32_t bits =
        block[4] | block[5] << 8 | block[6] << 16 | static_cast<std::uint32_t>(block[7]) << 24;
    const int index = static_cast<int>((bits >> (2 * n)) & 3);
    const bool transparent = !four_colour && c0 <= c1 && index == 3;
    return {palette[index][0], palette[index][1], palette[index][2],
            static_cast<std::uint8_t>(transparent ? 0 : 255)};
}

std::uint8_t bc4_texel(const std::uint8_t* block, int n) {
    const int v0 = block[0], v1 = block[1];
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    const int index = static_cast<int>((bits >> (3 * n)) & 7);
    if (index == 0) return static_cast<std::uint8_t>(v0);
    if (index == 1) return static_cast<std::uint8_t>(v1);
    if (v0 > v1) return static_cast<std::uint8_t>(((8 - index) * v0 + (index - 1) * v1) / 7);
    if (index == 6) return 0;
    if (index == 7) return 255;
    return static_cast<std::uint8_t>(((6 - index) * v0 + (index - 1) * v1) / 5);
}

}  // namespace

Bytes decode_blocks(TexturePixelKind kind, std::span<const std::uint8_t> blocks, std::uint32_t width,
                    std::uint32_t height) {
    const std::size_t block_bytes = *block_size(kind);
    const std::uint32_t across = (width + 3) / 4;
    Bytes out(static_cast<std::size_t>(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* block = blocks.data() + ((y / 4) * across + x / 4) * block_bytes;
            const int n = static_cast<int>((y % 4) * 4 + x % 4);
            std::uint8_t* texel = out.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            std::array<std::uint8_t, 4> v{0, 0, 0, 255};
            switch (kind) {
                case TexturePixelKind::DXT1RGB:
                case TexturePixelKind::DXT1RGBA:
                    v = bc1_texel(block, n, false);
                    break;
                case TexturePixelKind::DXT5RGBA:
                    v = bc1_texel(block + 8, n, true);
                    v[3] = bc4_texel(block, n);
                    break;
                case TexturePixelKind::R8RGTC:
                    v[0] = bc4_texel(block, n);
                    break;
                case TexturePixelKind::RG8RGTC:
                    v[0] = bc4_texel(block, n);
                    v[1] = bc4_texel(block + 8, n);
                    break;
                default:
                    break;
            }
            std::memcpy(texel, v.data(), 4);
        }
    }
    return out;
}

std::string error_of(const std::expected<Texture, TextureError>& result) {
    return result ? std::string("success") : result.error().display();
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The largest allocation the child has made, seen through the sanitizer
// runtime's hooks.
std::atomic<std::size_t> largest_allocation{0};

void note_allocation(const volatile void*, std::size_t size) {
    std::size_t seen = largest_allocation.load();
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size)) {
    }
}

void note_free(const volatile void*) {}
#endif

[[noreturn]] void run_child(std::size_t room, unsigned seconds, const std::vector<CappedCase>& cases,
                            int progress) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free);
#else
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{held + room, held + room};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
#endif
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
        if (write(progress, &i, sizeof(i)) != sizeof(i)) _exit(5);
        alarm(seconds);
        if (!cases[i].second()) _exit(1);
    }
    alarm(0);
#if defined(__SANITIZE_ADDRESS__)
    if (largest_allocation.load() > room) _exit(4);
#else
    (void)room;
#endif
    _exit(0);
}

}  // namespace

std::string run_in_small_address_space(std::size_t room, unsigned seconds,
                                       const std::vector<CappedCase>& cases) {
    int progress[2];
    if (pipe(progress) != 0) return "No pipe could be made.";
    const pid_t child = fork();
    if (child < 0) return "No child process could be started.";
    if (child == 0) {
        close(progress[0]);
        run_child(room, seconds, cases, progress[1]);
    }
    close(progress[1]);
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    // The case the child was on when it ended.
    std::string name = "(none)";
    std::uint32_t index = 0;
    while (read(progress[0], &index, sizeof(index)) == sizeof(index))
        if (index < cases.size()) name = cases[index].first;
    close(progress[0]);
    if (!waited) return "The child process could not be waited for.";
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGALRM)
            return "The case \"" + name + "\" took longer than " + std::to_string(seconds) + " s.";
        return "The case \"" + name + "\" ended with signal " + std::to_string(WTERMSIG(status)) + ".";
    }
    switch (WEXITSTATUS(status)) {
        case 0:
            return {};
        case 1:
            return "The case \"" + name + "\" gave the wrong outcome.";
        case 3:
            return "No address-space limit could be set.";
        case 4:
            return "An allocation passed " + std::to_string(room) + " bytes.";
        default:
            return "The child process ended with status " + std::to_string(WEXITSTATUS(status)) + ".";
    }
}

}  // namespace kelvane_texture::tests
