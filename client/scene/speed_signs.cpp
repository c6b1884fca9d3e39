#include "client/scene/speed_signs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/map_render.hpp"
#include "client/scene/signs.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene::speed_signs {

namespace {

namespace ks = kelvane_impl::scene;
using game::scenery::BandLimit;
using game::scenery::SpeedBand;
using ks::mesh::buffer::VertexAttributeUsage;

std::uint32_t to_u32(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::size_t to_size(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.8446744e19f) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(value);
}

std::int32_t to_i32(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

TextRow lay(const kelvane_ui::GlyphReader& font, std::string_view text, float px) {
    std::vector<kelvane_ui::GlyphBitmap> glyphs;
    for (const char c : text) {
        auto glyph = font.rasterise(font.glyph_index(static_cast<unsigned char>(c)), px);
        if (!glyph)
            common::panic(fmt::format("{} cannot draw '{}': {}", font_path, c, glyph.error().message));
        glyphs.push_back(std::move(*glyph));
    }
    if (font.units_per_em() == 0 || (font.ascent() == 0 && font.descent() == 0))
        common::panic(fmt::format("{} has no line metrics", font_path));
    const float scale = px / static_cast<float>(font.units_per_em());
    const float a = static_cast<float>(font.ascent()) * scale;
    const float d = static_cast<float>(font.descent()) * scale;
    float advances = 0.0f;
    for (const auto& g : glyphs) advances += g.advance;
    TextRow row;
    row.height = to_size(std::ceil(a - d));
    row.width = to_size(std::ceil(advances)) + 1;
    row.pixels.assign(row.width * row.height, 0);
    float pen = 0.0f;
    for (const auto& g : glyphs) {
        const std::int32_t left = to_i32(std::round(pen + static_cast<float>(g.left)));
        const std::int32_t top =
            to_i32(std::round(a - static_cast<float>(g.bottom()) - static_cast<float>(g.height)));
        for (std::uint32_t r = 0; r < g.height; ++r) {
            const std::int64_t y = std::int64_t(top) + r;
            if (y < 0 || y >= static_cast<std::int64_t>(row.height)) continue;
            for (std::uint32_t c = 0; c < g.width; ++c) {
                const std::int64_t x = std::int64_t(left) + c;
                if (x < 0 || x >= static_cast<std::int64_t>(row.width)) continue;
                auto& pixel = row.pixels[std::size_t(y) * row.width + std::size_t(x)];
                pixel = std::max(pixel, g.at(c, r));
            }
        }
        pen += g.advance;
    }
    row.ascent = to_size(std::round(a));
    return row;
}

std::vector<Word> words(const SpeedBand& entry, bool miles, std::uint32_t step) {
    if (entry.limit == BandLimit::Flat) return {{"FLAT OUT", 160.0f}};
    const float v = miles ? entry.speed * 3600.0f / 1609.344f : entry.speed * 3.6f;
    const float q = v / static_cast<float>(step);
    const std::uint32_t n = to_u32(entry.limit == BandLimit::Max ? std::floor(q) : std::ceil(q));
    const std::uint64_t shown = std::uint64_t(n) * step;
    if (shown > std::numeric_limits<std::uint32_t>::max())
        common::panic(fmt::format("the speed {} × {} overflows", n, step));
    return {{entry.limit == BandLimit::Max ? "MAX" : "MIN", 128.0f},
            {fmt::format("{}", shown), 160.0f},
            {miles ? "MPH" : "KM/H", 128.0f}};
}

std::string key(const SpeedBand& entry) {
    const std::uint32_t light = to_u32(std::round(std::clamp(entry.light, 0.0f, 1.0f) * 100.0f));
    if (entry.limit == BandLimit::Flat) return fmt::format("speed_flat_out_{}", light);
    const std::uint32_t speed = to_u32(std::round(entry.speed * 100.0f));
    return fmt::format("speed_{}_{}_{}", entry.limit == BandLimit::Max ? "max" : "min", speed, light);
}

std::array<std::uint8_t, 3> field_colour(float light) {
    if (light < 0.25f) return {16, 140, 56};
    if (light < 0.75f) return {160, 126, 0};
    return {176, 24, 20};
}

std::vector<std::uint8_t> picture(const kelvane_ui::GlyphReader& font, const SpeedBand& entry, bool miles,
                                  std::uint32_t step) {
    std::vector<TextRow> rows;
    for (const Word& word : words(entry, miles, step)) rows.push_back(lay(font, word.text, word.px));
    if (rows.empty()) common::panic("a row has its number");
    std::size_t most_ascent = 0, width = 0, height = 0;
    for (const auto& r : rows) most_ascent = std::max(most_ascent, r.ascent);
    for (const auto& r : rows) {
        width += r.width;
        height = std::max(height, most_ascent - r.ascent + r.height);
    }
    width += 35 * (rows.size() - 1);
    std::vector<std::uint8_t> strip(width * height, 0);
    std::size_t x0 = 0;
    for (const auto& r : rows) {
        const std::size_t y0 = most_ascent - r.ascent;
        for (std::size_t y = 0; y < r.height; ++y)
            std::copy_n(r.pixels.begin() + std::ptrdiff_t(y * r.width), r.width,
                        strip.begin() + std::ptrdiff_t((y0 + y) * width + x0));
        x0 += r.width + 35;
    }
    // Crop to the ink.
    std::size_t first_x = width, last_x = 0, first_y = height, last_y = 0;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x)
            if (strip[y * width + x] >= 25) {
                first_x = std::min(first_x, x), last_x = std::max(last_x, x);
                first_y = std::min(first_y, y), last_y = std::max(last_y, y);
            }
    if (first_x > last_x || first_y > last_y) common::panic("the row has ink");
    const std::size_t cw = last_x - first_x + 1, ch = last_y - first_y + 1;
    const auto crop = [&](std::size_t x, std::size_t y) {
        return strip[(first_y + y) * width + first_x + x];
    };
    const float s = std::min(460.8f / static_cast<float>(cw), 230.4f / static_cast<float>(ch));
    const std::size_t w = std::max<std::size_t>(to_size(std::round(s * static_cast<float>(cw))), 1);
    const std::size_t h =
        std::max<std::size_t>(to_size(std::round(std::min(s * static_cast<float>(ch) * 4.0f, 230.4f))), 1);
    const auto field = field_colour(entry.light);
    std::vector<std::uint8_t> rgba(std::size_t(picture_width) * picture_height * 4);
    for (std::size_t i = 0; i < std::size_t(picture_width) * picture_height; ++i) {
        rgba[i * 4 + 0] = field[0], rgba[i * 4 + 1] = field[1], rgba[i * 4 + 2] = field[2];
        rgba[i * 4 + 3] = 255;
    }
    const std::size_t bx = (picture_width - w) / 2, by = (picture_height - h) / 2;
    constexpr std::array<float, 4> offsets{0.125f, 0.375f, 0.625f, 0.875f};
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            unsigned sum = 0;
            for (float b : offsets) {
                const std::size_t row =
                    std::min(to_size(std::trunc((static_cast<float>(y) + b) / static_cast<float>(h) *
                                                static_cast<float>(ch))),
                             ch - 1);
                for (float a : offsets) {
                    const std::size_t column =
                        std::min(to_size(std::trunc((static_cast<float>(x) + a) / static_cast<float>(w) *
                                                    static_cast<float>(cw))),
                                 cw - 1);
                    sum += crop(column, row);
                }
            }
            const unsigned c = sum / 16;
            std::uint8_t* out = &rgba[((by + y) * picture_width + bx + x) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<std::uint8_t>(((255 - c) * field[k] + 255 * c) / 255);
        }
    return rgba;
}

common::Result<std::vector<ks::mesh::surface::Surface>> band_surfaces(
    std::span<const ks::mesh::surface::Surface> surfaces, const glm::mat4& global_transform,
    std::span<const SpeedBand> entries, screens::Materials& materials, bool miles_per_hour,
    std::uint32_t round_to, std::string_view track, std::string_view band) {
    const std::uint32_t step = std::max<std::uint32_t>(round_to, 1);
    std::vector<ks::mesh::surface::Surface> result;
    for (const auto& surface : surfaces) {
        const ks::mesh::surface::SurfaceResource& source = *surface.data;
        auto guard = source.untyped.lock();
        auto* data = dynamic_cast<ks::mesh::surface::SurfaceData*>(guard->state.data());
        if (data == nullptr) common::panic("a band's geometry is loaded");
        if (const std::string fault = data->index_problem(); !fault.empty())
            return common::fail(fmt::format("track '{}': speed band '{}': {}", track, band, fault));
        auto at = data->vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
        if (!at)
            return common::fail(fmt::format("track '{}': speed band '{}' has no positions: {}", track, band,
                                            at.error().debug()));
        std::vector<glm::vec3> world;
        for (const auto& v : data->vertex_buffer.iter()) {
            glm::vec4 w = global_transform * glm::vec4(v.read_at(*at), 1.0f);
            world.push_back(w.w != 0.0f ? glm::vec3(w) / w.w : glm::vec3(w));
        }
        const auto& triangles = data->geometry_buffer.triangles();
        const std::vector<signs::Piece> pieces = signs::pieces(world, triangles);
        std::vector<std::uint32_t> piece_of(world.size(), 0);
        std::vector<std::size_t> entry_of(pieces.size(), 0);
        for (std::uint32_t p = 0; p < pieces.size(); ++p) {
            for (std::uint32_t v : pieces[p].vertices) piece_of[v] = p;
            const glm::vec3 c = pieces[p].centre;
            if (entries.empty())
                return common::fail(
                    fmt::format("track '{}': the speed band '{}' at [{}, {}, {}] has no speed: "
                                "the map lists none",
                                track, band, c.x, c.y, c.z));
            std::size_t best = 0;
            float nearest = 0.0f;
            for (std::size_t e = 0; e < entries.size(); ++e) {
                const auto& a = entries[e].at;
                const float d = glm::distance(c, glm::vec3(a[0], a[1], a[2]));
                if (e == 0 || signs::total_key(d) < signs::total_key(nearest)) best = e, nearest = d;
            }
            if (signs::total_key(nearest) > signs::total_key(2.0f))
                return common::fail(
                    fmt::format("track '{}': the speed band '{}' at [{}, {}, {}] lies {:.1f} m "
                                "from the nearest speed the map lists for a band",
                                track, band, c.x, c.y, c.z, nearest));
            entry_of[p] = best;
        }
        struct Group {
            std::vector<kelvane_math::TriangleDefinition> triangles;
            std::size_t entry = 0;
        };
        std::map<std::string, Group> groups;
        for (const auto& t : triangles) {
            const std::size_t e = entry_of[piece_of[t[0]]];
            auto [found, fresh] = groups.try_emplace(key(entries[e]));
            if (fresh) found->second.entry = e;
            found->second.triangles.push_back(t);
        }
        for (auto& [group_key, group] : groups) {
            const std::string name = "pad_screen_" + group_key;
            auto found = materials.find(name);
            if (found == materials.end()) {
                auto material = map_render::shader_material("pad_screen");
                const std::vector<std::uint8_t> bytes = assets::read(font_path);
                auto font = kelvane_ui::GlyphReader::from_memory(bytes);
                if (!font) common::panic(fmt::format("cannot parse {}: {}", font_path, font.error().message));
                auto texture = kelvane_texture::texture_resource::from_bytes(
                    kelvane_core::uuid::Uuid::new_v4(),
                    kelvane_texture::texture_kind::Rectangle{picture_width, picture_height},
                    kelvane_texture::TexturePixelKind::RGBA8,
                    picture(*font, entries[group.entry], miles_per_hour, step));
                if (!texture) common::panic("the band's picture is a whole picture");
                {
                    auto texture_guard = texture->untyped.lock();
                    auto* t = texture_guard->state.is_ok()
                                  ? dynamic_cast<kelvane_texture::Texture*>(texture_guard->state.data())
                                  : nullptr;
                    if (t == nullptr) common::panic("a texture made from bytes is loaded");
                    t->set_minification_filter(kelvane_texture::TextureMinificationFilter::Linear);
                    t->set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Linear);
                }
                screens::edit(material, [&](kelvane_material::Material& m) {
                    m.set_property("row", 0.0f);
                    m.set_property("rows", 1.0f);
                    m.bind("pictures", kelvane_material::MaterialResourceBinding(*texture));
                });
                found = materials.emplace(name, material).first;
            }
            auto copy = std::make_unique<ks::mesh::surface::SurfaceData>(
                data->vertex_buffer, ks::mesh::buffer::TriangleBuffer(std::move(group.triangles)));
            result.push_back(ks::mesh::surface::SurfaceBuilder(
                                 ks::mesh::surface::SurfaceResource::new_embedded(std::move(copy)))
                                 .with_material(found->second)
                                 .build());
        }
    }
    return result;
}

}  // namespace client::scene::speed_signs
