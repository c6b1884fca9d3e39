#include "client/paint/banner/banner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/panic.hpp"
#include "kelvane-ui/text/formatted_text.hpp"

namespace client::paint::banner {

namespace banner_paint {

constexpr std::array<Colours, 6> TINTS{{
    {{233, 255, 138}, {156, 242, 58}, {107, 210, 28}, {63, 157, 15}, {36, 98, 12}},
    {{240, 255, 240}, {168, 247, 184}, {62, 208, 112}, {30, 138, 62}, {20, 80, 40}},
    {{255, 246, 194}, {255, 216, 74}, {232, 166, 0}, {156, 106, 0}, {90, 62, 0}},
    {{255, 255, 255}, {230, 234, 240}, {174, 182, 194}, {108, 116, 128}, {58, 64, 72}},
    {{255, 224, 196}, {232, 154, 94}, {184, 101, 42}, {116, 59, 20}, {70, 36, 12}},
    {{244, 244, 248}, {224, 224, 232}, {176, 176, 188}, {128, 128, 140}, {42, 38, 52}},
}};
constexpr std::array<float, 3> INK{10.0f, 13.0f, 10.0f};
constexpr std::array<float, 3> FLAG_LIGHT{238.0f, 238.0f, 238.0f};
constexpr std::array<float, 3> FLAG_FADE{154.0f, 158.0f, 154.0f};
constexpr double FAR = 1e15;

std::uint8_t byte(float v) {
    return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

// A glyph laid out along the line: its pen-relative column and bitmap.
struct Placed {
    float x = 0.0f;
    Glyph glyph;
};

Glyph glyph_or_stop(const GlyphFace& font, std::uint32_t index, float px) {
    auto g = font.rasterise(index, px);
    if (!g) common::panic(g.error());
    return std::move(*g);
}

std::int32_t saturating_round(float v) {
    const float r = std::round(v);
    if (!(r > float(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(r);
}

}  // namespace banner_paint

const Colours& colours_of(Tint tint) {
    return banner_paint::TINTS[std::min<std::size_t>(std::size_t(tint), 5)];
}

Layer Layer::filled(std::size_t width, std::size_t height, std::array<std::uint8_t, 4> rgba) {
    Layer l;
    l.width = width;
    l.height = height;
    l.pixels.resize(width * height * 4);
    for (std::size_t i = 0; i < width * height; ++i)
        std::copy(rgba.begin(), rgba.end(), l.pixels.begin() + std::ptrdiff_t(i * 4));
    return l;
}

std::pair<Layer, std::size_t> Layer::sheared(const Layer& layer, float k) {
    const float hk = float(layer.height) * k;
    const std::size_t offset = std::size_t(std::ceil(std::max(-hk, 0.0f)));
    Layer out;
    out.width = layer.width + std::size_t(std::ceil(std::abs(hk)));
    out.height = layer.height;
    out.pixels.assign(out.width * out.height * 4, 0);
    const auto w = std::ptrdiff_t(layer.width);
    for (std::size_t y = 0; y < out.height; ++y) {
        auto source = [&](std::ptrdiff_t j, int c) -> float {
            if (j < 0 || j >= w) return 0.0f;
            return float(layer.at(std::size_t(j), y)[c]);
        };
        for (std::size_t x = 0; x < out.width; ++x) {
            const float v = float(x) - float(offset) - float(y) * k;
            const float fj = std::floor(v);
            const float f = v - fj;
            const auto j = std::ptrdiff_t(fj);
            std::uint8_t* px = out.at(x, y);
            const float a = std::round(source(j, 3) * (1.0f - f) + source(j + 1, 3) * f);
            if (a > 0.0f) {
                for (int c = 0; c < 3; ++c)
                    px[c] = banner_paint::byte(source(j, c) * (1.0f - f) + source(j + 1, c) * f);
                px[3] = banner_paint::byte(a);
            } else if (w > 0) {
                const auto nearest = std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::round(v)), 0, w - 1);
                const std::uint8_t* s = layer.at(std::size_t(nearest), y);
                px[0] = s[0];
                px[1] = s[1];
                px[2] = s[2];
                px[3] = 0;
            }
        }
    }
    return {std::move(out), offset};
}

Layer Layer::shrunk(const Layer& layer) {
    Layer out;
    out.width = (layer.width + 2) / 3;
    out.height = (layer.height + 2) / 3;
    out.pixels.assign(out.width * out.height * 4, 0);
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x) {
            double weighted[3] = {0, 0, 0};
            double plain[3] = {0, 0, 0};
            double alpha = 0.0;
            std::size_t count = 0;
            for (std::size_t sy = 3 * y; sy < std::min(3 * y + 3, layer.height); ++sy)
                for (std::size_t sx = 3 * x; sx < std::min(3 * x + 3, layer.width); ++sx) {
                    const std::uint8_t* s = layer.at(sx, sy);
                    for (int c = 0; c < 3; ++c) {
                        weighted[c] += double(s[c]) * s[3];
                        plain[c] += s[c];
                    }
                    alpha += s[3];
                    ++count;
                }
            std::uint8_t* px = out.at(x, y);
            for (int c = 0; c < 3; ++c)
                px[c] =
                    std::uint8_t(alpha > 0 ? std::lround(weighted[c] / alpha)
                                           : std::lround(plain[c] / double(std::max<std::size_t>(count, 1))));
            px[3] = std::uint8_t(std::lround(alpha / 9.0));
        }
    return out;
}

void transform_1d(std::span<const double> values, std::span<double> out, std::span<std::size_t> sites,
                  std::span<double> bounds) {
    const std::size_t n = values.size();
    if (n == 0) return;
    const double inf = std::numeric_limits<double>::infinity();
    auto meet = [&](std::size_t q, std::size_t p) {
        const double dq = double(q), dp = double(p);
        return ((values[q] + dq * dq) - (values[p] + dp * dp)) / (2.0 * dq - 2.0 * dp);
    };
    std::size_t k = 0;
    sites[0] = 0;
    bounds[0] = -inf;
    bounds[1] = inf;
    for (std::size_t q = 1; q < n; ++q) {
        double s = meet(q, sites[k]);
        while (s <= bounds[k]) {
            --k;
            s = meet(q, sites[k]);
        }
        ++k;
        sites[k] = q;
        bounds[k] = s;
        bounds[k + 1] = inf;
    }
    k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        while (bounds[k + 1] < double(q)) ++k;
        const double d = double(q) - double(sites[k]);
        out[q] = d * d + values[sites[k]];
    }
}

std::vector<double> distance_squared(std::span<const std::uint8_t> mask, std::size_t width,
                                     std::size_t height, bool target) {
    std::vector<double> grid(width * height);
    for (std::size_t i = 0; i < grid.size(); ++i)
        grid[i] = (mask[i] != 0) == target ? 0.0 : banner_paint::FAR;
    const std::size_t longest = std::max(width, height);
    std::vector<double> line(longest), result(longest), bounds(longest + 1);
    std::vector<std::size_t> sites(longest);
    for (std::size_t x = 0; x < width; ++x) {
        for (std::size_t y = 0; y < height; ++y) line[y] = grid[y * width + x];
        transform_1d(std::span(line).first(height), std::span(result).first(height), sites, bounds);
        for (std::size_t y = 0; y < height; ++y) grid[y * width + x] = result[y];
    }
    for (std::size_t y = 0; y < height; ++y) {
        std::copy_n(grid.begin() + std::ptrdiff_t(y * width), width, line.begin());
        transform_1d(std::span(line).first(width), std::span(result).first(width), sites, bounds);
        std::copy_n(result.begin(), width, grid.begin() + std::ptrdiff_t(y * width));
    }
    return grid;
}

namespace {

using namespace banner_paint;

// The letters along the line, and the line's advance width.
struct Line {
    std::vector<Placed> placed;
    float width = 0.0f;
};

// How far down the letters row `y` lies, 0 at their top and 1 at their foot.
float row_share(std::size_t y, float pad, float S) {
    return std::clamp((float(y) - pad) / S, 0.0f, 1.0f);
}

// 1. The pixel size at which a capital H is S pixels tall.
float letter_pixels(const GlyphFace& font, float S) {
    const Glyph h = glyph_or_stop(font, font.glyph_index(U'H'), 100.0f);
    if (h.height == 0 || h.width == 0) common::panic("the headline font has no capital H");
    return S / (float(h.height) / 100.0f);
}

// 2. Each letter at its pen position, kerned, with a little air between.
Line lay_out(std::string_view text, const GlyphFace& font, float px, float S) {
    const float kerning_scale = px / float(std::max<std::uint32_t>(font.units_per_em(), 1));
    Line line;
    float pen = 0.0f;
    std::uint32_t previous = 0;
    bool first = true;
    for (char32_t c : kelvane_ui::decode_characters(text)) {
        const std::uint32_t index = font.glyph_index(c);
        if (!first && font.has_kerning()) pen += float(font.kerning(previous, index)) * kerning_scale;
        Glyph g = glyph_or_stop(font, index, px);
        const float advance = g.advance;
        line.placed.push_back({float(g.xmin) + pen, std::move(g)});
        pen += advance + 0.02f * S;
        previous = index;
        first = false;
    }
    line.width = std::max(pen - 0.02f * S, 0.0f);
    return line;
}

// 3. The letters' coverage on a padded canvas, then leaned; gives the
// leaned layer and the column by which its first row moved.
std::pair<Layer, std::size_t> leaned_coverage(const Line& line, float pad, float S) {
    const std::int32_t baseline = saturating_round(S + pad);
    Layer canvas = Layer::filled(std::size_t(std::ceil(2.0f * pad + line.width)),
                                 std::size_t(std::ceil(2.0f * pad + S)), {255, 255, 255, 0});
    for (const Placed& p : line.placed) {
        if (p.glyph.empty()) continue;
        const std::int64_t left = std::int64_t(std::round(p.x + pad));
        const std::int64_t top = std::int64_t(baseline) - (std::int64_t(p.glyph.ymin) + p.glyph.height);
        for (std::uint32_t gy = 0; gy < p.glyph.height; ++gy) {
            const std::int64_t y = top + gy;
            if (y < 0 || y >= std::int64_t(canvas.height)) continue;
            for (std::uint32_t gx = 0; gx < p.glyph.width; ++gx) {
                const std::int64_t x = left + gx;
                if (x < 0 || x >= std::int64_t(canvas.width)) continue;
                std::uint8_t& a = canvas.at(std::size_t(x), std::size_t(y))[3];
                a = std::max(a, p.glyph.coverage[std::size_t(gy) * p.glyph.width + gx]);
            }
        }
    }
    return Layer::sheared(canvas, -TAN_8);
}

// 4. The signed distance to the letters' edge, negative inside.
std::vector<float> signed_distance(const Layer& coverage) {
    const std::size_t W = coverage.width;
    const std::size_t H = coverage.height;
    std::vector<std::uint8_t> inside(W * H);
    for (std::size_t i = 0; i < W * H; ++i) inside[i] = coverage.pixels[i * 4 + 3] >= 128 ? 1 : 0;
    const std::vector<double> to_inside = distance_squared(inside, W, H, true);
    const std::vector<double> to_outside = distance_squared(inside, W, H, false);
    std::vector<float> sd(W * H);
    for (std::size_t i = 0; i < W * H; ++i)
        sd[i] = inside[i] ? -(float(std::sqrt(to_outside[i])) - 0.5f) : float(std::sqrt(to_inside[i])) - 0.5f;
    return sd;
}

// 5. The fill colour of each row: the upper half from the top colour to
// the upper, the lower from the lower colour to the bottom.
std::vector<std::array<float, 3>> fill_rows(const Colours& scheme, std::size_t H, float pad, float S) {
    std::vector<std::array<float, 3>> fill_row(H);
    for (std::size_t y = 0; y < H; ++y) {
        const float t = row_share(y, pad, S);
        const Rgb& from = t < 0.5f ? scheme.top : scheme.lower;
        const Rgb& to = t < 0.5f ? scheme.upper : scheme.bottom;
        const float u =
            t < 0.5f ? std::clamp(t / 0.45f, 0.0f, 1.0f) : std::clamp(2.0f * t - 1.0f, 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c)
            fill_row[y][std::size_t(c)] = float(byte(
                float(from[std::size_t(c)]) + (float(to[std::size_t(c)]) - float(from[std::size_t(c)])) * u));
    }
    return fill_row;
}

// The shares of one pixel's layers, bottom first: shadow, outline, rim, fill.
struct Shares {
    float shadow = 0.0f, outline = 0.0f, rim = 0.0f, fill = 0.0f;
};

// 6. One pixel of the main layer: the layers laid over each other.
void composite_pixel(std::uint8_t* p, const Shares& a, const std::array<float, 3>& rim,
                     const std::array<float, 3>& fill) {
    float colour[3] = {0, 0, 0};
    float alpha = 0.0f;
    auto over = [&](const std::array<float, 3>& layer, float share) {
        for (int c = 0; c < 3; ++c) colour[c] = layer[std::size_t(c)] * share + colour[c] * (1.0f - share);
        alpha = share + alpha * (1.0f - share);
    };
    over(INK, a.shadow);
    over(INK, a.outline);
    over(rim, a.rim);
    over(fill, a.fill);
    if (alpha > 0.0f)
        for (int c = 0; c < 3; ++c) p[c] = byte(colour[c] / alpha);
    p[3] = byte(alpha * 255.0f);
}

// The record planet's blue at a filled pixel: lit towards the upper left of
// the nearest letter, darker towards the foot.
std::uint8_t planet_blue(const std::vector<Placed>& placed, float pad, float xs, float t) {
    float best = std::numeric_limits<float>::infinity();
    float u = 0.0f;
    for (const Placed& g : placed) {
        if (g.glyph.empty()) continue;
        const float start = g.x + pad;
        const float end = start + float(g.glyph.width);
        const float gap = xs < start ? start - xs : (xs > end ? xs - end : 0.0f);
        if (gap < best) {
            best = gap;
            u = std::clamp((xs - start) / std::max(float(g.glyph.width), 1.0f), 0.0f, 1.0f);
        }
    }
    const float hh = std::min(std::hypot((u - 0.35f) * 1.3f, (t - 0.32f) * 1.5f), 1.0f);
    const float r =
        t < 0.5f ? 0.5f + 0.5f * (0.88f - 0.3f * t / 0.45f) : 0.5f * (0.72f - 0.3f * (2.0f * t - 1.0f));
    return byte(255.0f * std::clamp(r + 0.3f * (0.5f - 0.95f * hh), 0.0f, 1.0f));
}

// 6 and 7. The main layer composited from the signed distance, and the
// fill's own layers (in white, and for a record the planet's).
Layer composite(Art& art, const std::vector<float>& sd, std::size_t W, std::size_t H, const Colours& scheme,
                const std::vector<std::array<float, 3>>& fill_row, const Line& line, std::size_t offset,
                float pad, float S, bool record) {
    const std::ptrdiff_t shadow_dx = std::lround(0.04f * S);
    const std::ptrdiff_t shadow_dy = std::lround(0.07f * S);
    art.main = Layer::filled(W, H, {10, 13, 10, 0});
    Layer fill = Layer::filled(W, H, {255, 255, 255, 0});
    if (record) art.planet = Layer::filled(W, H, {0, 0, 0, 0});
    const std::array<float, 3> rim{float(scheme.rim[0]), float(scheme.rim[1]), float(scheme.rim[2])};
    for (std::size_t y = 0; y < H; ++y) {
        const float t = row_share(y, pad, S);
        for (std::size_t x = 0; x < W; ++x) {
            const float d = sd[y * W + x];
            Shares a;
            const std::ptrdiff_t sx = std::ptrdiff_t(x) - shadow_dx, sy = std::ptrdiff_t(y) - shadow_dy;
            if (sx >= 0 && sy >= 0 && sx < std::ptrdiff_t(W) && sy < std::ptrdiff_t(H)) {
                const float ds = sd[std::size_t(sy) * W + std::size_t(sx)];
                a.shadow = 0.5f * std::clamp((0.175f * S - ds) / (0.1f * S), 0.0f, 1.0f);
            }
            a.outline = std::clamp(0.075f * S + 0.5f - d, 0.0f, 1.0f);
            a.rim = std::clamp(0.5f - d, 0.0f, 1.0f);
            a.fill = std::clamp(0.5f - 0.028f * S - d, 0.0f, 1.0f);
            if (a.outline > 0.0f || a.shadow > 0.0f) composite_pixel(art.main.at(x, y), a, rim, fill_row[y]);
            const std::uint8_t fill_alpha = byte(255.0f * a.fill);
            fill.at(x, y)[3] = fill_alpha;
            if (!record) continue;
            std::uint8_t* p = art.planet->at(x, y);
            p[3] = fill_alpha;
            if (a.fill > 0.0f)
                p[2] = planet_blue(line.placed, pad, float(x) - float(offset) + float(y) * TAN_8, t);
        }
    }
    return fill;
}

// The flag's and the bar's width: past the end of the text.
std::size_t flag_width(float S, float tw) {
    return std::size_t(std::ceil(1.35f * S + tw));
}

// 8. The chequered flag, fading out behind the end of the text.
Layer chequered_flag(float S, float tw) {
    const std::size_t Wf = flag_width(S, tw);
    Layer flag = Layer::filled(Wf, std::size_t(std::ceil(0.45f * S)), {154, 158, 154, 0});
    const float q = 0.15f * S;
    const float fade_from = 0.4f * S + tw;
    for (std::size_t y = 0; y < flag.height; ++y)
        for (std::size_t x = 0; x < Wf; ++x) {
            const bool dark =
                (std::int64_t(std::floor(float(x) / q)) + std::int64_t(std::floor(float(y) / q))) % 2 == 0;
            const std::array<float, 3>& c = dark ? INK : FLAG_LIGHT;
            const float fx =
                std::clamp((float(x) - fade_from) / std::max(float(Wf) - fade_from, 1.0f), 0.0f, 1.0f);
            const float m = std::clamp(0.8f * fx, 0.0f, 1.0f);
            std::uint8_t* p = flag.at(x, y);
            for (int k = 0; k < 3; ++k)
                p[k] = byte(c[std::size_t(k)] + (FLAG_FADE[std::size_t(k)] - c[std::size_t(k)]) * m);
            p[3] = byte(255.0f * (1.0f - 0.7f * fx));
        }
    return flag;
}

// 9. The bar, dark to light along its length, its top row lit.
Layer underline_bar(float S, float tw) {
    const std::size_t Wf = flag_width(S, tw);
    Layer bar =
        Layer::filled(Wf, std::max<std::size_t>(std::size_t(std::ceil(0.16f * S)), 2), {63, 157, 15, 0});
    for (std::size_t x = 0; x < Wf; ++x) {
        const float c = std::min(float(x) / float(std::max<std::size_t>(Wf, 2) - 1), 1.0f);
        const std::array<float, 3> col{std::round(63.0f + 101.0f * c), std::round(157.0f + 88.0f * c),
                                       std::round(15.0f + 54.0f * c)};
        for (std::size_t y = 0; y < bar.height; ++y) {
            std::uint8_t* p = bar.at(x, y);
            for (int k = 0; k < 3; ++k) {
                const float v = col[std::size_t(k)];
                p[k] = y == 0 ? byte(v + (255.0f - v) * 0.35f) : byte(v);
            }
            p[3] = 255;
        }
    }
    return bar;
}

}  // namespace

Art paint(std::string_view text, Tint tint, const GlyphFace& font, float size) {
    const Colours& scheme = colours_of(tint);
    const float S = 3.0f * size;
    const float pad = std::ceil(0.3f * S);

    // 1. Scale so that a capital H is S pixels tall.
    const float px = letter_pixels(font, S);

    // 2. Lay out.
    const Line line = lay_out(text, font, px, S);
    const float tw = line.width;

    // 3. Coverage, then the lean.
    auto [coverage, offset] = leaned_coverage(line, pad, S);
    const std::size_t W = coverage.width;
    const std::size_t H = coverage.height;

    // 4. The signed distance to the letters' edge.
    const std::vector<float> sd = signed_distance(coverage);

    // 5. The fill colour of each row.
    const std::vector<std::array<float, 3>> fill_row = fill_rows(scheme, H, pad, S);

    // 6 and 7. Composite, and the fill layers.
    Art art;
    const Layer fill = composite(art, sd, W, H, scheme, fill_row, line, offset, pad, S, tint == Tint::Record);
    Layer slanted = Layer::sheared(fill, TAN_28).first;

    // 8. The flag, fading out behind the end of the text.
    auto [flag_leaned, flag_offset] = Layer::sheared(chequered_flag(S, tw), -TAN_8);

    // 9. The bar.
    auto [bar_leaned, bar_offset] = Layer::sheared(underline_bar(S, tw), -TAN_8);

    // 10 and 11. Placement and the planet's mapping.
    const float yf = 0.74f * S;
    const float yb = 0.74f * S + 0.45f * S + 0.08f * S;
    art.main_offset = {(-pad - float(offset)) / 3.0f, -pad / 3.0f};
    art.flag_offset = {(-0.4f * S - yf * TAN_8 - float(flag_offset)) / 3.0f, yf / 3.0f};
    art.bar_offset = {(-0.4f * S - yb * TAN_8 - float(bar_offset)) / 3.0f, yb / 3.0f};
    art.along = {float(W) / (7.0f * S), float(H) * TAN_8 / (7.0f * S)};
    art.down = {0.6111111f * float(H) / S, 0.1111111f - 0.6111111f * pad / S};

    // 12. Down to the final size.
    art.main = Layer::shrunk(art.main);
    art.slanted_fill = Layer::shrunk(slanted);
    art.flag = Layer::shrunk(flag_leaned);
    art.bar = Layer::shrunk(bar_leaned);
    if (art.planet) art.planet = Layer::shrunk(*art.planet);
    art.size = size;
    art.text_width = tw / 3.0f;
    return art;
}

}  // namespace client::paint::banner
