// The update step, once per engine step: the duties of every state in their
// order, the work of the current app state, then the frame tail.
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "client/app/account_upkeep.hpp"
#include "client/app/connection_error.hpp"
#include "client/app/display_upkeep.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/menu_status.hpp"
#include "client/app/play_input.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/scenario_hooks.hpp"
#include "client/app/scenario_menu_walks.hpp"
#include "client/app/scenario_mirror_box.hpp"
#include "client/app/screenshot.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/track_arrival.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/session_links.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/backdrop.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/engine/loop_controller.hpp"

namespace client::app {

namespace {

constexpr std::string_view UPDATE_LOG = "velarkin_client";

// Whether the engine's loop was asked to end (the window closed, Quit chosen):
// its last pass opens no backdrop and downloads no track.
bool loop_ending(const kelvane_impl::engine::LoopController& loop) {
    if (const kelvane_impl::engine::ActiveLoop* active = loop.active_loop()) return active->exiting();
    const auto* headless = std::get_if<kelvane_impl::engine::LoopController::Headless>(&loop.value);
    return headless != nullptr && headless->running != nullptr && !*headless->running;
}

}  // namespace

Game::GameResult Game::update(PluginContext& context) {
    const float dt = context.dt;
    save_screenshot(context.graphics_context);
    if (!frame_records.graphics_ready) return {};

    client::app::step_down_graphics(*this, context);
    client::app::display_upkeep(*this, context);
    client::app::mix_and_hand_off(*this, dt);
    client::app::hear_ambience(*this, context.scenes, dt);
    client::app::step_music(*this, dt);
    client::app::greet(*this);
    client::app::menu_status(*this);
    client::app::announce(*this, dt);
    client::app::advance_now(*this, dt);
    client::app::perf_lines(*this, context, dt);
    client::app::exit_after(*this, context);
    client::app::save_settings_when_due(*this);
    tuning.overrides.tick(static_cast<float>(now), tuning.car_params, sound.sound_tune, config.car);
    client::app::tune_panel_upkeep(*this, context);
    pump_account(context);
    client::app::pump_updater(*this);
    client::app::track_arrival(*this, context);
    client::app::room_link_upkeep(*this, context);
    if (state != GameState::Playing) client::app::menu_pads(*this, context);
    if (const auto key = inputs.repeat_menu_key(state == GameState::MainMenu, dt)) menu_key(*key, context);
    inputs.rumble_pads(dt, state == GameState::Playing, settings.vibration);

    switch (state) {
        case GameState::MainMenu:
            if (!main_menu(context)) return {};
            break;
        case GameState::Handshaking:
            if (!handshaking(context)) return {};
            break;
        case GameState::Loading:
            loading(context);
            break;
        case GameState::Playing:
            if (!playing(context)) return {};
            break;
    }

    client::app::interval_screenshot(*this, context.graphics_context);
    if (state == GameState::Playing) scenario_hooks::mirror_box_see(*this, context.graphics_context);
    scenario_hooks::hud_seen(*this, context);
    client::app::update_hud(*this, context);
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) window->request_redraw();
    return {};
}

std::optional<float> Game::seconds_since(std::chrono::steady_clock::time_point then) const {
    const auto passed = hooks.monotonic() - then;
    if (passed.count() < 0) return std::nullopt;
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(passed);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(passed - whole);
    return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

bool Game::main_menu(PluginContext& context) {
    if (config.campaign && menus.progress_known) {
        const std::string id = *std::exchange(config.campaign, std::nullopt);
        const std::optional<std::uint32_t> found = client::content::campaign::index_of_id(id);
        if (!found) common::panic(fmt::format("no campaign track with id {}", id));
        leave(context.scenes);
        start_solo(context, *found);
        return false;
    }
    // The backdrop is drawn in the game scene; before the plug-in has made
    // one there is nothing to open it in.
    // A scenario bound for a campaign track walks the menu there over a bare
    // menu: no backdrop loads in its way.
    if (!session && scene && !loop_ending(context.loop_controller)) {
        if (scenario && scenario->scenario.campaign_track)
            frame_records.left_track = false;
        else
            start_backdrop(context.resource_manager);
    }
    client::app::backdrop_ghost_and_board(*this);
    if (session && session->backdrop && track_textures_ready()) finish_loading(context.scenes);
    if (scenario && scenario->scenario.campaign_track) {
        scenario_hooks::campaign_start_walk(*this, context);
    } else if (!frame_records.left_track && frame_records.settle_frames == 0) {
        scenario_hooks::room_menus_walk(*this, context);
    }
    scenario::room_walk(client::app::walker(*this), hooks.monotonic());
    scenario_hooks::scenario_step(*this, context.scenes);
    return true;
}

bool Game::handshaking(PluginContext& context) {
    if (!session) return false;
    session->connect_resend_in -= context.dt;
    if (session->connect_resend_in <= 0.0f) {
        session->connect_resend_in = CONNECT_RESEND_S;
        if (session->net) {
            if (!session->connect_sent)
                session->connect_sent =
                    std::get<game::wire::messages::ClientMessage::Connect>(connect_message().value);
            session->net->send(game::wire::messages::ClientMessage{*session->connect_sent});
        }
    }
    const std::optional<float> waited = seconds_since(session->created_at);
    if (waited && *waited > HANDSHAKE_LIMIT_S) {
        const std::string server = server_text();
        common::log::error(UPDATE_LOG, "no answer from {} after {} s", server, 12);
        leave(context.scenes);
        if (!end_scenario_on_connection_error(*this, "handshake timeout"))
            menus.menu_notice = fmt::format("{} did not answer", server);
    }
    return true;
}

void Game::loading(PluginContext& context) {
    scenario_hooks::poll_line(*this);
    if (session && frame_records.loading_frames >= 2 && track_textures_ready())
        finish_loading(context.scenes);
    if (!session || !session->net) return;
    const std::optional<float> silent = seconds_since(session->net->last_datagram_at);
    if (!silent || *silent <= SILENT_LOAD_LIMIT_S) return;
    common::log::error(UPDATE_LOG, "server went silent while loading");
    leave(context.scenes);
    end_scenario_on_connection_error(*this, "server silent during load");
}

bool Game::playing(PluginContext& context) {
    scenario_hooks::key_script(*this, context);
    client::app::watch_room(*this);
    if (inputs.play_keys(session, hud_records, menus.tab_view, room_link.room.own_id, settings))
        settings_changed();
    // The scripted walks act before the pads are read, as a player's own
    // hand would; one that left the track ends the step.
    scenario_hooks::room_menus_pause(*this);
    scenario::room_walk(client::app::walker(*this), hooks.monotonic());
    scenario_hooks::car_look_step(*this, context);
    if (state != GameState::Playing) return false;
    if (!client::app::play(*this, context)) return false;
    client::app::follow_game_cars(*this, context.scenes);
    client::input::report_round_trip(session, now);
    scenario_hooks::scenario_step(*this, context.scenes);
    if (!session || !session->net) return true;
    const std::optional<float> silent = seconds_since(session->net->last_datagram_at);
    if (!silent || *silent <= SILENT_PLAY_LIMIT_S) return true;
    common::log::error(UPDATE_LOG, "lost the server (10 s without a packet)");
    leave(context.scenes);
    if (!end_scenario_on_connection_error(*this, "server timed out"))
        menus.menu_notice = "Lost the connection to the room. Check your internet and try again.";
    return true;
}

void Game::start_backdrop(const kelvane_resource::ResourceManager& manager) {
    const std::vector<session::CampaignMap>& maps = session_records.campaign;
    std::size_t pick = menus.menu.selected_campaign();
    if (!session_records.backdrop.backdrop_drawn && !scenario) {
        session_records.backdrop.backdrop_drawn = true;
        if (const std::optional<std::size_t> drawn =
                session::draw_backdrop(session_records.backdrop.backdrop_rng, maps))
            pick = *drawn;
    }
    // The menu picks by the content's own order; a campaign list the game
    // was given that does not reach that far has no track there to show.
    if (pick >= maps.size()) return;
    const session::CampaignMap& m = maps[pick];
    // A track found missing once waits for its download, which opens it
    // when it lands; until then every menu step would ask the disk again.
    if (session_records.backdrop.backdrop_seen.contains(m.id)) {
        frame_records.left_track = false;
        return;
    }
    if (std::optional<session::Session> made = session::backdrop_session(m, manager, hooks.monotonic())) {
        session = std::move(*made);
        return;
    }
    session_records.backdrop.backdrop_seen.insert(m.id);
    if (!arrival.track_fetch) {
        common::log::info(session::LOG_BACKDROP,
                          "the menu's backdrop, campaign track {}, is not downloaded yet: downloading it",
                          m.id);
        start_track_fetch(m.id, session::backdrop_map_path(m));
        session_records.backdrop.backdrop_track = m.id;
    }
    frame_records.left_track = false;
}

}  // namespace client::app
