// The headline banners on screen: the painted art of each headline, kept
// per (text, tint, size) as textures, and the per-frame animation of a
// banner's two slots: the outgoing headline sliding and fading in the first,
// the current one flying in with its flag wiped in from the left, its bar
// sliding in and its lettering popping from a larger size in the second;
// the sweep of light across the lettering, the world record's planet
// inside its letters and its fireworks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <tbb/parallel_for.h>
#include <glm/mat3x3.hpp>

#include "client/hud/headline_art.hpp"
#include "client/hud/headline_motion.hpp"
#include "client/hud/hud.hpp"
#include "common/panic.hpp"

namespace client::hud {

namespace headline_motion {

kelvane_texture::texture_resource::TextureResource layer_texture(const paint::banner::Layer& layer) {
    return picture_texture(std::uint32_t(layer.width), std::uint32_t(layer.height), layer.pixels);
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
    PaintingAhead next;
    next.done = std::async(std::launch::async, [face = fonts.letters, pixels, stop = next.stop] {
        std::vector<std::optional<paint::banner::Art>> arts(KNOWN_HEADLINES.size());
        tbb::parallel_for(std::size_t(0), KNOWN_HEADLINES.size(), [&](std::size_t i) {
            if (stop->load(std::memory_order_relaxed)) return;
            arts[i] = paint::banner::paint(
                KNOWN_HEADLINES[i].text, paint::banner::Tint(KNOWN_HEADLINES[i].tint), *face, float(pixels));
        });
        // Stopped: nothing anyone will take in.
        if (!std::all_of(arts.begin(), arts.end(), [](const auto& art) { return art.has_value(); }))
            return PaintedAhead{};
        PaintedAhead done{pixels, {}};
        for (auto& art : arts) done.arts.push_back(std::move(*art));
        return done;
    });
    painting_ahead = std::move(next);
}

void Hud::take_painted_ahead() {
    std::future<PaintedAhead>& ahead = painting_ahead.done;
    if (!ahead.valid()) return;
    if (ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    PaintedAhead done = ahead.get();
    // Painted for another scale than today's: of no use.
    if (done.pixels != headline_pixels(scale)) return;
    for (std::size_t i = 0; i < done.arts.size(); ++i) {
        PaintedKey key{std::string(KNOWN_HEADLINES[i].text), KNOWN_HEADLINES[i].tint, done.pixels};
        if (!painted.contains(key)) upload(std::move(key), std::move(done.arts[i]));
    }
}

std::shared_ptr<const Painted> Hud::art_of(std::string_view text, std::uint8_t tint, std::uint32_t pixels) {
    take_painted_ahead();
    if (pixels == 0) pixels = headline_pixels(scale);
    PaintedKey key{std::string(text), tint, pixels};
    if (auto found = painted.find(key); found != painted.end()) return found->second;
    if (!fonts.letters || pixels == 0) return nullptr;
    return upload(std::move(key),
                  paint::banner::paint(text, paint::banner::Tint(std::min<std::uint8_t>(tint, 5)),
                                       *fonts.letters, float(pixels)));
}

namespace {
// How wide a headline's flag, bar and lettering stand together.
float art_width(const paint::banner::Art& a) {
    float left = 0.0f;
    float right = 0.0f;
    const std::array<const paint::banner::Layer*, 3> layers{&a.flag, &a.bar, &a.main};
    const std::array<std::array<float, 2>, 3> offsets{a.flag_offset, a.bar_offset, a.main_offset};
    for (std::size_t k = 0; k < 3; ++k) {
        if (layers[k]->width == 0) continue;
        left = std::min(left, offsets[k][0]);
        right = std::max(right, offsets[k][0] + float(layers[k]->width));
    }
    return right - left;
}
}  // namespace

std::shared_ptr<const Painted> Hud::art_within(std::string_view text, std::uint8_t tint, float room, float fit) {
    std::shared_ptr<const Painted> art = art_of(text, tint);
    if (!art) return art;
    const float width = art_width(art->art);
    // The share asked for is of the size that fits the window, so that a
    // banner drawn smaller for want of room is that much smaller than it
    // stood before, in a window too narrow for it whole too.
    float share = std::clamp(fit, 0.0f, 1.0f);
    if (width > room && room > 0.0f) share *= room / width;
    if (!(share < 1.0f)) return art;
    // A headline wider than the window, or with no room at its size, is
    // painted smaller: the lettering's height in whole pixels, rounded down.
    const std::uint32_t pixels = headline_pixels(scale);
    const auto fitted = static_cast<std::uint32_t>(std::floor(float(pixels) * share));
    return fitted == 0 || fitted >= pixels ? art : art_of(text, tint, fitted);
}

namespace banner_place {

// The zoom z about the point c, for a toolkit that transforms about a
// widget's top-left corner.
glm::mat3 about(glm::vec2 c, glm::mat3 m) {
    glm::mat3 to(1.0f), back(1.0f);
    to[2] = glm::vec3(-c, 1.0f);
    back[2] = glm::vec3(c, 1.0f);
    return back * m * to;
}

glm::mat3 zoom_about(glm::vec2 c, float z) {
    glm::mat3 m(1.0f);
    m[0][0] = z;
    m[1][1] = z;
    return about(c, m);
}

struct State {
    std::string_view text;
    std::uint8_t tint = 0;
    float age = 0.0f;
    headline_motion::Pieces pieces;
    bool current = false;
};

}  // namespace banner_place

void Hud::place_piece(UserInterface& ui, WidgetHandle image, glm::vec2 size, glm::vec2 origin,
                      glm::vec2 offset, float unit, const headline_motion::Piece& piece, float& revealed) {
    if (piece.opacity <= 0.003f) {
        put(ui, image, sent::Visible{false});
        return;
    }
    put(ui, image, sent::Visible{piece.reveal > 0.001f});
    if (piece.reveal <= 0.001f) return;
    put(ui, image,
        sent::Position{{std::round(piece.x * unit + origin.x + offset.x),
                        std::round(piece.y * unit + origin.y + offset.y)}});
    put(ui, image, sent::Width{piece.reveal * size.x});
    put(ui, image, sent::Height{size.y});
    // Only what is revealed is shown, not squeezed into the narrower image.
    if (revealed != piece.reveal) {
        send(ui, image, kelvane_ui::msg::UvRect{kelvane_ui::make_rect(0.0f, 0.0f, piece.reveal, 1.0f)});
        revealed = piece.reveal;
    }
    put(ui, image,
        sent::Transform{banner_place::zoom_about({piece.reveal * size.x / 2.0f, size.y / 2.0f}, piece.zoom)});
    put(ui, image, sent::Opacity{piece.opacity});
}

void Hud::turn_globe(const paint::banner::Art& art, float now) {
    auto guard = globe.untyped.lock();
    auto* material =
        guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (material == nullptr) return;
    material->set_property("along", glm::vec2(art.along[0], art.along[1]));
    material->set_property("down", glm::vec2(art.down[0], art.down[1]));
    // Once round every 32 s.
    const float turns = now / 32.0f;
    material->set_property("scroll", -(turns - std::floor(turns)));
}

namespace banner_place {

// The two headlines a banner shows: the previous one leaving in the first
// slot (forgotten once it has left), the current one arriving in the second.
std::array<std::optional<State>, 2> states_of(Banner& banner) {
    using namespace headline_motion;
    std::array<std::optional<State>, 2> states;
    if (banner.previous) {
        const float e = std::max(banner.now - banner.previous->replaced_at, 0.0f);
        if (auto pieces = leaving(banner.previous->text, banner.previous->tint, e))
            states[0] = State{banner.previous->text, banner.previous->tint, e, *pieces, false};
        else
            banner.previous.reset();
    }
    if (!banner.current.text.empty()) {
        const float t = std::max(banner.now - banner.current.start, 0.0f);
        states[1] = State{banner.current.text, banner.current.tint, t,
                          arriving(banner.current.text, banner.current.tint, t), true};
    }
    return states;
}

std::uint8_t byte(float v) {
    return std::uint8_t(std::clamp(std::round(255.0f * v), 0.0f, 255.0f));
}

}  // namespace banner_place

void Hud::hide_slot(UserInterface& ui, BannerSlot& slot) {
    if (slot.hidden) return;
    for (WidgetHandle w : slot.art) put(ui, w, sent::Visible{false});
    put(ui, slot.globe_image, sent::Visible{false});
    for (WidgetHandle w : slot.images) put(ui, w, sent::Visible{false});
    slot.hidden = true;
}

void Hud::show_art(UserInterface& ui, BannerSlot& slot, const std::shared_ptr<const Painted>& art) {
    using headline_motion::STRIPS;
    slot.hidden = false;
    if (slot.shown == art) return;
    const paint::banner::Art& a = art->art;
    const std::array<std::size_t, 3> texture{2, 3, 0};
    for (std::size_t k = 0; k < 3; ++k)
        send(ui, slot.art[k], kelvane_ui::msg::Texture{art->textures[texture[k]]});
    for (std::size_t k = 0; k < STRIPS; ++k) {
        send(ui, slot.images[k], kelvane_ui::msg::Texture{art->textures[1]});
        send(ui, slot.images[k],
             kelvane_ui::msg::UvRect{
                 kelvane_ui::make_rect(float(k) / float(STRIPS), 0.0f, 1.0f / float(STRIPS), 1.0f)});
    }
    if (a.planet) send(ui, slot.globe_image, kelvane_ui::msg::Texture{art->textures[4]});
    slot.shown = art;
    slot.reveals.fill(-1.0f);
}

glm::vec2 Hud::banner_origin(const paint::banner::Art& art, float x_code, float y, glm::vec2 screen,
                             float axis) const {
    // Centred on the lettering's advance, leaning 8 degrees.
    const float centre = axis > 0.0f ? axis : screen.x / 2.0f;
    return {x_code == -1.0f ? centre - (art.text_width / 2.0f + art.size * paint::banner::TAN_8 / 2.0f)
                            : x_code * scale,
            y};
}

void Hud::place_art(UserInterface& ui, BannerSlot& slot, const paint::banner::Art& a, glm::vec2 origin,
                    const headline_motion::Pieces& pieces, bool record, float now) {
    const std::array<const paint::banner::Layer*, 3> layers{&a.flag, &a.bar, &a.main};
    const std::array<std::array<float, 2>, 3> offsets{a.flag_offset, a.bar_offset, a.main_offset};
    const float unit = float(a.main.height);
    for (std::size_t k = 0; k < 3; ++k)
        place_piece(ui, slot.art[k], {float(layers[k]->width), float(layers[k]->height)}, origin,
                    {offsets[k][0], offsets[k][1]}, unit, pieces[k], slot.reveals[k]);
    if (!record) {
        put(ui, slot.globe_image, sent::Visible{false});
        return;
    }
    if (!a.planet) common::panic("a world record has its planet");
    turn_globe(a, now);
    place_piece(ui, slot.globe_image, {float(a.planet->width), float(a.planet->height)}, origin,
                {a.main_offset[0], a.main_offset[1]}, unit, pieces[2], slot.reveals[3]);
}

void Hud::place_sweep(UserInterface& ui, BannerSlot& slot, const paint::banner::Art& a, glm::vec2 origin,
                      const headline_motion::Sweep& sweep) {
    using headline_motion::STRIPS;
    // The band of light: strip k shows the k-th slice of the leaned fill.
    const glm::vec2 main_offset{a.main_offset[0], a.main_offset[1]};
    const float strip_width = float(a.slanted_fill.width) / float(STRIPS);
    const float strip_height = float(a.slanted_fill.height);
    glm::mat3 shear(1.0f);
    shear[1][0] = -paint::banner::TAN_28;
    const glm::mat3 leaned = banner_place::about({strip_width / 2.0f, strip_height / 2.0f}, shear);
    for (std::size_t k = 0; k < STRIPS; ++k) {
        const float b = headline_motion::strip_brightness(sweep, k);
        const WidgetHandle w = slot.images[k];
        put(ui, w, sent::Visible{b > 0.01f});
        if (b <= 0.01f) continue;
        put(ui, w, sent::Position{origin + main_offset + glm::vec2{float(k) * strip_width, 0.0f}});
        put(ui, w, sent::Width{strip_width});
        put(ui, w, sent::Height{strip_height});
        put(ui, w, sent::Transform{leaned});
        put(ui, w, sent::Opacity{b});
    }
}

std::size_t Hud::place_fireworks(UserInterface& ui, Banner& banner, const paint::banner::Art& a,
                                 glm::vec2 origin, glm::vec2 screen, float age, float opacity) {
    using banner_place::byte;
    const float unit = float(a.main.height);
    const float art_width = float(a.main.width) / unit;
    const float span = std::max(screen.x / unit, art_width);
    const std::vector<headline_motion::Spark> sparks = headline_motion::fireworks(age, span, art_width);
    const std::size_t shown = std::min(sparks.size(), banner.sparks.size());
    for (std::size_t k = 0; k < shown; ++k) {
        const headline_motion::Spark& s = sparks[k];
        const WidgetHandle w = banner.sparks[k];
        const float W = 2.0f * (s.half_length + s.w) * unit, H = 2.0f * s.w * unit;
        put(ui, w, sent::Visible{true});
        put(ui, w, sent::Position{{s.x * unit + origin.x - W / 2.0f, s.y * unit + origin.y - H / 2.0f}});
        put(ui, w, sent::Width{W});
        put(ui, w, sent::Height{H});
        glm::mat3 turn(1.0f);
        turn[0] = {std::cos(s.angle), std::sin(s.angle), 0.0f};
        turn[1] = {-std::sin(s.angle), std::cos(s.angle), 0.0f};
        put(ui, w, sent::Transform{banner_place::about({W / 2.0f, H / 2.0f}, turn)});
        put(ui, w, sent::Background{Color{byte(s.red), byte(s.green), byte(s.blue), byte(s.brightness)}});
        put(ui, w, sent::Opacity{s.alpha * opacity});
    }
    return shown;
}

namespace banner_place {

// The largest zoom about `centre` at which a layer of `half` its size
// stays clear of `other`: any, where it crosses it at rest already (the
// rule weighed its resting block), else as far as the side it stands
// clear on holds.
float zoom_clear_of(glm::vec2 centre, glm::vec2 half, const Rect& other) {
    const float left = other.x - centre.x, right = centre.x - (other.x + other.width);
    const float above = other.y - centre.y, below = centre.y - (other.y + other.height);
    const float across = std::max(left, right);  // from the near edge, on the side it stands
    const float down = std::max(above, below);
    const bool clear_across = across >= half.x, clear_down = down >= half.y;
    if (!clear_across && !clear_down) return std::numeric_limits<float>::infinity();
    return std::max(clear_across ? across / half.x : 0.0f, clear_down ? down / half.y : 0.0f);
}

// The pieces as they move, but zoomed no further than the window holds: a
// headline that comes in larger than it rests, or grows as it leaves, stays
// inside the edges its resting place keeps to, and clear of what stands
// beside it (`clear_of`).
headline_motion::Pieces within_window(headline_motion::Pieces pieces, const paint::banner::Art& a,
                                      glm::vec2 origin, glm::vec2 screen, std::span<const Rect> clear_of) {
    const std::array<const paint::banner::Layer*, 3> layers{&a.flag, &a.bar, &a.main};
    const std::array<std::array<float, 2>, 3> offsets{a.flag_offset, a.bar_offset, a.main_offset};
    const float unit = float(a.main.height);
    for (std::size_t k = 0; k < 3; ++k) {
        const glm::vec2 size{float(layers[k]->width), float(layers[k]->height)};
        if (!(size.x > 0.0f) || !(size.y > 0.0f)) continue;
        const glm::vec2 centre = origin + glm::vec2(offsets[k][0], offsets[k][1]) +
                                 glm::vec2(pieces[k].x, pieces[k].y) * unit + size / 2.0f;
        const float most = std::min({2.0f * centre.x / size.x, 2.0f * (screen.x - centre.x) / size.x,
                                     2.0f * centre.y / size.y, 2.0f * (screen.y - centre.y) / size.y});
        float held = std::max(most, 1.0f);
        for (const Rect& other : clear_of)
            held = std::min(held, std::max(zoom_clear_of(centre, size / 2.0f, other), 1.0f));
        pieces[k].zoom = std::min(pieces[k].zoom, held);
    }
    return pieces;
}

}  // namespace banner_place

namespace banner_place {

// The flag, the bar and the lettering where they come to rest, the art's
// origin at `at`.
std::optional<Rect> rest_block(const paint::banner::Art& a, glm::vec2 at) {
    std::optional<Rect> block;
    const std::array<const paint::banner::Layer*, 3> layers{&a.flag, &a.bar, &a.main};
    const std::array<std::array<float, 2>, 3> offsets{a.flag_offset, a.bar_offset, a.main_offset};
    for (std::size_t k = 0; k < 3; ++k) {
        const Rect r{at.x + offsets[k][0], at.y + offsets[k][1], float(layers[k]->width), float(layers[k]->height)};
        if (r.width > 0.0f && r.height > 0.0f) block = block ? united(*block, r) : r;
    }
    return block;
}

}  // namespace banner_place

std::optional<Rect> Hud::banner_whole(Banner& banner, float x_code, float y, glm::vec2 screen) {
    const std::array<std::optional<banner_place::State>, 2> states = banner_place::states_of(banner);
    // The headline coming in, or with none the one going out: a headline
    // that has been replaced leaves from where the new one stands.
    const std::optional<banner_place::State>& shown = states[1] ? states[1] : states[0];
    if (!shown) return std::nullopt;
    const std::shared_ptr<const Painted> whole =
        art_within(shown->text, shown->tint, headline_room(banner, screen));
    if (!whole) return std::nullopt;
    return banner_place::rest_block(whole->art, banner_origin(whole->art, x_code, y, screen, banner.axis));
}

std::optional<Rect> Hud::headline_whole(const Banner& banner, std::string_view text, std::uint8_t tint,
                                        float x_code, float y, glm::vec2 screen) {
    const std::shared_ptr<const Painted> whole = art_within(text, tint, headline_room(banner, screen));
    if (!whole) return std::nullopt;
    return banner_place::rest_block(whole->art, banner_origin(whole->art, x_code, y, screen, banner.axis));
}

void Hud::place_banner(UserInterface& ui, Banner& banner, float x_code, float y, glm::vec2 screen) {
    using banner_place::State;
    using banner_place::within_window;
    const std::array<std::optional<State>, 2> states = banner_place::states_of(banner);
    std::size_t sparks_shown = 0;
    banner.placed_at = Banner::PlacedAt{x_code, y, screen};
    banner.block.reset();
    for (std::size_t i = 0; i < 2; ++i) {
        BannerSlot& slot = banner.slots[i];
        // Inside the window's side margins, at the largest size that fits.
        std::shared_ptr<const Painted> art = states[i] ? art_within(states[i]->text, states[i]->tint,
                                                                    headline_room(banner, screen), banner.fit)
                                                       : nullptr;
        if (!art) {
            hide_slot(ui, slot);
            continue;
        }
        const State& state = *states[i];
        const paint::banner::Art& a = art->art;
        // At its own place; where the rule moved it, the art is drawn with
        // the top middle of its block at the point the rule chose, so that
        // what is drawn stands where the rule made room for it.
        glm::vec2 origin = banner_origin(a, x_code, y, screen, banner.axis);
        if (banner.moved_to)
            if (const std::optional<Rect> own = banner_place::rest_block(a, origin))
                origin += *banner.moved_to - glm::vec2(own->x + own->width / 2.0f, own->y);
        if (const std::optional<Rect> drawn = banner_place::rest_block(a, origin))
            banner.block = banner.block ? united(*banner.block, *drawn) : *drawn;
        if (banner.covered) {
            hide_slot(ui, slot);
            continue;
        }
        show_art(ui, slot, art);
        const bool record = state.tint == 5 && !headline_motion::countdown_digit(state.text, state.tint);
        place_art(ui, slot, a, origin, within_window(state.pieces, a, origin, screen, banner.clear_of), record,
                  banner.now);
        place_sweep(ui, slot, a, origin,
                    state.current ? headline_motion::sweep_of(state.text, state.tint, state.age)
                                  : headline_motion::Sweep{});
        if (record && state.current)
            sparks_shown = place_fireworks(ui, banner, a, origin, screen, state.age, state.pieces[2].opacity);
    }
    // The sparks no firework uses this step, down to those already hidden.
    for (std::size_t k = sparks_shown; k < std::min(banner.sparks.size(), banner.sparks_from_hidden); ++k)
        put(ui, banner.sparks[k], sent::Visible{false});
    banner.sparks_from_hidden = sparks_shown;
}

void Hud::cover_banner(UserInterface& ui, Banner& banner, bool covered) {
    banner.covered = covered;
    if (banner.placed_at)
        place_banner(ui, banner, banner.placed_at->x_code, banner.placed_at->y, banner.placed_at->screen);
}

}  // namespace client::hud
