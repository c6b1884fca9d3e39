// The headline banners on screen: the painted art of each headline, kept
// per (text, tint, size) as textures, and the per-frame animation of a
// banner's two slots: the outgoing headline sliding and fading in the first,
// the current one flying in with its flag wiped in from the left, its bar
// sliding in and its lettering popping from a larger size in the second.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>
#include <glm/mat3x3.hpp>

#include "client/hud/hud.hpp"
#include "common/panic.hpp"
#include "kelvane-core/uuid/uuid.hpp"

namespace client::hud {

namespace headline_motion {

// One art image's placement: offsets in art heights, zoom about its centre,
// opacity, and the share of its width shown from the left.
struct Piece {
    float x = 0.0f;
    float y = 0.0f;
    float zoom = 1.0f;
    float opacity = 1.0f;
    float reveal = 1.0f;
};
// Flag, bar, lettering.
using Pieces = std::array<Piece, 3>;

bool countdown_digit(std::string_view text, std::uint8_t tint) {
    return !text.empty() && tint != 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

float cube(float v) {
    return v * v * v;
}

Pieces arriving(std::string_view text, std::uint8_t tint, float t) {
    if (countdown_digit(text, tint)) {
        const float a = std::max(t / 0.16f, 0.0f), b = std::max((t - 0.02f) / 0.14f, 0.0f),
                    c = std::max(t / 0.12f, 0.0f);
        return {{{0, 0, 1, 1, 1.0f - cube(1.0f - std::min(c, 1.0f))},
                 {b <= 1.0f ? -0.5f * cube(1.0f - b) : 0.0f, 0, 1, std::min(3.0f * b, 1.0f), 1},
                 {0, 0, a <= 1.0f ? 1.0f + 0.6f * cube(1.0f - a) : 1.0f, std::min(3.0f * a, 1.0f), 1}}};
    }
    const float base = tint == 5 ? 1.3f : 0.7f;
    const float p = std::max((t - 0.05f) / 0.18f, 0.0f), q = std::max(t / 0.16f, 0.0f);
    const float w = (t - 0.1f) / 0.24f;
    const float s = w < 0.0f ? -1.0f : (w <= 1.0f ? w - 1.0f : 0.0f);
    const float back = 1.0f + 2.70158f * cube(s) + 1.70158f * s * s;
    const float wobble =
        tint == 5 && w >= 1.0f ? (1.0f - std::cos((t - 0.34f) * 6.2831853f / 0.75f)) * 0.0175f : 0.0f;
    return {{{0, 0, 1, 1, 1.0f - cube(1.0f - std::min(q, 1.0f))},
             {p <= 1.0f ? -0.6f * cube(1.0f - p) : 0.0f, 0, 1, std::clamp(3.0f * p, 0.0f, 1.0f), 1},
             {0, 0, 1.0f + base * (1.0f - back) + wobble, std::min(4.0f * std::max(w, 0.0f), 1.0f), 1}}};
}

// None once the outgoing headline is gone.
std::optional<Pieces> leaving(std::string_view text, std::uint8_t tint, float e) {
    if (countdown_digit(text, tint)) {
        if (e >= 0.28f) return std::nullopt;
        const float k = std::min(e / 0.28f, 1.0f) * std::min(e / 0.28f, 1.0f);
        return Pieces{{{0.5f * k, 0, 1, 1 - k, 1}, {k, 0, 1, 1 - k, 1}, {1.6f * k, 0, 1, 1 - k, 1}}};
    }
    if (e >= 0.22f) return std::nullopt;
    const float m = std::min(e / 0.22f, 1.0f), f = 1.0f - std::min(e / 0.1f, 1.0f);
    return Pieces{{{0, 0, 1, f, 1},
                   {0, 0, 1, f, 1},
                   {0, 0, 0.9f + 0.9f * (1.0f - cube(1.0f - m)), 0.75f * (1.0f - m * m), 1}}};
}

kelvane_texture::texture_resource::TextureResource layer_texture(const paint::banner::Layer& layer) {
    auto texture = kelvane_texture::texture_resource::from_bytes(
        kelvane_core::uuid::Uuid::new_v4(),
        kelvane_texture::texture_kind::Rectangle{std::uint32_t(layer.width), std::uint32_t(layer.height)},
        kelvane_texture::TexturePixelKind::RGBA8, layer.pixels);
    if (!texture) common::panic("a headline's picture is four bytes a pixel");
    return std::move(*texture);
}

}  // namespace headline_motion

std::shared_ptr<const Painted> Hud::upload(PaintedKey key, paint::banner::Art art) {
    auto made = std::make_shared<Painted>();
    for (const paint::banner::Layer* layer : {&art.main, &art.slanted_fill, &art.flag, &art.bar})
        made->textures.push_back(headline_motion::layer_texture(*layer));
    if (art.planet) made->textures.push_back(headline_motion::layer_texture(*art.planet));
    made->art = std::move(art);
    std::shared_ptr<const Painted> kept = std::move(made);
    painted.insert_or_assign(std::move(key), kept);
    return kept;
}

void Hud::paint_ahead() {
    if (!fonts.letters) return;
    const std::uint32_t pixels = headline_pixels(scale);
    if (pixels == 0) return;
    painting_ahead = std::async(std::launch::async, [face = fonts.letters, pixels] {
        std::vector<std::optional<paint::banner::Art>> arts(KNOWN_HEADLINES.size());
        tbb::parallel_for(std::size_t(0), KNOWN_HEADLINES.size(), [&](std::size_t i) {
            arts[i] = paint::banner::paint(KNOWN_HEADLINES[i].text, paint::banner::Tint(KNOWN_HEADLINES[i].tint),
                                           *face, float(pixels));
        });
        PaintedAhead done{pixels, {}};
        for (auto& art : arts) done.arts.push_back(std::move(*art));
        return done;
    });
}

void Hud::take_painted_ahead() {
    if (!painting_ahead.valid()) return;
    if (painting_ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    PaintedAhead done = painting_ahead.get();
    // Painted for another scale than today's: of no use.
    if (done.pixels != headline_pixels(scale)) return;
    for (std::size_t i = 0; i < done.arts.size(); ++i) {
        PaintedKey key{std::string(KNOWN_HEADLINES[i].text), KNOWN_HEADLINES[i].tint, done.pixels};
        if (!painted.contains(key)) upload(std::move(key), std::move(done.arts[i]));
    }
}

std::shared_ptr<const Painted> Hud::art_of(std::string_view text, std::uint8_t tint) {
    take_painted_ahead();
    const std::uint32_t pixels = headline_pixels(scale);
    PaintedKey key{std::string(text), tint, pixels};
    if (auto found = painted.find(key); found != painted.end()) return found->second;
    if (!fonts.letters || pixels == 0) return nullptr;
    return upload(std::move(key),
                  paint::banner::paint(text, paint::banner::Tint(std::min<std::uint8_t>(tint, 5)),
                                       *fonts.letters, float(pixels)));
}

void Hud::place_banner(UserInterface& ui, Banner& banner, float x_code, float y, glm::vec2 screen) {
    using namespace headline_motion;
    struct State {
        std::string_view text;
        std::uint8_t tint = 0;
        Pieces pieces;
    };
    std::optional<State> states[2];
    if (banner.previous) {
        const float e = std::max(banner.now - banner.previous->replaced_at, 0.0f);
        if (auto pieces = leaving(banner.previous->text, banner.previous->tint, e))
            states[0] = State{banner.previous->text, banner.previous->tint, *pieces};
        else
            banner.previous.reset();
    }
    if (!banner.current.text.empty()) {
        const float t = std::max(banner.now - banner.current.start, 0.0f);
        states[1] = State{banner.current.text, banner.current.tint,
                          arriving(banner.current.text, banner.current.tint, t)};
    }
    for (std::size_t i = 0; i < 2; ++i) {
        BannerSlot& slot = banner.slots[i];
        // The sweep and the planet are not drawn yet.
        for (WidgetHandle w : slot.images) put(ui, w, sent::Visible{false});
        put(ui, slot.globe_image, sent::Visible{false});
        std::shared_ptr<const Painted> art = states[i] ? art_of(states[i]->text, states[i]->tint) : nullptr;
        if (!art) {
            for (WidgetHandle w : slot.art) put(ui, w, sent::Visible{false});
            continue;
        }
        const paint::banner::Art& a = art->art;
        const std::array<const paint::banner::Layer*, 3> layers{&a.flag, &a.bar, &a.main};
        const std::array<std::array<float, 2>, 3> offsets{a.flag_offset, a.bar_offset, a.main_offset};
        const std::array<std::size_t, 3> texture{2, 3, 0};
        if (slot.shown != art) {
            for (std::size_t k = 0; k < 3; ++k)
                send(ui, slot.art[k], kelvane_ui::msg::Texture{art->textures[texture[k]]});
            slot.shown = art;
        }
        const float ox = x_code == -1.0f
                             ? screen.x / 2.0f - (a.text_width / 2.0f + a.size * paint::banner::TAN_8 / 2.0f)
                             : x_code * scale;
        const float unit = float(a.main.height);
        for (std::size_t k = 0; k < 3; ++k) {
            const Piece& piece = states[i]->pieces[k];
            const WidgetHandle image = slot.art[k];
            if (piece.opacity <= 0.003f || piece.reveal <= 0.001f) {
                put(ui, image, sent::Visible{false});
                continue;
            }
            put(ui, image, sent::Visible{true});
            const float aw = float(layers[k]->width), ah = float(layers[k]->height);
            put(ui, image,
                sent::Position{{std::round(piece.x * unit + ox + offsets[k][0]),
                                std::round(piece.y * unit + y + offsets[k][1])}});
            put(ui, image, sent::Width{piece.reveal * aw});
            put(ui, image, sent::Height{ah});
            send(ui, image, kelvane_ui::msg::UvRect{kelvane_ui::make_rect(0.0f, 0.0f, piece.reveal, 1.0f)});
            // The zoom about the image's centre.
            const glm::vec2 c{piece.reveal * aw / 2.0f, ah / 2.0f};
            glm::mat3 zoom(1.0f);
            zoom[0][0] = piece.zoom;
            zoom[1][1] = piece.zoom;
            zoom[2][0] = c.x * (1.0f - piece.zoom);
            zoom[2][1] = c.y * (1.0f - piece.zoom);
            put(ui, image, sent::Transform{zoom});
            put(ui, image, sent::Opacity{piece.opacity});
        }
    }
}

}  // namespace client::hud
