#include "client/scenario/car_looks.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"
#include "game/wire/style/style_tables.hpp"

namespace client::scenario {

namespace car_looks_parts {

namespace ws = game::wire::style;

ws::Rgb rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return ws::Rgb{.red = r, .green = g, .blue = b};
}

std::uint8_t shape(std::string_view name) {
    const auto at = std::find(ws::DECAL_SHAPES.begin(), ws::DECAL_SHAPES.end(), name);
    if (at == ws::DECAL_SHAPES.end()) common::panic(fmt::format("no decal shape '{}'", name));
    return static_cast<std::uint8_t>(at - ws::DECAL_SHAPES.begin());
}

std::uint8_t projection(std::string_view name) {
    const auto at = std::find(ws::DECAL_PROJECTIONS.begin(), ws::DECAL_PROJECTIONS.end(), name);
    if (at == ws::DECAL_PROJECTIONS.end()) common::panic(fmt::format("no decal projection '{}'", name));
    return static_cast<std::uint8_t>(at - ws::DECAL_PROJECTIONS.begin());
}

std::uint16_t logo(std::string_view name) {
    for (std::size_t i = 0; i < ws::LOGOS.size(); ++i)
        if (ws::LOGOS[i].name == name) return static_cast<std::uint16_t>(i);
    common::panic(fmt::format("no logo '{}'", name));
}

ws::CarDecal decal(std::string_view shape_name, std::string_view side, std::int16_t along, std::int16_t up,
                   std::uint16_t size, ws::Rgb colour) {
    ws::CarDecal d;
    d.shape = shape(shape_name);
    d.projection = projection(side);
    d.along_permille = along;
    d.up_permille = up;
    d.size_permille = size;
    d.stretch_up_percent = 100;
    d.stretch_across_percent = 100;
    d.color = colour;
    d.frame_size_percent = 100;
    return d;
}

ws::CarDecal logo_decal(std::string_view name, std::string_view side, std::int16_t along, std::int16_t up,
                        std::uint16_t size) {
    ws::CarDecal d = decal("logo", side, along, up, size, rgb(255, 255, 255));
    d.logo = logo(name);
    return d;
}

template <class Table>
std::optional<std::uint32_t> number_in(const Table& table, std::string_view name) {
    const auto at = std::find(table.begin(), table.end(), name);
    if (at == table.end()) return std::nullopt;
    return static_cast<std::uint32_t>(at - table.begin());
}

bool known_country(std::string_view code) {
    return std::any_of(ws::COUNTRIES.begin(), ws::COUNTRIES.end(),
                       [&](const ws::Country& c) { return c.code == code; });
}

std::string look_quoted(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

constexpr std::string_view LOOKS_LOG = "velarkin_client::scenario";

std::string shown_float(float v) {
    return v == std::trunc(v) && std::isfinite(v) ? fmt::format("{:.1f}", v) : fmt::format("{}", v);
}

std::string debug_drawn(const DrawnLooks& d) {
    return fmt::format(
        "DrawnLooks {{ finish: {}, pattern: {}, lower_band: {}, upper_band: {}, decals_bound: {}, "
        "underglow: {}, flags: {} }}",
        d.finish, d.pattern, shown_float(d.lower_band), shown_float(d.upper_band), d.decals_bound,
        d.underglow, d.flags);
}

// The looks, in the order the walk puts them on.
CarLook stripes() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(240, 240, 236);
    s.lower_band_percent = 37;
    s.lower_band_color = rgb(20, 40, 160);
    s.upper_band_percent = 55;
    s.upper_band_color = rgb(200, 20, 30);
    s.pinstripe_color = rgb(250, 200, 0);
    s.pinstripe_mm = 14;
    s.decals = {decal("stripe", "top", 0, 0, 900, rgb(200, 20, 30)),
                decal("stripe", "sides", 0, -200, 800, rgb(20, 40, 160)),
                decal("chevron", "front", 0, 0, 300, rgb(250, 200, 0))};
    s.helmet_color = rgb(200, 20, 30);
    return {"stripes", s};
}

CarLook roundels() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(30, 90, 200);
    game::wire::style::CarDecal roundel = decal("circle", "sides", 0, 0, 350, rgb(255, 255, 255));
    roundel.frame = 3;  // "roundel"
    roundel.accent = rgb(200, 20, 30);
    s.decals = {roundel, decal("number", "sides", 0, 0, 250, rgb(10, 10, 10)),
                logo_decal("castrol", "top", 300, 0, 400),
                decal("ring", "back", 0, 0, 300, rgb(255, 255, 255))};
    s.race_number = 27;
    s.helmet_color = rgb(255, 255, 255);
    s.visor_color = rgb(20, 20, 20);
    return {"roundels", s};
}

CarLook flames() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(15, 15, 15);
    s.paint_finish = "metallic";
    s.pattern = "flames";
    s.pattern_color = rgb(255, 120, 0);
    s.decals = {decal("lightning", "left", 100, 0, 300, rgb(255, 220, 0)),
                decal("star", "right", -100, 0, 300, rgb(255, 220, 0)),
                decal("name", "sides", -300, 200, 400, rgb(255, 255, 255))};
    return {"flames", s};
}

CarLook camo() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(80, 95, 50);
    s.paint_finish = "matte";
    s.pattern = "camo";
    s.pattern_color = rgb(50, 40, 25);
    s.lower_band_percent = 0;
    s.helmet_color = rgb(80, 95, 50);
    return {"camo", s};
}

CarLook chrome() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(220, 220, 225);
    s.paint_finish = "chrome";
    s.underglow_color = rgb(0, 200, 255);
    s.underglow_style = "pulse";
    s.underglow_tubes = true;
    s.car_flag = "small";
    s.flag_side = "both";
    return {"chrome", s};
}

CarLook chameleon() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(90, 20, 160);
    s.body_color_2 = rgb(20, 160, 120);
    s.paint_finish = "chameleon";
    s.decals = {decal("hexagon", "top", 0, 0, 200, rgb(255, 255, 255)),
                decal("diamond", "front", 0, 0, 200, rgb(255, 255, 255))};
    s.car_flag = "big";
    s.flag_side = "left";
    return {"chameleon", s};
}

CarLook sponsors() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(245, 245, 245);
    s.pattern = "carbon";
    s.pattern_color = rgb(30, 30, 30);
    s.decals = {logo_decal("castrol", "sides", 300, 100, 350), logo_decal("brembo", "sides", -300, 100, 200),
                logo_decal("pirelli", "top", -300, 0, 300),    logo_decal("red_bull", "top", 300, 0, 400),
                logo_decal("motul", "front", 0, 0, 300),       logo_decal("gulf", "back", 0, 0, 300),
                logo_decal("bbs", "sides", 0, -200, 200)};
    s.tyre_brand = logo("pirelli");
    return {"sponsors", s};
}

CarLook tiger() {
    game::wire::style::CarStyle s;
    s.body_color = rgb(230, 110, 10);
    s.paint_finish = "candy";
    s.pattern = "tiger";
    s.pattern_color = rgb(15, 10, 5);
    s.decals = {decal("triangle", "sides", 200, 0, 250, rgb(15, 10, 5)),
                decal("heart", "back", 0, 0, 200, rgb(200, 0, 40))};
    s.helmet_color = rgb(230, 110, 10);
    return {"tiger", s};
}

}  // namespace car_looks_parts

std::vector<CarLook> car_looks() {
    using namespace car_looks_parts;
    return {stripes(), roundels(), flames(), camo(), chrome(), chameleon(), sponsors(), tiger()};
}

float longest_car_look_walk_secs(std::span<const CarLook> looks) {
    constexpr float SHOTS_SECS = 2.0f * 5.0f + 1.0f;
    float secs = 0.0f;
    for (const CarLook& look : looks)
        secs += look.style.decals.empty() ? SHOTS_SECS : DECAL_PICTURE_WAIT_SECS + SHOTS_SECS - 1.0f;
    return secs;
}

std::uint64_t car_looks_limit_ticks() {
    constexpr std::uint64_t BEFORE_THE_FIRST_LOOK = 1000;
    constexpr float TICKS_PER_SEC = 200.0f;
    const std::vector<CarLook> looks = car_looks();
    const float walk = std::ceil(longest_car_look_walk_secs(looks) * TICKS_PER_SEC);
    return static_cast<std::uint64_t>(walk) + BEFORE_THE_FIRST_LOOK;
}

bool car_look_walk(CarLookFacts& facts, std::span<const CarLook> looks, float now,
                   const CarLookHooks& hooks) {
    if (facts.index >= looks.size()) return false;
    const CarLook& look = looks[facts.index];
    if (!facts.applied_at) {
        hooks.put_on(look.style);
        common::log::info(car_looks_parts::LOOKS_LOG, "car looks walk: {} on, {} decals", look.name,
                          look.style.decals.size());
        facts.applied_at = now;
        return false;
    }
    if (now - *facts.applied_at < 2.0f * static_cast<float>(facts.shots) + 1.0f) return false;
    if (facts.shots == 0) {
        const DrawnLooks drawn = hooks.drawn();
        // The decal picture is painted on a worker and bound when it is done, which on a busy
        // machine takes longer than the first second. Wait for it (the check reports it unbound
        // if it never comes), and count the shots' times from when it came.
        const float waited = now - *facts.applied_at;
        if (!look.style.decals.empty() && !drawn.decals_bound && waited < DECAL_PICTURE_WAIT_SECS)
            return false;
        facts.applied_at = now - 1.0f;
        common::log::info(car_looks_parts::LOOKS_LOG, "car looks walk: {} drawn as {}", look.name,
                          car_looks_parts::debug_drawn(drawn));
        facts.seen.emplace_back(drawn, hooks.race_flag());
    }
    hooks.photograph(fmt::format("looks_{}", look.name));
    if (++facts.shots < 6) return false;
    ++facts.index;
    facts.applied_at.reset();
    facts.shots = 0;
    return facts.index == looks.size();
}

std::pair<bool, std::string> car_looks_live(std::span<const std::pair<DrawnLooks, std::string>> seen) {
    const std::vector<CarLook> looks = car_looks();
    std::vector<std::string> problems;
    if (seen.size() != looks.size())
        problems.push_back(fmt::format("{} looks seen of {}", seen.size(), looks.size()));
    for (std::size_t i = 0; i < std::min(seen.size(), looks.size()); ++i) {
        const CarLook& look = looks[i];
        const auto& [drawn, country] = seen[i];
        const game::wire::style::CarStyle& s = look.style;
        const auto finish = car_looks_parts::number_in(game::wire::style::PAINT_FINISHES, s.paint_finish);
        const auto pattern = car_looks_parts::number_in(game::wire::style::PAINT_PATTERNS, s.pattern);
        if (!finish || !pattern) common::panic("a look names a known value");
        if (drawn.finish != *finish || drawn.pattern != *pattern)
            problems.push_back(fmt::format("{} drawn with finish {} and pattern {}, not {} and {}", look.name,
                                           drawn.finish, drawn.pattern, *finish, *pattern));
        const float lower = static_cast<float>(s.lower_band_percent) / 100.0f;
        const float upper = static_cast<float>(s.upper_band_percent) / 100.0f;
        if (std::fabs(drawn.lower_band - lower) > 0.0001f || std::fabs(drawn.upper_band - upper) > 0.0001f)
            problems.push_back(fmt::format("{} drawn with bands {} and {}, not ({}, {})", look.name,
                                           car_looks_parts::shown_float(drawn.lower_band),
                                           car_looks_parts::shown_float(drawn.upper_band),
                                           car_looks_parts::shown_float(lower),
                                           car_looks_parts::shown_float(upper)));
        if (!s.decals.empty() != drawn.decals_bound)
            problems.push_back(fmt::format("{} has {} decals but its decal picture bound is {}", look.name,
                                           s.decals.size(), drawn.decals_bound));
        const bool underglow = s.underglow_color.has_value();
        if (drawn.underglow != underglow)
            problems.push_back(
                fmt::format("{} underglow {} when the look asks {}", look.name, drawn.underglow, underglow));
        std::size_t flags = 0;
        if (s.car_flag != "off" && car_looks_parts::known_country(country))
            flags = s.flag_side == "both" ? 2 : 1;
        if (drawn.flags != flags)
            problems.push_back(fmt::format(
                "{} flies {} flags when the look asks {} on the {} side for country {}", look.name,
                drawn.flags, s.car_flag, s.flag_side, car_looks_parts::look_quoted(country)));
    }
    return {problems.empty(), fmt::format("CarLooksLive: {} looks, {}", seen.size(),
                                          problems.empty() ? std::string("every one worn at once")
                                                           : fmt::format("{}", fmt::join(problems, "; ")))};
}

}  // namespace client::scenario
