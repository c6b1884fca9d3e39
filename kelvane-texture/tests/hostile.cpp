#include "hostile.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace kelvane_texture::tests {

namespace {

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_le(std::uint8_t* at, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t le_at(const Bytes& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

void add_chunk(Bytes& png, const char (&type)[5], const Bytes& body) {
    put_be32(png, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    put_be32(png,
             static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

}  // namespace

Bytes png_bomb(std::uint32_t width, std::uint32_t height, int channels) {
    // Each row is its filter byte and the zero samples; zlib's run-length
    // strategy turns the lot into a few bytes per 258.
    const Bytes row(1 + static_cast<std::size_t>(width) * static_cast<std::size_t>(channels), 0);
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2");
    Bytes idat;
    Bytes buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.insert(idat.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(header, width);
    put_be32(header, height);
    const std::uint8_t colour_type = channels == 1 ? 0 : channels == 2 ? 4 : channels == 3 ? 2 : 6;
    header.insert(header.end(), {8, colour_type, 0, 0, 0});
    add_chunk(png, "IHDR", header);
    add_chunk(png, "IDAT", idat);
    add_chunk(png, "IEND", {});
    return png;
}

Bytes tga_file(std::uint8_t image_type, std::uint16_t width, std::uint16_t height, std::uint8_t bits,
               const Bytes& pixel_data) {
    Bytes tga(18, 0);
    tga[2] = image_type;
    put_le(&tga[12], width, 2);
    put_le(&tga[14], height, 2);
    tga[16] = bits;
    tga[17] = 0x20;  // rows from the top
    tga.insert(tga.end(), pixel_data.begin(), pixel_data.end());
    return tga;
}

Bytes tiff_claiming(Bytes tiff, std::uint32_t width, std::uint32_t height) {
    if (tiff.size() < 8 || tiff[0] != 'I') throw std::runtime_error("not a little-endian TIFF");
    const std::size_t ifd = le_at(tiff, 4, 4);
    const std::size_t entries = le_at(tiff, ifd, 2);
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t at = ifd + 2 + e * 12;
        const std::uint32_t tag = le_at(tiff, at, 2);
        if (tag != 256 && tag != 257) continue;
        const std::uint32_t value = tag == 256 ? width : height;
        // SHORT values sit in the first two bytes of the value field.
        const int bytes = le_at(tiff, at + 2, 2) == 3 ? 2 : 4;
        put_le(&tiff.at(at + 8), value, bytes);
    }
    return tiff;
}

Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    for (std::size_t at = 2; at + 9 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xFF || jpeg[at + 1] < 0xC0 || jpeg[at + 1] > 0xC2) continue;
        // Marker, length (2), precision (1), height (2), width (2), big-endian.
        jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
        jpeg[at + 6] = static_cast<std::uint8_t>(height);
        jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
        jpeg[at + 8] = static_cast<std::uint8_t>(width);
        return jpeg;
    }
    throw std::runtime_error("no start-of-frame marker");
}

Bytes gif_claiming(Bytes gif, std::uint16_t width, std::uint16_t height) {
    put_le(&gif.at(6), width, 2);
    put_le(&gif.at(8), height, 2);
    return gif;
}

Bytes bmp_claiming(Bytes bmp, std::int32_t width, std::int32_t height) {
    put_le(&bmp.at(18), static_cast<std::uint32_t>(width), 4);
    put_le(&bmp.at(22), static_cast<std::uint32_t>(height), 4);
    return bmp;
}

Bytes exr_claiming(Bytes exr, std::int32_t width, std::int32_t height) {
    static constexpr char name[] = "dataWindow\0box2i";
    const auto found = std::search(exr.begin(), exr.end(), name, name + sizeof(name));
    if (found == exr.end()) throw std::runtime_error("no data window");
    // The attribute's size (4), then x0, y0, x1, y1.
    const std::size_t at = static_cast<std::size_t>(found - exr.begin()) + sizeof(name) + 4;
    put_le(&exr.at(at), 0, 4);
    put_le(&exr.at(at + 4), 0, 4);
    put_le(&exr.at(at + 8), static_cast<std::uint32_t>(width - 1), 4);
    put_le(&exr.at(at + 12), static_cast<std::uint32_t>(height - 1), 4);
    return exr;
}

Bytes exr_file(const ExrSpec& spec) {
    Bytes exr = {0x76, 0x2F, 0x31, 0x01, 2, static_cast<std::uint8_t>(spec.tiled ? 0x02 : 0), 0, 0};
    auto put32 = [&exr](std::uint32_t v) {
        exr.resize(exr.size() + 4);
        put_le(&exr[exr.size() - 4], v, 4);
    };
    auto attribute = [&exr, &put32](const std::string& name, const std::string& type, const Bytes& value) {
        exr.insert(exr.end(), name.begin(), name.end());
        exr.push_back(0);
        exr.insert(exr.end(), type.begin(), type.end());
        exr.push_back(0);
        put32(static_cast<std::uint32_t>(value.size()));
        exr.insert(exr.end(), value.begin(), value.end());
    };
    auto words = [](std::initializer_list<std::uint32_t> values) {
        Bytes out(values.size() * 4);
        std::size_t at = 0;
        for (const std::uint32_t v : values) put_le(&out[(at++) * 4], v, 4);
        return out;
    };
    Bytes channels;
    for (const auto& [name, type] : spec.channels) {
        channels.insert(channels.end(), name.begin(), name.end());
        channels.push_back(0);
        // Pixel type, linearity and three reserved bytes, x and y sampling.
        const Bytes entry = words({static_cast<std::uint32_t>(type), 0, 1, 1});
        channels.insert(channels.end(), entry.begin(), entry.end());
    }
    channels.push_back(0);
    const auto last_x = static_cast<std::uint32_t>(spec.width - 1);
    const auto last_y = static_cast<std::uint32_t>(spec.height - 1);
    attribute("channels", "chlist", channels);
    attribute("compression", "compression", {spec.compression});
    attribute("dataWindow", "box2i", words({0, 0, last_x, last_y}));
    attribute("displayWindow", "box2i", words({0, 0, last_x, last_y}));
    attribute("lineOrder", "lineOrder", {0});
    attribute("pixelAspectRatio", "float", words({0x3F800000}));
    attribute("screenWindowCenter", "v2f", words({0, 0}));
    attribute("screenWindowWidth", "float", words({0x3F800000}));
    if (spec.tiled) {
        Bytes tiles = words({spec.tile_width, spec.tile_height});
        tiles.push_back(spec.level_mode);
        attribute("tiles", "tiledesc", tiles);
    }
    exr.push_back(0);
    exr.resize(exr.size() + spec.offsets * 8, 0);
    return exr;
}

Bytes webp_claiming(std::uint32_t width, std::uint32_t height) {
    Bytes webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 6, 0, 0, 0, 0x2F};
    // 14 bits of width − 1, 14 of height − 1, the alpha bit, a version of 0.
    const std::uint32_t bits = (width - 1) | (height - 1) << 14 | 1u << 28;
    for (int i = 0; i < 4; ++i) webp.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    webp.push_back(0);
    put_le(&webp[4], webp.size() - 8, 4);
    return webp;
}

Bytes cut(const Bytes& file, std::size_t numerator, std::size_t denominator) {
    return Bytes(file.begin(),
                 file.begin() + static_cast<std::ptrdiff_t>(file.size() * numerator / denominator));
}

}  // namespace kelvane_texture::tests
