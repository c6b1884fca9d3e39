#include "client/paint/decals/bake.hpp"

#include <algorithm>
#include <cmath>

#include "client/paint/decals/flag_picture.hpp"
#include "client/paint/decals/shapes.hpp"
#include "client/paint/decals/sources.hpp"
#include "common/panic.hpp"
#include "game/wire/style/decal_tables.hpp"

namespace client::paint::decals {
namespace {

using game::wire::style::CarDecal;

constexpr std::uint8_t SHAPE_NAME = 0, SHAPE_FLAG = 1, SHAPE_NUMBER = 2, SHAPE_STRIPE = 6;

DecalSource source_of(const CarDecal& d, std::span<const FramedStyle> styles) {
    if (auto style = framed_style_of(d)) {
        const auto at = std::find(styles.begin(), styles.end(), *style);
        return {SourceKind::Framed, 0, std::uint32_t(at - styles.begin())};
    }
    if (d.shape == SHAPE_FLAG) return {SourceKind::Flag, 0, 0};
    if (d.shape == game::wire::style::LOGO_SHAPE) return {SourceKind::Logo, d.logo, 0};
    return {SourceKind::Shape, 0, d.shape};
}

float aspect_of(const Picture& picture) {
    if (const auto* p = std::get_if<Pixels>(&picture)) return float(p->width) / float(p->height);
    if (const auto* s = std::get_if<Shape>(&picture)) return s->index == SHAPE_STRIPE ? 8.0f : 1.0f;
    return 1.0f;
}

std::uint8_t rounded_byte(float v) {
    return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f));
}

}  // namespace

const Picture& Pictures::of(const DecalSource& source) const {
    switch (source.kind) {
        case SourceKind::Framed:
            if (source.index >= framed.size()) common::panic("every framed picture the decals wear was made");
            return framed[source.index].second;
        case SourceKind::Flag:
            return flag;
        case SourceKind::Logo:
            for (const auto& [index, picture] : logos)
                if (index == source.logo) return *picture;
            common::panic("every logo the decals wear was made");
        case SourceKind::Shape:
            return shape_pictures().at(source.index);
    }
    common::panic("a decal source is one of four kinds");
}

std::optional<FramedStyle> framed_style_of(const CarDecal& d) {
    if (d.shape != SHAPE_NAME && d.shape != SHAPE_NUMBER && d.frame == 0) return std::nullopt;
    FramedStyle s;
    s.source = d.shape == SHAPE_NAME                      ? FramedSource::Name
               : d.shape == SHAPE_NUMBER                  ? FramedSource::Number
               : d.shape == SHAPE_FLAG                    ? FramedSource::Flag
               : d.shape == game::wire::style::LOGO_SHAPE ? FramedSource::Logo
                                                          : FramedSource::Shape;
    s.font = d.font;
    s.logo = d.logo;
    s.shape = d.shape;
    s.frame = d.frame;
    s.frame_size_percent = d.frame_size_percent;
    s.color = d.color;
    s.accent = d.accent;
    return s;
}

std::vector<std::uint8_t> composite(std::span<const Placed> decals,
                                    std::span<const std::vector<Reached>> reached, const Pictures& pictures,
                                    std::size_t texels) {
    std::vector<float> colour(texels * 3, 0.0f), cover(texels, 0.0f);
    for (std::size_t i = 0; i < decals.size(); ++i) {
        const Placed& d = decals[i];
        const Picture& picture = pictures.of(d.source);
        if (std::holds_alternative<Blank>(picture)) continue;
        const auto* pixels = std::get_if<Pixels>(&picture);
        const auto* shape = std::get_if<Shape>(&picture);
        for (const Reached& r : reached[i]) {
            const glm::vec2 q((r.st.x * d.cos + r.st.y * d.sin) / d.half.x,
                              (r.st.y * d.cos - r.st.x * d.sin) / d.half.y);
            if (std::abs(q.x) > 1.0f + d.softness || std::abs(q.y) > 1.0f + d.softness) continue;
            float a = 0.0f;
            glm::vec3 c(1.0f);
            if (pixels) {
                a = bilinear(pixels->width, pixels->height, q,
                             [&](std::uint32_t x, std::uint32_t y) { return sample::alpha(*pixels, x, y); });
                if (d.tint) {
                    c = *d.tint;
                } else {
                    for (std::uint32_t k = 0; k < 3; ++k)
                        c[k] = bilinear(pixels->width, pixels->height, q,
                                        [&](std::uint32_t x, std::uint32_t y) {
                                            return sample::channel(*pixels, k, x, y).x;
                                        }) /
                               std::max(a, 0.0001f);
                }
            } else if (shape) {
                const float dist = shape_distance(game::wire::style::DECAL_SHAPES.at(shape->index), q);
                a = std::clamp(0.5f - dist / std::max(d.softness, 0.0001f), 0.0f, 1.0f);
                c = d.tint.value_or(glm::vec3(1.0f));
            }
            if (a <= 0.0f) continue;
            for (int k = 0; k < 3; ++k)
                colour[r.texel * 3 + k] = colour[r.texel * 3 + k] * (1.0f - a) + c[k] * a;
            cover[r.texel] = cover[r.texel] * (1.0f - a) + a;
        }
    }
    std::vector<std::uint8_t> out(texels * 4, 0);
    for (std::size_t t = 0; t < texels; ++t) {
        const float A = cover[t];
        if (A <= 0.0f) continue;
        for (int k = 0; k < 3; ++k) out[t * 4 + k] = rounded_byte(colour[t * 3 + k] / A * 255.0f);
        out[t * 4 + 3] = rounded_byte(A * 255.0f);
    }
    return out;
}

void bleed(const BodyMap& body, std::vector<std::uint8_t>& layer) {
    const std::uint32_t n = body.size;
    std::vector<std::uint8_t> mask(std::size_t(n) * n, 0);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = body.texels[i].has_value();
    for (int pass = 0; pass < 4; ++pass) {
        const std::vector<std::uint8_t> lit = mask;
        for (std::uint32_t y = 0; y < n; ++y)
            for (std::uint32_t x = 0; x < n; ++x) {
                const std::size_t at = std::size_t(y) * n + x;
                if (lit[at]) continue;
                std::uint32_t sum[4] = {0, 0, 0, 0}, count = 0;
                auto take = [&](std::size_t from) {
                    if (!lit[from]) return;
                    for (int k = 0; k < 4; ++k) sum[k] += layer[from * 4 + k];
                    ++count;
                };
                if (x > 0) take(at - 1);
                if (x + 1 < n) take(at + 1);
                if (y > 0) take(at - n);
                if (y + 1 < n) take(at + n);
                if (count == 0) continue;
                for (int k = 0; k < 4; ++k) layer[at * 4 + k] = std::uint8_t(sum[k] / count);
                mask[at] = 1;
            }
    }
}

std::optional<std::vector<std::uint8_t>> bake(const BodyMap& body, std::span<const CarDecal> decals,
                                              const std::string& name, std::optional<std::uint32_t> number,
                                              const std::string& flag) {
    if (decals.empty()) return std::nullopt;
    // Every font and logo is looked up here, on the painter's thread, before
    // the pool's workers need them.
    Sources sources;
    std::vector<std::uint16_t> logos;
    for (const CarDecal& d : decals) {
        if (d.shape == game::wire::style::LOGO_SHAPE) logos.push_back(d.logo);
        if ((d.shape == SHAPE_NAME || d.shape == SHAPE_NUMBER) &&
            std::none_of(sources.fonts.begin(), sources.fonts.end(),
                         [&](const auto& f) { return f.first == d.font; }))
            sources.fonts.emplace_back(d.font, decal_font(d.font));
    }
    std::sort(logos.begin(), logos.end());
    logos.erase(std::unique(logos.begin(), logos.end()), logos.end());
    for (const std::uint16_t l : logos) sources.logos.emplace_back(l, logo_picture(l));

    std::vector<FramedStyle> styles;
    for (const CarDecal& d : decals)
        if (auto s = framed_style_of(d); s && std::find(styles.begin(), styles.end(), *s) == styles.end())
            styles.push_back(*s);
    Pictures pictures;
    pictures.framed = bake_framed(styles, CarFacts{name, number, flag}, sources);
    pictures.flag = flag_picture(flag);
    pictures.logos = sources.logos;

    std::vector<Placed> placed;
    placed.reserve(decals.size());
    for (const CarDecal& d : decals) {
        const DecalSource source = source_of(d, styles);
        Placed p = place(d, aspect_of(pictures.of(source)), body);
        p.source = source;
        if ((source.kind == SourceKind::Logo || source.kind == SourceKind::Shape) && d.color)
            p.tint = glm::vec3(d.color->red, d.color->green, d.color->blue) / 255.0f;
        placed.push_back(std::move(p));
    }
    const std::vector<std::vector<Reached>> reached = project_all(placed, body);
    std::vector<std::uint8_t> layer = composite(placed, reached, pictures, body.texels.size());
    bleed(body, layer);
    return layer;
}

}  // namespace client::paint::decals
