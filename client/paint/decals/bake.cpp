#include "client/paint/decals/bake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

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

// The layer blends in bands of 16 rows of the 1024-wide layer.
constexpr std::size_t BAND_TEXELS = 16 * std::size_t(LAYER_SIZE);
// Entries are sorted into bands this many at a time.
constexpr std::size_t CHUNK_ENTRIES = 16384;

// A decal that laid: its placing, its texels, its picture, and the place
// of its first texel in the list of every decal's texels.
struct LaidDecal {
    const Placed* decal = nullptr;
    const std::vector<Reached>* reached = nullptr;
    const Pixels* pixels = nullptr;
    const Shape* shape = nullptr;
    std::size_t first = 0;
};

// The coverage a and colour c a decal lays on one texel it reached; false
// when the texel lies beyond the decal's softened edge or gets no cover.
bool cover_of(const LaidDecal& p, const Reached& r, float& a, glm::vec3& c) {
    const Placed& d = *p.decal;
    const glm::vec2 q((r.st.x * d.cos + r.st.y * d.sin) / d.half.x,
                      (r.st.y * d.cos - r.st.x * d.sin) / d.half.y);
    if (std::abs(q.x) > 1.0f + d.softness || std::abs(q.y) > 1.0f + d.softness) return false;
    if (const Pixels* pixels = p.pixels) {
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
    } else if (p.shape) {
        const float dist = shape_distance(game::wire::style::DECAL_SHAPES.at(p.shape->index), q);
        a = std::clamp(0.5f - dist / std::max(d.softness, 0.0001f), 0.0f, 1.0f);
        c = d.tint.value_or(glm::vec3(1.0f));
    }
    // Written so, a coverage that is not a number blends as it always has.
    return !(a <= 0.0f);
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
    // The decals that paint, each with its picture and its entries' first
    // place in the list of all entries (decal by decal, in order).
    std::vector<LaidDecal> laid;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < decals.size(); ++i) {
        const Picture& picture = pictures.of(decals[i].source);
        if (std::holds_alternative<Blank>(picture)) continue;
        laid.push_back(
            {&decals[i], &reached[i], std::get_if<Pixels>(&picture), std::get_if<Shape>(&picture), entries});
        entries += reached[i].size();
    }
    if (entries > std::numeric_limits<std::uint32_t>::max())
        common::panic("a layer's decals reach fewer than 2^32 texels in all");
    // The laid decal an entry of the list of all entries belongs to.
    auto laid_of = [&](std::size_t entry) {
        return std::size_t(std::upper_bound(laid.begin(), laid.end(), entry,
                                            [](std::size_t e, const LaidDecal& p) { return e < p.first; }) -
                           laid.begin() - 1);
    };
    auto for_entries = [&](std::size_t from, std::size_t to, auto&& visit) {
        if (from >= to) return;
        std::size_t p = laid_of(from);
        for (std::size_t e = from; e < to; ++e) {
            while (e >= laid[p].first + laid[p].reached->size()) ++p;
            visit(e, laid[p], (*laid[p].reached)[e - laid[p].first]);
        }
    };

    // Each band of rows blends on a worker of its own. Blending over is not
    // associative, so a texel must take its decals in list order: the
    // entries are sorted stably by band first (counted per chunk, then
    // placed), and each band walks its entries in that order. The bytes are
    // the same for any number of threads.
    const std::size_t bands = (texels + BAND_TEXELS - 1) / BAND_TEXELS;
    const std::size_t chunks = (entries + CHUNK_ENTRIES - 1) / CHUNK_ENTRIES;
    std::vector<std::uint32_t> places(chunks * bands, 0);
    tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t k) {
        std::uint32_t* counts = places.data() + k * bands;
        for_entries(k * CHUNK_ENTRIES, std::min(entries, (k + 1) * CHUNK_ENTRIES),
                    [&](std::size_t, const LaidDecal&, const Reached& r) {
                        if (r.texel >= texels) common::panic("a decal reaches only texels of its layer");
                        ++counts[r.texel / BAND_TEXELS];
                    });
    });
    std::vector<std::uint32_t> band_starts(bands + 1, 0);
    std::uint32_t placed = 0;
    for (std::size_t b = 0; b < bands; ++b) {
        band_starts[b] = placed;
        for (std::size_t k = 0; k < chunks; ++k) placed += std::exchange(places[k * bands + b], placed);
    }
    band_starts[bands] = placed;
    std::vector<std::uint32_t> sorted(entries);
    tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t k) {
        std::uint32_t* next = places.data() + k * bands;
        for_entries(k * CHUNK_ENTRIES, std::min(entries, (k + 1) * CHUNK_ENTRIES),
                    [&](std::size_t e, const LaidDecal&, const Reached& r) {
                        sorted[next[r.texel / BAND_TEXELS]++] = std::uint32_t(e);
                    });
    });

    std::vector<std::uint8_t> out(texels * 4, 0);
    // The accumulators of a band: colour premultiplied by coverage, and coverage.
    struct Band {
        std::vector<float> colour, cover;
    };
    tbb::enumerable_thread_specific<Band> scratch;
    tbb::parallel_for(std::size_t(0), bands, [&](std::size_t b) {
        const std::size_t first = b * BAND_TEXELS, size = std::min(texels - first, BAND_TEXELS);
        Band& band = scratch.local();
        band.colour.assign(size * 3, 0.0f);
        band.cover.assign(size, 0.0f);
        float* colour = band.colour.data();
        float* cover = band.cover.data();
        std::size_t p = 0;
        for (std::uint32_t i = band_starts[b]; i < band_starts[b + 1]; ++i) {
            const std::size_t e = sorted[i];
            while (e >= laid[p].first + laid[p].reached->size()) ++p;
            const Reached& r = (*laid[p].reached)[e - laid[p].first];
            float a = 0.0f;
            glm::vec3 c(1.0f);
            if (!cover_of(laid[p], r, a, c)) continue;
            const std::size_t t = r.texel - first;
            for (int k = 0; k < 3; ++k) colour[t * 3 + k] = colour[t * 3 + k] * (1.0f - a) + c[k] * a;
            cover[t] = cover[t] * (1.0f - a) + a;
        }
        for (std::size_t t = 0; t < size; ++t) {
            const float A = cover[t];
            if (A <= 0.0f) continue;
            std::uint8_t* to = out.data() + (first + t) * 4;
            for (int k = 0; k < 3; ++k) to[k] = rounded_byte(colour[t * 3 + k] / A * 255.0f);
            to[3] = rounded_byte(A * 255.0f);
        }
    });
    return out;
}

void bleed(const BodyMap& body, std::vector<std::uint8_t>& layer) {
    const std::uint32_t n = body.size;
    std::vector<std::uint8_t> mask(std::size_t(n) * n, 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mask.size(), 1 << 14), [&](const auto& range) {
        for (std::size_t i = range.begin(); i != range.end(); ++i) mask[i] = body.texels[i].has_value();
    });
    std::vector<std::uint8_t> lit(mask.size());
    for (int pass = 0; pass < 4; ++pass) {
        lit = mask;
        // A pass writes only texels unlit at its start and reads only lit
        // ones, so its rows can be filled in any order, on any thread.
        tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, n, 8), [&](const auto& rows) {
            for (std::uint32_t y = rows.begin(); y != rows.end(); ++y)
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
        });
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
    // The flag is cut from the large atlas only when a decal shows it: the
    // atlas is decoded on first use, the slowest step of a first painting.
    if (std::any_of(decals.begin(), decals.end(),
                    [&](const CarDecal& d) { return source_of(d, styles).kind == SourceKind::Flag; }))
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
