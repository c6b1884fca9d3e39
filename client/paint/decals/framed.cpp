#include "client/paint/decals/framed.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "client/paint/decals/flag_picture.hpp"
#include "client/paint/decals/shapes.hpp"
#include "common/panic.hpp"
#include "game/wire/style/decal_tables.hpp"

namespace client::paint::decals {
namespace {

using game::wire::style::Rgb;

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};
constexpr float DARK_RING[3] = {16.0f, 16.0f, 18.0f};

// The smaller of two, the other when one is not a number.
float min_of(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}
float max_of(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

std::uint8_t byte_of(float v) {
    return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

Pixels tinted(const Pixels& logo, Rgb colour) {
    Pixels out = logo;
    for (std::size_t i = 0; i + 3 < out.rgba.size(); i += 4) {
        out.rgba[i] = colour.red;
        out.rgba[i + 1] = colour.green;
        out.rgba[i + 2] = colour.blue;
    }
    return out;
}

}  // namespace

std::shared_ptr<const GlyphFace> Sources::font(std::uint8_t index) const {
    for (const auto& [i, face] : fonts)
        if (i == index) return face;
    common::panic("every font the decals letter with was looked up");
}

std::shared_ptr<const Picture> Sources::logo(std::uint16_t index) const {
    for (const auto& [i, picture] : logos)
        if (i == index) return picture;
    common::panic("every logo the decals wear was made");
}

Picture letters(std::string_view text, const GlyphFace& face, std::uint8_t red, std::uint8_t green,
                std::uint8_t blue) {
    const auto first = text.find_first_not_of(" \t\n\r\f\v");
    if (first == std::string_view::npos) return Blank{};
    text = text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
    struct Kept {
        std::int32_t x, top;
        Glyph glyph;
    };
    std::vector<Kept> kept;
    float pen = 0.0f;
    // UTF-8 to characters; a broken sequence reads as the missing glyph.
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char32_t c = 0;
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (i + n > text.size()) n = text.size() - i;
        c = n == 1 ? b : (b & (0x7F >> n));
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += n;
        auto glyph = face.rasterise(face.glyph_index(c), 96.0f);
        if (!glyph) continue;
        const float advance = glyph->advance;
        if (!glyph->empty())
            kept.push_back({std::int32_t(std::lround(float(glyph->xmin) + pen)),
                            -(glyph->ymin + std::int32_t(glyph->height)), std::move(*glyph)});
        pen += advance;
    }
    if (kept.empty()) return Blank{};
    std::int32_t x0 = std::numeric_limits<std::int32_t>::max(), y0 = x0;
    std::int32_t x1 = std::numeric_limits<std::int32_t>::min(), y1 = x1;
    for (const Kept& k : kept) {
        x0 = std::min(x0, k.x);
        y0 = std::min(y0, k.top);
        x1 = std::max(x1, k.x + std::int32_t(k.glyph.width));
        y1 = std::max(y1, k.top + std::int32_t(k.glyph.height));
    }
    Pixels out{std::uint32_t(x1 - x0), std::uint32_t(y1 - y0), {}};
    out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
    for (const Kept& k : kept)
        for (std::uint32_t r = 0; r < k.glyph.height; ++r)
            for (std::uint32_t c = 0; c < k.glyph.width; ++c) {
                const std::size_t at = (std::size_t(k.top - y0 + std::int32_t(r)) * out.width +
                                        std::size_t(k.x - x0 + std::int32_t(c))) *
                                       4;
                out.rgba[at] = red;
                out.rgba[at + 1] = green;
                out.rgba[at + 2] = blue;
                out.rgba[at + 3] =
                    std::max(out.rgba[at + 3], k.glyph.coverage[std::size_t(r) * k.glyph.width + c]);
            }
    return out;
}

Pixels rasterise_shape(std::uint32_t shape, Rgb colour) {
    const std::string_view name = game::wire::style::DECAL_SHAPES.at(shape);
    const std::uint32_t width = 512, height = name == "stripe" ? 64 : 512;
    const float k = float(std::min(width, height)) / 2.0f;
    Pixels out{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c) {
            const glm::vec2 p(((c + 0.5f) / float(width)) * 2.0f - 1.0f,
                              1.0f - ((r + 0.5f) / float(height)) * 2.0f);
            const float d = shape_distance(name, p);
            const std::size_t at = (std::size_t(r) * width + c) * 4;
            out.rgba[at] = colour.red;
            out.rgba[at + 1] = colour.green;
            out.rgba[at + 2] = colour.blue;
            out.rgba[at + 3] = byte_of(std::clamp(0.5f - k * d, 0.0f, 1.0f) * 255.0f);
        }
    return out;
}

FrameSizes frame_sizes(float w, float h, std::uint8_t frame, std::uint8_t frame_size_percent) {
    FrameSizes z;
    const float s = float(frame_size_percent) / 100.0f, m = min_of(w, h);
    z.outline = s * m * 0.1f;
    z.padding = s * m * 0.28f;
    z.shadow = s * m * 0.08f;
    const float g = std::sqrt(w * w + h * h) / 2.0f;
    z.half_diagonal = g;
    z.radius = g + s * (g / 0.7708f - g);
    z.ring = frame == 4 ? max_of(m * 0.08f, 1.5f) : max_of(z.radius * 0.06f, 1.5f);
    switch (frame) {
        case 1:
            z.left = z.right = z.top = z.bottom = z.outline + 2.0f;
            break;
        case 2:
            z.right = z.shadow + 2.0f;
            z.bottom = z.shadow + 2.0f;
            break;
        case 3:
            z.left = z.right = z.radius - w / 2.0f + 2.0f;
            z.top = z.bottom = z.radius - h / 2.0f + 2.0f;
            break;
        case 4:
            z.left = z.right = z.top = z.bottom = z.padding + 2.0f;
            break;
        default:
            break;
    }
    return z;
}

Pixels draw_frame(const Pixels& picture, std::uint8_t frame, std::uint8_t frame_size_percent,
                  Rgb frame_colour) {
    if (frame >= game::wire::style::DECAL_FRAMES.size())
        common::panic(fmt::format("the decal frame '{}' has no drawing", frame));
    const float w = float(picture.width), h = float(picture.height);
    const FrameSizes z = frame_sizes(w, h, frame, frame_size_percent);
    const float o = z.outline, p = z.padding, e = z.shadow, R = z.radius, t = z.ring;
    const float left = z.left, right = z.right, top = z.top, bottom = z.bottom;
    const auto cw = std::uint32_t(std::ceil(left + w + right)),
               ch = std::uint32_t(std::ceil(top + h + bottom));
    const auto ox = std::int64_t(std::round(left)), oy = std::int64_t(std::round(top));
    const std::size_t n = std::size_t(cw) * ch;
    std::vector<float> a(n, 0.0f), f(n, 0.0f), l(n, 0.0f), rgb(n * 3, 0.0f);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::int64_t cx = ox + x, cy = oy + y;
            if (cx < 0 || cy < 0 || cx >= cw || cy >= ch) continue;
            const std::size_t at = std::size_t(cy) * cw + std::size_t(cx);
            const std::size_t from = (std::size_t(y) * picture.width + x) * 4;
            a[at] = picture.rgba[from + 3] / 255.0f;
            for (int k = 0; k < 3; ++k) rgb[at * 3 + k] = picture.rgba[from + k];
        }
    switch (frame) {
        case 1: {
            std::vector<float> field(n);
            for (std::size_t i = 0; i < n; ++i) field[i] = a[i] >= 0.5f ? 0.0f : FAR_DISTANCE;
            std::vector<float> column(ch);
            for (std::uint32_t x = 0; x < cw; ++x) {
                for (std::uint32_t y = 0; y < ch; ++y) column[y] = field[std::size_t(y) * cw + x];
                const auto d = distance_to::line(column);
                for (std::uint32_t y = 0; y < ch; ++y) field[std::size_t(y) * cw + x] = d[y];
            }
            for (std::uint32_t y = 0; y < ch; ++y) {
                const auto d = distance_to::line(std::span(field).subspan(std::size_t(y) * cw, cw));
                for (std::uint32_t x = 0; x < cw; ++x)
                    f[std::size_t(y) * cw + x] = std::clamp(o + 0.5f - std::sqrt(d[x]), 0.0f, 1.0f);
            }
            break;
        }
        case 2: {
            const auto shift = std::int64_t(std::round(e));
            if (shift < std::int64_t(cw) && shift < std::int64_t(ch))
                for (std::uint32_t y = 0; y + shift < ch; ++y)
                    for (std::uint32_t x = 0; x + shift < cw; ++x)
                        f[std::size_t(y + shift) * cw + std::size_t(x + shift)] = a[std::size_t(y) * cw + x];
            break;
        }
        case 3:
        case 4: {
            const float mx = float(ox) + w / 2.0f, my = float(oy) + h / 2.0f;
            for (std::uint32_t y = 0; y < ch; ++y)
                for (std::uint32_t x = 0; x < cw; ++x) {
                    const float dx = x + 0.5f - mx, dy = y + 0.5f - my;
                    float d;
                    if (frame == 3) {
                        d = std::sqrt(dx * dx + dy * dy) - R;
                    } else {
                        const float qx = std::abs(dx) - w / 2.0f, qy = std::abs(dy) - h / 2.0f;
                        d = std::min(std::max(qx, qy), 0.0f) +
                            std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) +
                                      std::max(qy, 0.0f) * std::max(qy, 0.0f)) -
                            p;
                    }
                    const std::size_t at = std::size_t(y) * cw + x;
                    f[at] = std::clamp(0.5f - d, 0.0f, 1.0f);
                    l[at] = std::clamp(t / 2.0f - std::abs(t / 2.0f + d) + 0.5f, 0.0f, 1.0f);
                }
            break;
        }
        default:
            break;
    }
    const float body_colour[3] = {float(frame_colour.red), float(frame_colour.green),
                                  float(frame_colour.blue)};
    Pixels out{cw, ch, std::vector<std::uint8_t>(n * 4, 0)};
    for (std::size_t i = 0; i < n; ++i) {
        const float k = 1.0f - a[i];
        const float line = std::min(f[i], l[i]) * k;
        const float body = f[i] * k - line;
        const float total = a[i] + line + body;
        if (total <= 0.0f) continue;
        for (int c = 0; c < 3; ++c)
            out.rgba[i * 4 + c] =
                byte_of((rgb[i * 3 + c] * a[i] + DARK_RING[c] * line + body_colour[c] * body) / total);
        out.rgba[i * 4 + 3] = byte_of(total * 255.0f);
    }
    return out;
}

Picture bake_style(const FramedStyle& style, const CarFacts& car, const Sources& sources) {
    const bool filled = style.frame == 3 || style.frame == 4;
    const Rgb ink = style.color.value_or(filled ? BLACK : WHITE);
    const Rgb frame_colour = style.accent.value_or(filled ? WHITE : BLACK);
    Picture source = Blank{};
    switch (style.source) {
        case FramedSource::Name:
        case FramedSource::Number: {
            const std::string text = style.source == FramedSource::Name
                                         ? car.name
                                         : (car.number ? std::to_string(*car.number) : std::string("00"));
            if (auto face = sources.font(style.font))
                source = letters(text, *face, ink.red, ink.green, ink.blue);
            break;
        }
        case FramedSource::Flag:
            source = flag_picture(car.flag);
            break;
        case FramedSource::Logo: {
            const auto logo = sources.logo(style.logo);
            if (const auto* pixels = std::get_if<Pixels>(logo.get()))
                source = style.color ? tinted(*pixels, *style.color) : *pixels;
            break;
        }
        case FramedSource::Shape:
            source = rasterise_shape(style.shape, ink);
            break;
    }
    const auto* pixels = std::get_if<Pixels>(&source);
    if (!pixels || pixels->width == 0 || pixels->height == 0) return Blank{};
    return draw_frame(*pixels, style.frame, style.frame_size_percent, frame_colour);
}

std::vector<std::pair<FramedStyle, Picture>> bake_framed(std::span<const FramedStyle> styles,
                                                         const CarFacts& car, const Sources& sources) {
    std::vector<std::pair<FramedStyle, Picture>> out(styles.size());
    tbb::parallel_for(std::size_t(0), styles.size(), [&](std::size_t i) {
        out[i] = {styles[i], bake_style(styles[i], car, sources)};
    });
    return out;
}

}  // namespace client::paint::decals
