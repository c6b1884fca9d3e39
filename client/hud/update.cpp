#include "client/hud/update.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/texts.hpp"
#include "client/menu/hud_look.hpp"
#include "common/panic.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/version.hpp"

namespace velarkin_client::hud {

namespace hud_update_detail {

using client::hud::Placement;
using client::hud::UserInterface;
namespace sent = client::hud::sent;

constexpr float RADIANS_TO_RPM = 9.549296585513721f;
constexpr std::uint64_t GO_TICKS = 200;

kelvane_ui::UserInterface* hud_ui(Game& game, kelvane_impl::engine::PluginContext& context) {
    kelvane_impl::engine::EngineUserInterface* engine_ui = context.user_interfaces.at(game.hud_ui);
    return engine_ui ? &engine_ui->ui : nullptr;
}

void show_curtain(Hud& h, UserInterface& ui, bool shown) {
    h.put(ui, h.blackout, sent::Visible{shown});
}

void loading_text(Game& game, Hud& h, UserInterface& ui) {
    static constexpr std::array<std::string_view, 1> keep{"loading_map"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    show_curtain(h, ui, true);
    h.set(ui, "loading_map", client::hud::loading_dots(static_cast<float>(std::fmod(game.now, 1.4))));
}

void menu_page(Game& game, Hud& h, UserInterface& ui) {
    show_menu_page(h, ui, client::menu::hud_look(game.menu.look(game.menu_env())), game.screen_size.x,
                   !game.session || game.session->track == nullptr,
                   fmt::format("{} | version {}", game.settings.player_name, game::wire::build_id()));
}

std::string timer_text(const game::race::RunState& run) {
    using game::race::Phase;
    switch (run.phase) {
        case Phase::Countdown:
            return client::hud::format_running(0);
        case Phase::Racing:
            return client::hud::format_running(game::race::RaceTime::from_ticks(run.racing_ticks).units);
        case Phase::Finished:
            if (!run.finish_time) common::panic("a finished run has its finish time");
            return game::race::format_time(*run.finish_time);
    }
    return {};
}

// "3", "2", "1", "GO", "FINISH" or nothing; online only the last three
// seconds are counted.
std::string countdown_text(const Game& game, const game::race::RunState& run) {
    using game::race::Phase;
    switch (run.phase) {
        case Phase::Finished:
            return "FINISH";
        case Phase::Racing:
            return run.racing_ticks < GO_TICKS ? "GO" : "";
        case Phase::Countdown: {
            const std::uint64_t n = client::hud::count_left(run.ticks, 0.0f);
            const bool online = game.session && game.session->net;
            if (online && n >= 4) return "";
            return std::to_string(n);
        }
    }
    return {};
}

void race_lines(Game& game, Hud& h, UserInterface& ui) {
    const session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    const game::sim::car::CarState& car = run.car;

    const client::hud::SpeedText speed = client::hud::speed_text(
        static_cast<float>(std::fabs(car.forward_speed().to_f64())), game.settings.speed_unit);
    const float rpm = static_cast<float>(car.engine.omega.to_f64()) * RADIANS_TO_RPM;
    const float max_rpm = static_cast<float>(game.car_params.engine.limiter_rpm.to_f64());
    const std::array<client::hud::Color, 24> lamps =
        client::hud::tach_lamps(rpm, max_rpm, car.drivetrain.gear, std::nullopt, game.settings.tach_colors);
    h.set_tach(ui, client::hud::Tach{{lamps.begin(), lamps.end()},
                                     client::hud::gear_text(car.drivetrain.gear),
                                     speed.speed,
                                     speed.unit});

    std::array<client::hud::WheelGround, 4> wheels{};
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const auto& w = car.wheels[i];
        wheels[i] = {w.in_contact, static_cast<std::uint8_t>(w.surface), w.water_depth.to_f64() > 0.0};
    }
    const client::hud::Colored rpm_line = client::hud::rpm_line(
        client::hud::surface_text(wheels), game.input.steer_lock, game.input.throttle_cap);
    h.set_colored(ui, "rpm", rpm_line.text, rpm_line.colors);

    h.set(ui, "timer", timer_text(run));

    if (s.track && !s.track->checkpoints.empty()) {
        const auto taken = std::ranges::count(run.passed, true);
        const std::string text = fmt::format("Checkpoint {}/{}", taken, s.track->checkpoints.size());
        const std::array<client::hud::ColorRange, 1> colour{
            {{0, static_cast<std::uint32_t>(text.size()), {238, 238, 238, 255}}}};
        h.set_colored(ui, "checkpoints", text, colour);
    } else {
        h.set(ui, "checkpoints", "");
    }

    if (s.split_until > game.now) {
        // The split's sign as a byte: 1 slower (red), 255 (-1) faster
        // (green), 0 and 2 plain.
        const auto kind = static_cast<std::uint8_t>(s.split_sign);
        const auto chars = static_cast<std::uint32_t>(client::hud::count_characters(s.split_text));
        if (kind == 1 || kind >= 3) {
            const client::hud::Color c =
                kind == 1 ? client::hud::Color{255, 70, 60, 255} : client::hud::Color{156, 242, 58, 255};
            const std::array<client::hud::ColorRange, 1> colour{{{0, chars, c}}};
            h.set_colored(ui, "split", s.split_text, colour);
        } else {
            h.set(ui, "split", s.split_text);
        }
    } else {
        h.set(ui, "split", "");
    }

    h.set_banner("countdown", countdown_text(game, run), 0, static_cast<float>(game.now));
}

}  // namespace hud_update_detail

namespace hud_public_detail {
using client::hud::Placement;
using client::hud::UserInterface;
namespace sent = client::hud::sent;
}  // namespace hud_public_detail

using namespace hud_public_detail;

void show_menu_page(Hud& h, UserInterface& ui, const client::hud::MenuLook& look, float screen_width, bool curtain,
                    const std::string& status) {
    static constexpr std::array<std::string_view, 3> keep{"menu", "status", "tuning"};
    h.only(ui, keep);
    h.set_tach(ui, std::nullopt);
    h.put(ui, h.blackout, sent::Visible{curtain});
    h.set(ui, "menu", look.text);
    const float left = 60.0f * h.scale;
    // The card is 86 columns wide, or the page's longest line, but held
    // inside a window too narrow for 86 (the card takes the wider of the two).
    const std::uint32_t columns = client::hud::menu_card_columns(client::hud::longest_line(look.text),
                                                                 screen_width, left, h.scale);
    h.menu_columns = {columns, columns};
    h.set_look(ui, "menu", look);
    h.set(ui, "status", status);
}

// The anchors of the lines, at HUD scale 1 (the layout multiplies them).
void place_lines(Hud& h, UserInterface& ui, glm::vec2 screen, LogoMode logo) {
    const float k = h.scale;
    const float award = 0.3f * screen.y / k;
    const float award_line = award + 116.96f;
    const std::array<Placement, 20> first{{{"timer", -1, 24},
                                           {"checkpoints", -1, 76},
                                           {"split", -1, 108},
                                           {"effects", -1, 142},
                                           {"effects_detail", -1, 170},
                                           {"countdown", -1, -2},
                                           {"status", -640, -34},
                                           {"menu", 60, 138},
                                           {"chat", 24, -340},
                                           {"debug", 24, 24},
                                           {"notice", -1, 210},
                                           {"hint", -1, -170},
                                           {"assists", 24, 140},
                                           {"spectate", -1, -230},
                                           {"tab", -1, 60},
                                           {"tuning", -1, 210},
                                           {"award", -1, award},
                                           {"award_line", -1, award_line},
                                           {"finish", -1, -4},
                                           {"loading_map", -1, 0.42f * screen.y / k + 70.0f}}};
    h.layout(ui, screen, first);

    // The logo: across the middle while loading, over the card in the menu.
    if (logo == LogoMode::None) {
        h.put(ui, h.logo, sent::Visible{false});
    } else {
        const bool loading = logo == LogoMode::Loading;
        const glm::vec2 size =
            loading ? glm::vec2(678.44525f * k, 120.0f * k) : glm::vec2(418.37457f * k, 74.0f * k);
        const glm::vec2 at = loading ? glm::vec2((screen.x - size.x) / 2.0f, 0.42f * screen.y - 60.0f * k)
                                     : glm::vec2(60.0f * k, 44.0f * k);
        h.put(ui, h.logo, sent::Position{{std::round(at.x), std::round(at.y)}});
        h.put(ui, h.logo, sent::Width{std::round(size.x)});
        h.put(ui, h.logo, sent::Height{std::round(size.y)});
        h.put(ui, h.logo, sent::Visible{true});
    }

    // The tachometer dial: 24 lamps on a 270° arc round the gear, the speed,
    // its unit and the surface line stacked right of it.
    const glm::vec2 centre{110.0f * k, screen.y - 96.0f * k};
    if (h.tach_colors) {
        const std::vector<client::hud::Color>& colours = *h.tach_colors;
        for (std::size_t i = 0; i < h.lamps.size(); ++i) {
            if (i >= colours.size()) {
                h.put(ui, h.lamps[i], sent::Visible{false});
                continue;
            }
            const float angle = 2.3561945f + static_cast<float>(i) * 0.20488648f;
            const glm::vec2 c = centre + 62.0f * k * glm::vec2(std::cos(angle), std::sin(angle));
            h.put(ui, h.lamps[i], sent::Position{c - glm::vec2(4.5f * k)});
            h.put(ui, h.lamps[i], sent::Width{9.0f * k});
            h.put(ui, h.lamps[i], sent::Height{9.0f * k});
            h.put(ui, h.lamps[i], sent::Background{colours[i]});
            h.put(ui, h.lamps[i], sent::Visible{true});
        }
        const client::hud::Rect gear = h.bounds(ui, "gear");
        h.put_text(ui, "gear", centre - glm::vec2(gear.width, gear.height) / 2.0f);
        static constexpr std::array<std::string_view, 3> stack{"speed", "speed_unit", "rpm"};
        float height = 0.0f;
        for (std::string_view name : stack) height += h.bounds(ui, name).height;
        float y = centre.y - height / 2.0f;
        for (std::string_view name : stack) {
            h.put_text(ui, name, {centre.x + 85.0f * k, y});
            y += h.bounds(ui, name).height;
        }
    } else {
        for (client::hud::WidgetHandle lamp : h.lamps) h.put(ui, lamp, sent::Visible{false});
    }

    const std::optional<client::hud::Rect> logo_rect =
        logo == LogoMode::Menu ? std::optional<client::hud::Rect>(
                                     client::hud::Rect{std::round(60.0f * k), std::round(44.0f * k),
                                                       std::round(418.37457f * k), std::round(74.0f * k)})
                               : std::nullopt;
    const std::optional<client::hud::Rect> card =
        h.card_round(ui, h.cards[0], "menu", logo_rect, h.menu_columns[0], h.menu_columns[1]);
    h.place_bar(ui, "menu", card);
    const std::optional<client::hud::Rect> finish =
        h.card_round(ui, h.cards[1], "finish", std::nullopt, h.finish_columns, h.finish_columns);
    h.place_bar(ui, "finish", finish);

    const std::array<Placement, 4> second{
        {{"map", -2, 24}, {"circuit", -2, 56}, {"medal_times", -2, 56}, {"medals", -9, 56}}};
    h.layout(ui, screen, second);
}

void build_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    glm::vec2 size = game.screen_size;
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) {
        const auto inner = window->inner_size();
        size = {float(inner.width), float(inner.height)};
    }
    game.screen_size = size;
    game.hud.reset();
    context.user_interfaces.remove(game.hud_ui);
    game.hud_ui = context.user_interfaces.add(kelvane_ui::UserInterface(size));
    kelvane_ui::UserInterface& ui = context.user_interfaces.at(game.hud_ui)->ui;
    const float s = client::hud::hud_scale(size.y, game.settings.hud_scale);
    game.hud.emplace(Hud::with_fonts(ui, client::hud::load_fonts(), s));
}

void update_hud(Game& game, kelvane_impl::engine::PluginContext& context) {
    // Each update while loading counts as one frame of the loading screen,
    // so that the load goes ahead after the frames it asks for.
    if (game.state == GameState::Loading && game.loading_frames < 255) ++game.loading_frames;
    kelvane_ui::UserInterface* ui = hud_update_detail::hud_ui(game, context);
    if (ui == nullptr) return;
    update_hud(game, *ui);
}

void update_hud(Game& game, kelvane_ui::UserInterface& ui) {
    using namespace hud_update_detail;
    if (!game.hud) return;
    Hud& h = *game.hud;
    LogoMode logo = LogoMode::None;
    switch (game.state) {
        case GameState::Handshaking:
        case GameState::Loading:
            loading_text(game, h, ui);
            logo = LogoMode::Loading;
            break;
        case GameState::MainMenu:
            menu_page(game, h, ui);
            logo = LogoMode::Menu;
            break;
        case GameState::Playing:
            h.set(ui, "menu", "");
            h.set(ui, "loading_map", "");
            show_curtain(h, ui, false);
            // Before the run exists nothing of the race is touched or placed.
            if (!game.session || !game.session->run) return;
            race_lines(game, h, ui);
            break;
    }
    place_lines(h, ui, game.screen_size, logo);
}

}  // namespace velarkin_client::hud
