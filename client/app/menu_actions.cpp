// The main menu's side of the game: the snapshot of game state the menu
// reads, its keys, and carrying out what it answers. The menu itself never
// changes the game.
#include <variant>

#include "client/app/game.hpp"
#include "client/input/pads.hpp"
#include "common/log.hpp"
#include "game/race/clock.hpp"

namespace velarkin_client {

namespace menu_actions_detail {

constexpr std::string_view MENU_LOG = "velarkin_client::menu";

}  // namespace menu_actions_detail

::client::menu::MenuEnv Game::menu_env() const {
    ::client::menu::MenuEnv env{
        .account = account_status, .progress = progress, .votes = votes, .settings = settings};
    env.progress_loaded = progress_known;
    env.clock_secs = static_cast<std::int64_t>(game::race::clock::current().now_ms() / 1000);
    env.notice = menu_notice;
    env.settings_note = status_line;
    env.gamepad = input_device == client::settings::InputKind::gamepad;
    const bool on_track = session && !session->backdrop && session->track != nullptr;
    env.in_room = session && session->net && !session->backdrop;
    env.racing = state == GameState::MainMenu && on_track && session->run.has_value();
    if (env.racing && !env.in_room && session->campaign_index)
        env.rate_track = static_cast<std::uint32_t>(*session->campaign_index);
    env.update = ::client::menu::update_row(::client::account::updater::shown(updater.status));
    env.own_flag = account.race_flag();
    env.board = account_records.board_replays;
    env.records = account_records.records;
    if (const auto& card = account_records.card)
        env.stats = ::client::menu::WorldStats{card->place, card->ranked_total, card->score, card->records};
    if (const auto& ranked = account_records.ranked)
        env.ranked = ::client::menu::RankedStanding{ranked->rating.division, ranked->rating.display};
    env.pretty_mode = config.pretty_mode.value_or(settings.pretty_mode);
    env.camera_shake = config.camera_shake.value_or(settings.camera_shake);
    // Only the wheel pages show the reading, and reading it parses every
    // wheel binding.
    const bool wheel_page =
        menu.screen == ::client::menu::Screen::Wheel || menu.screen == ::client::menu::Screen::WheelSetup;
    if (wheel_page && gamepads) {
        const std::vector<const client::input::ConnectedPad*> connected = gamepads->connected();
        const std::vector<const client::input::PadRead*> reads(connected.begin(), connected.end());
        if (const auto wheel = client::input::wheel_now(settings, reads))
            env.wheel = ::client::menu::WheelNow{wheel->steer, wheel->throttle, wheel->brake, wheel->clutch};
    }
    return env;
}

void Game::menu_key(::client::menu::MenuKey key, PluginContext& context) {
    const ::client::menu::MenuEnv env = menu_env();
    const ::client::menu::MenuAction action = menu.on_key(key, env);
    menu_action(action, context);
}

void Game::menu_action(const ::client::menu::MenuAction& action, PluginContext& context) {
    namespace act = ::client::menu::act;
    using menu_actions_detail::MENU_LOG;
    std::visit(
        [&]<class A>(const A& a) {
            if constexpr (std::is_same_v<A, act::Nothing>) {
            } else if constexpr (std::is_same_v<A, act::Resume>) {
                menu_notice.clear();
                // Back to the run the menu paused; without one there is
                // nothing to go back to.
                if (session && session->run) resume();
            } else if constexpr (std::is_same_v<A, act::ClearNotice>) {
                menu_notice.clear();
            } else if constexpr (std::is_same_v<A, act::Drive>) {
                menu_notice.clear();
                watch_replay.reset();
                // A track the player is already driving is not dropped for
                // another press.
                if (session && !session->backdrop && state != GameState::MainMenu) return;
                leave(context.scenes);
                start_solo(context, a.track);
            } else if constexpr (std::is_same_v<A, act::LeaveRoom>) {
                leave(context.scenes);
                menu.screen = ::client::menu::Screen::Root;
            } else if constexpr (std::is_same_v<A, act::TakeUpdateRow>) {
                updater.take_row();
            } else if constexpr (std::is_same_v<A, act::Quit>) {
                // The same way out as closing the window: the settings are
                // written now, the track is left, and the engine's loop ends.
                flush_settings();
                if (auto saved = settings.save(); !saved)
                    common::log::warn(MENU_LOG, "{}", saved.error().message);
                leave(context.scenes);
                context.loop_controller.exit();
            } else {
                common::log::debug(MENU_LOG, "menu action {}: not yet", ::client::menu::action_name(action));
            }
        },
        action);
}

}  // namespace velarkin_client
