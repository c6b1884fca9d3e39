#include "client/menu/thumbs/thumbs.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/panic.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::menu::thumbs {

namespace thumbs_drawing {

struct Shape {
    float u_lo, u_hi, v_lo, v_hi;      // bounding rectangle
    float bu_lo, bu_hi, bv_lo, bv_hi;  // box
    float reach;                       // d² at most; negative: the whole rectangle
};

constexpr std::array<Shape, 3> OUTER{{{0.06f, 0.26f, 0.44f, 0.94f, 0.10f, 0.22f, 0.48f, 0.90f, 0.0016f},
                                      {0.31f, 0.94f, 0.40f, 0.94f, 0.43f, 0.82f, 0.52f, 0.82f, 0.0144f},
                                      {0.36f, 0.60f, 0.05f, 0.54f, 0.48f, 0.48f, 0.17f, 0.42f, 0.0144f}}};
constexpr std::array<Shape, 3> INNER{
    {{0.135f, 0.185f, 0.515f, 0.865f, 0, 0, 0, 0, -1.0f},
     {0.385f, 0.865f, 0.475f, 0.865f, 0.43f, 0.82f, 0.52f, 0.82f, 0.002025f},
     {0.435f, 0.525f, 0.125f, 0.465f, 0.48f, 0.48f, 0.17f, 0.42f, 0.002025f}}};

bool in(const Shape& s, float u, float v) {
    if (u < s.u_lo || u > s.u_hi || v < s.v_lo || v > s.v_hi) return false;
    if (s.reach < 0.0f) return true;
    const float du = u - std::clamp(u, s.bu_lo, s.bu_hi), dv = v - std::clamp(v, s.bv_lo, s.bv_hi);
    return du * du + dv * dv <= s.reach;
}

bool in_any(const std::array<Shape, 3>& shapes, float u, float v) {
    return std::ranges::any_of(shapes, [&](const Shape& s) { return in(s, u, v); });
}

using Rgb = std::array<std::uint32_t, 3>;
constexpr Rgb INK{10, 13, 10};
constexpr Rgb FILL{163, 230, 53};
constexpr Rgb PALE{196, 200, 194};

}  // namespace thumbs_drawing

common::OwnText text(bool down, bool lit) {
    // U+E000 + k, twice: up lit, up unlit, down lit, down unlit.
    static const std::array<common::OwnText, 4> pictures{"\uE000\uE000", "\uE001\uE001", "\uE002\uE002",
                                                         "\uE003\uE003"};
    return pictures[std::size_t((down ? 2 : 0) + (lit ? 0 : 1))];
}

common::OwnText rate_row(std::optional<game::wire::likes::Vote> vote,
                         std::optional<game::wire::likes::Vote> cursor) {
    using common::OwnText;
    using game::wire::likes::Vote;
    OwnText row = "Rate this track   ";  // 18 characters
    for (const Vote t : {Vote::Up, Vote::Down}) {
        if (t == Vote::Down) row += "  ";
        const bool framed = cursor && *cursor == t;
        row += framed ? OwnText("[") : OwnText(" ");
        row += text(t == Vote::Down, vote && *vote == t);
        row += framed ? OwnText("]") : OwnText(" ");
    }
    return row;
}

std::vector<std::uint8_t> pixels() {
    using namespace thumbs_drawing;
    std::vector<std::uint8_t> out(std::size_t(WIDTH) * HEIGHT * 4, 0);
    for (std::uint32_t k = 0; k < 4; ++k) {
        const bool lit = k % 2 == 0, down = k >= 2;
        for (std::uint32_t r = 0; r < 64; ++r)
            for (std::uint32_t c = 0; c < 64; ++c) {
                Rgb sum{0, 0, 0};
                std::uint32_t n = 0;
                for (std::uint32_t g = 0; g < 4; ++g)
                    for (std::uint32_t m = 0; m < 4; ++m) {
                        float v = ((float(g) + 0.5f) * 0.25f + float(r)) / 64.0f;
                        const float u = ((float(m) + 0.5f) * 0.25f + float(c)) / 64.0f;
                        if (down) v = 1.0f - v;
                        if (!in_any(OUTER, u, v)) continue;
                        const bool inside = in_any(INNER, u, v);
                        Rgb colour;
                        if (!inside) {
                            colour = lit ? INK : PALE;
                        } else if (!lit) {
                            continue;
                        } else {
                            const bool line =
                                u > 0.31f && u < 0.72f &&
                                (std::abs(v - 0.82f) <= 0.02625f || std::abs(v - 0.69f) <= 0.02625f ||
                                 std::abs(v - 0.56f) <= 0.02625f);
                            colour = line ? INK : FILL;
                        }
                        for (std::size_t i = 0; i < 3; ++i) sum[i] += colour[i];
                        ++n;
                    }
                const Rgb rgb = n > 0 ? Rgb{sum[0] / n, sum[1] / n, sum[2] / n} : (lit ? FILL : PALE);
                std::uint8_t* p = &out[(std::size_t(4 + r) * WIDTH + 72 * k + 4 + c) * 4];
                for (std::size_t i = 0; i < 3; ++i) p[i] = std::uint8_t(rgb[i]);
                p[3] = std::uint8_t(n * 255 / 16);
            }
    }
    return out;
}

const kelvane_texture::texture_resource::TextureResource& texture() {
    static const kelvane_texture::texture_resource::TextureResource made = [] {
        auto texture = kelvane_texture::texture_resource::from_bytes(
            kelvane_core::uuid::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{WIDTH, HEIGHT},
            kelvane_texture::TexturePixelKind::RGBA8, pixels());
        if (!texture) common::panic("the thumbs' atlas is four bytes a pixel");
        {
            auto guard = texture->untyped.lock();
            auto* t =
                guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
            if (t == nullptr) common::panic("a texture made from bytes is loaded");
            t->set_minification_filter(kelvane_texture::TextureMinificationFilter::Linear);
        }
        return std::move(*texture);
    }();
    return made;
}

}  // namespace client::menu::thumbs
