// Writes the screens' built-in pictures and their list:
//   data/signs/signs.png   2304 × 2304 RGB: six cells of 384 to a row, one
//                          per picture of the list, each showing its name
//                          lettered inside the picture's extent
//   data/signs/signs.json  the list: cell size, columns, and per picture its
//                          name, pool and extent
//   data/pads/pads.png     512 × 3328 RGB: a 512 × 256 row per pad kind, its
//                          name lettered on a field of its own
//
//   build_signs <data folder>
//
// The pictures are placeholder art until the real art is drawn: each shows
// what it stands for, lettered in the band font. The program embeds the
// committed files; nothing reads them at run time.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/scene/pads.hpp"
#include "client/scene/signs.hpp"
#include "client/scene/speed_signs.hpp"
#include "common/atomic_file.hpp"
#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-ui/font/glyph_reader.hpp"

namespace {

using Extent = std::array<double, 4>;
constexpr Extent strip{0.03125, 0.3828125, 0.96875, 0.6171875};
constexpr Extent wide{0.03125, 0.236328125, 0.96875, 0.763671875};
constexpr Extent tall{0.236328125, 0.03125, 0.763671875, 0.96875};

struct Entry {
    std::string_view name;
    std::string_view pool;
    Extent extent;
};

const std::array<Entry, 35> list{{
    {"logo", "", {0.03125, 0.3810096153846154, 0.96875, 0.6189903846153847}},
    {"wordmark", "", {0.03125, 0.4046610169491525, 0.96875, 0.5953389830508474}},
    {"stacked", "", {0.03125, 0.1947674418604651, 0.96875, 0.8052325581395349}},
    {"mark", "", {0.03125, 0.03125, 0.96875, 0.96875}},
    {"arrows", "", strip},
    {"flat_out", "", strip},
    {"go_go_go", "", strip},
    {"shortcut", "", strip},
    {"billboard_wide", "any_wide", wide},
    {"billboard_tall", "any_tall", tall},
    {"velarkin_primary", "wide", wide},
    {"velarkin_stacked", "wide", wide},
    {"velarkin_stacked_tall", "tall", tall},
    {"velarkin_circuit", "wide", wide},
    {"velarkin_cup", "wide", wide},
    {"velarkin_mark", "wide", wide},
    {"velarkin_mark_tall", "tall", tall},
    {"gummo_tire_putty", "wide", wide},
    {"gummo_tire_putty_tall", "tall", tall},
    {"twisty_motors", "wide", wide},
    {"zoom_juice", "wide", wide},
    {"waxworks_crayons", "wide", wide},
    {"bouncy_barn", "wide", wide},
    {"team_quack", "wide", wide},
    {"team_quack_tall", "tall", tall},
    {"stacko_blocks", "wide", wide},
    {"springo", "wide", wide},
    {"springo_tall", "tall", tall},
    {"sleepy_slot_motel", "wide", wide},
    {"zappo_cells", "wide", wide},
    {"fridge_magnet_downforce", "wide", wide},
    {"bubble_wrap_bumpers", "wide", wide},
    {"snail_mail_express", "wide", wide},
    {"glue_gun_garage", "wide", wide},
    {"rolly_polly_marbles", "wide", wide},
}};

struct Rgb {
    std::vector<std::uint8_t> bytes;
    std::uint32_t width = 0, height = 0;
    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
              std::array<std::uint8_t, 3> c) {
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k) bytes[(std::size_t(y) * width + x) * 3 + k] = c[k];
    }
};

// A fixed colour per index, bright enough under white letters.
std::array<std::uint8_t, 3> colour(std::size_t i) {
    const double hue = std::fmod(double(i) * 0.618033988749895, 1.0) * 6.0;
    const int sector = int(hue);
    const double f = hue - sector;
    const double v = 0.72, s = 0.75;
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    std::array<double, 3> rgb{};
    switch (sector % 6) {
        case 0:
            rgb = {v, t, p};
            break;
        case 1:
            rgb = {q, v, p};
            break;
        case 2:
            rgb = {p, v, t};
            break;
        case 3:
            rgb = {p, q, v};
            break;
        case 4:
            rgb = {t, p, v};
            break;
        default:
            rgb = {v, p, q};
            break;
    }
    return {std::uint8_t(std::lround(rgb[0] * 255)), std::uint8_t(std::lround(rgb[1] * 255)),
            std::uint8_t(std::lround(rgb[2] * 255))};
}

// The text, in words broken at '_', lettered white into the box, as large
// as fits with a margin, each line centred.
void letter(Rgb& out, const kelvane_ui::GlyphReader& font, std::string_view name, std::uint32_t x0,
            std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    std::vector<std::string> lines;
    std::string word;
    for (char c : name) {
        if (c == '_') {
            lines.push_back(word), word.clear();
        } else {
            word += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
    lines.push_back(word);
    // A box wider than tall takes the words on one line when they fit better.
    const double box_w = (x1 - x0) * 0.9, box_h = (y1 - y0) * 0.8;
    std::vector<client::scene::speed_signs::TextRow> rows;
    for (const auto& line : lines) rows.push_back(client::scene::speed_signs::lay(font, line, 96.0f));
    std::size_t widest = 0, total = 0;
    for (const auto& r : rows) widest = std::max(widest, r.width), total += r.height;
    const double scale = std::min(box_w / double(widest), box_h / double(total));
    double y = y0 + ((y1 - y0) - total * scale) / 2.0;
    for (const auto& r : rows) {
        const double w = r.width * scale, h = r.height * scale;
        const double x = x0 + ((x1 - x0) - w) / 2.0;
        for (int py = int(std::floor(y)); py < int(std::ceil(y + h)); ++py)
            for (int px = int(std::floor(x)); px < int(std::ceil(x + w)); ++px) {
                unsigned sum = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        const double gx = (px + (sx + 0.5) / 4.0 - x) / scale;
                        const double gy = (py + (sy + 0.5) / 4.0 - y) / scale;
                        if (gx < 0 || gy < 0 || gx >= double(r.width) || gy >= double(r.height)) continue;
                        sum += r.pixels[std::size_t(gy) * r.width + std::size_t(gx)];
                    }
                const unsigned c = sum / 16;
                if (px < 0 || py < 0 || std::uint32_t(px) >= out.width || std::uint32_t(py) >= out.height)
                    continue;
                std::uint8_t* p = &out.bytes[(std::size_t(py) * out.width + std::size_t(px)) * 3];
                for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(((255 - c) * p[k] + 255 * c) / 255);
            }
        y += h;
    }
}

bool write_png(const std::filesystem::path& path, const Rgb& picture) {
    kelvane_texture::picture::Picture p{kelvane_texture::picture::Layout::Rgb8, picture.width, picture.height,
                                        picture.bytes};
    auto bytes = kelvane_texture::picture::encode(p, kelvane_texture::picture::WriteFormat::Png);
    if (!bytes) {
        std::fprintf(stderr, "build_signs: %s: %s\n", path.c_str(), bytes.error().c_str());
        return false;
    }
    auto written = common::write_file_atomic(
        path, std::span<const std::byte>(reinterpret_cast<const std::byte*>(bytes->data()), bytes->size()));
    if (!written) {
        std::fprintf(stderr, "build_signs: %s\n", written.error().message.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: build_signs <data folder>\n");
        return 2;
    }
    const std::filesystem::path data = argv[1];
    const std::filesystem::path font_file =
        data / "brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf";
    std::vector<std::uint8_t> font_bytes;
    if (FILE* f = std::fopen(font_file.c_str(), "rb")) {
        std::uint8_t chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            font_bytes.insert(font_bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    auto font = kelvane_ui::GlyphReader::from_memory(std::move(font_bytes));
    if (!font) {
        std::fprintf(stderr, "build_signs: cannot read %s: %s\n", font_file.c_str(),
                     font.error().message.c_str());
        return 1;
    }

    using client::scene::signs::cell;
    using client::scene::signs::columns;
    const std::uint32_t rows = client::scene::signs::rows_for(list.size());
    Rgb atlas{std::vector<std::uint8_t>(std::size_t(columns * cell) * rows * cell * 3, 0), columns * cell,
              rows * cell};
    nlohmann::json pictures = nlohmann::json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        const std::uint32_t cx = std::uint32_t(i % columns) * cell, cy = std::uint32_t(i / columns) * cell;
        atlas.fill(cx, cy, cx + cell, cy + cell, {24, 24, 28});
        const auto edge = [&](double f, std::uint32_t at) {
            return at + std::uint32_t(std::lround(f * cell));
        };
        const std::uint32_t x0 = edge(e.extent[0], cx), y0 = edge(e.extent[1], cy),
                            x1 = edge(e.extent[2], cx), y1 = edge(e.extent[3], cy);
        atlas.fill(x0, y0, x1, y1, colour(i));
        letter(atlas, *font, e.name, x0, y0, x1, y1);
        pictures.push_back({{"name", e.name}, {"pool", e.pool}, {"extent", e.extent}});
    }
    const nlohmann::json doc{{"cell", cell}, {"columns", columns}, {"pictures", pictures}};

    Rgb pads{
        std::vector<std::uint8_t>(std::size_t(client::scene::pads::row_width) *
                                      client::scene::pads::row_height * client::scene::pads::kinds.size() * 3,
                                  0),
        client::scene::pads::row_width,
        client::scene::pads::row_height * std::uint32_t(client::scene::pads::kinds.size())};
    for (std::size_t i = 0; i < client::scene::pads::kinds.size(); ++i) {
        const std::uint32_t y0 = std::uint32_t(i) * client::scene::pads::row_height;
        pads.fill(0, y0, client::scene::pads::row_width, y0 + client::scene::pads::row_height, colour(i + 7));
        letter(pads, *font, client::scene::pads::kinds[i], 16, y0 + 16, client::scene::pads::row_width - 16,
               y0 + client::scene::pads::row_height - 16);
    }

    std::filesystem::create_directories(data / "signs");
    std::filesystem::create_directories(data / "pads");
    if (!write_png(data / "signs/signs.png", atlas) || !write_png(data / "pads/pads.png", pads)) return 1;
    auto json = common::write_file_atomic(data / "signs/signs.json", doc.dump(2) + "\n");
    if (!json) {
        std::fprintf(stderr, "build_signs: %s\n", json.error().message.c_str());
        return 1;
    }
    std::printf("build_signs: %zu pictures, %zu pads\n", list.size(), client::scene::pads::kinds.size());
    return 0;
}
