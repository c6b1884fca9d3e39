// The main menu's side of the game: the snapshot of game state the menu
// reads, its keys, and carrying out what it answers. The menu itself never
// changes the game.
#include <chrono>
#include <variant>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/start/gpu_pick.hpp"
#include "client/hud/race_texts.hpp"
#include "client/input/menu/actions.hpp"
#include "client/input/menu/car_look_actions.hpp"
#include "client/input/menu/menu_sounds.hpp"
#include "client/input/menu/rebind.hpp"
#include "client/input/pads.hpp"
#include "client/net/votes.hpp"
#include "client/session/ghost.hpp"
#include "client/settings/graphics_tier.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"

namespace client::app {

namespace menu_actions_detail {

constexpr std::string_view MENU_LOG = "velarkin_client::menu";

namespace look = ::client::input::menu;
namespace act = ::client::menu::act;

std::uint64_t wall_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (seconds < 0) common::panic("the clock is after 1970");
    return static_cast<std::uint64_t>(seconds);
}

const client::session::CampaignMap& campaign_track(const std::vector<client::session::CampaignMap>& maps,
                                                   std::size_t index) {
    if (index >= maps.size())
        common::panic(fmt::format("the menu offers campaign track {} of {}", index, maps.size()));
    return maps[index];
}

look::HeldOverrides overrides(Game& game) {
    return {game.config.pretty_mode, game.config.camera_shake, game.config.idle_camera, game.config.camera};
}

// A track raced alone, against the board run in `place` or the recording
// of `medal` when one is given. A run the player is in is not dropped for
// another press.
void play_campaign(Game& game, Game::PluginContext& context, std::size_t track,
                   std::optional<std::uint64_t> place, std::uint8_t medal) {
    game.menus.menu_notice.clear();
    game.session_records.watch_replay.reset();
    game.session_records.watch_label.reset();
    if (game.session && !game.session->backdrop && game.state != GameState::MainMenu) return;
    game.session_records.solo.solo_ghost_place = place;
    game.session_records.solo.solo_ghost_medal = medal;
    // A watch asked for while the track was downloading is not played instead.
    game.session_records.solo.watch_medal = client::session::NO_MEDAL;
    game.leave(context.scenes);
    game.start_solo(context, track);
}

void step_pref(Game& game, const act::StepPref& a, Game::PluginContext& context) {
    look::settle_override(game.settings, overrides(game), a.pref);
    const bool wrap = a.by_enter || game.inputs.window.keyboard_menu;
    // The card row steps through this machine's cards.
    if (!client::settings::prefs::step_pref(game.settings, a.pref, a.delta, wrap,
                                            client::app::gpu_pick::card_choices()))
        return;
    // A picture setting the player chose by hand ends the measuring of what
    // this computer can draw.
    if (!game.settings.graphics_auto) game.frame_records.frame_driver.graphics_check = {};
    game.apply_pref(a.pref, context);
    if (look::car_look_pref(a.pref)) game.repaint_local_car();
    game.settings_changed();
}

void reset_all(Game& game, Game::PluginContext& context) {
    client::settings::reset_all(game.settings);
    look::drop_overrides(overrides(game));
    for (const client::settings::Pref pref : client::settings::Pref::all()) game.apply_pref(pref, context);
    game.repaint_local_car();
    game.settings_changed();
    game.menus.menu_notice = look::RESET_ALL_NOTICE;
}

void randomize_car(Game& game, Game::PluginContext& context) {
    look::LookRandom draws(look::random_look_seed(game.now, wall_seconds()));
    look::randomize_look(game.settings, draws);
    for (const client::settings::Pref pref : look::car_look_prefs()) game.apply_pref(pref, context);
    game.apply_pref(client::settings::PrefTag::Flag, context);
    game.repaint_local_car();
    game.settings_changed();
    game.menus.menu_notice = look::RANDOM_LOOK_NOTICE;
}

void watch_place(Game& game, const act::WatchPlace& a) {
    game.menus.menu_notice.clear();
    const client::session::CampaignMap& m = campaign_track(game.session_records.campaign, a.track);
    common::log::info(MENU_LOG, "watching the replay in place {} of track {}", a.place, m.id);
    game.account_records.pending_watch = a.track;
    if (!game.account_records.account.signed_in()) return;
    // A later pick replaces the download under way, which is dropped.
    game.account_records.account.watched_ghost.emplace(
        m.id,
        client::https::send("GET", game.account_records.account.url(look::board_run_path(m.id, a.place)),
                            game.account_records.account.token, "", {}, client::account::CALL_TIMEOUT_SECS));
}

void watch_medal(Game& game, const act::WatchMedal& a, Game::PluginContext& context) {
    game.menus.menu_notice.clear();
    const client::session::CampaignMap& m = campaign_track(game.session_records.campaign, a.track);
    common::log::info(MENU_LOG, "watching the {} run of track {}", look::medal_word(a.medal), m.id);
    game.session_records.watch_replay.reset();
    game.session_records.watch_label.reset();
    game.leave(context.scenes);
    // Nothing a race asked for earlier drives beside the watched run.
    game.session_records.solo.solo_ghost_place.reset();
    game.session_records.solo.solo_ghost_medal = client::session::NO_MEDAL;
    game.session_records.solo.watch_medal = a.medal;
    game.start_solo(context, a.track);
}

void copy_sign_in_link(Game& game, Game::PluginContext& context) {
    const auto* linking = std::get_if<client::account::status::Linking>(&game.account_records.account.status);
    if (linking == nullptr || linking->page.empty()) return;
    kelvane_ui::ClipboardOutcome outcome = kelvane_ui::clipboard_outcome::NoClipboard{};
    const auto handles = context.user_interfaces.handles();
    if (!handles.empty())
        if (auto* first = context.user_interfaces.at(handles.front()))
            outcome = first->ui.copy_to_clipboard(linking->page);
    if (const auto* failed = std::get_if<kelvane_ui::clipboard_outcome::Failed>(&outcome))
        common::log::warn(MENU_LOG, "could not copy the sign-in link: {}", failed->error);
    game.menus.menu_notice = look::copy_link_notice(outcome);
}

void sign_out(Game& game, Game::PluginContext& context) {
    if (game.session && !game.session->backdrop) game.leave(context.scenes);
    game.account_records.account.sign_out();
    game.account_records.card.reset();
    game.menus.progress = {};
    game.menus.progress_known = false;
}

// The actions in the order the menu numbers them, a family each: every
// family carries out the actions it holds and gives whether `A` is one.

// Back to the run, and racing or watching a campaign track.
template <class A>
bool race_action(Game& game, const A& a, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::Resume>) {
        game.menus.menu_notice.clear();
        // Back to the run the menu paused; without one there is
        // nothing to go back to.
        if (game.session && game.session->run) game.resume();
    } else if constexpr (std::is_same_v<A, act::ClearNotice>) {
        game.menus.menu_notice.clear();
    } else if constexpr (std::is_same_v<A, act::Drive>) {
        play_campaign(game, context, a.track, std::nullopt, client::session::NO_MEDAL);
    } else if constexpr (std::is_same_v<A, act::WatchPlace>) {
        watch_place(game, a);
    } else if constexpr (std::is_same_v<A, act::RacePlace>) {
        common::log::info(MENU_LOG, "racing the run in place {} of track {}", a.place,
                          campaign_track(game.session_records.campaign, a.track).id);
        play_campaign(game, context, a.track, a.place, client::session::NO_MEDAL);
    } else if constexpr (std::is_same_v<A, act::RaceMedal>) {
        common::log::info(MENU_LOG, "racing the {} ghost of track {}", look::medal_word(a.medal),
                          campaign_track(game.session_records.campaign, a.track).id);
        play_campaign(game, context, a.track, std::nullopt, a.medal);
    } else if constexpr (std::is_same_v<A, act::WatchMedal>) {
        watch_medal(game, a, context);
    } else {
        return false;
    }
    return true;
}

// A vote on a campaign track, or on its tier.
template <class A>
bool vote_action(Game& game, const A& a) {
    if constexpr (std::is_same_v<A, act::Vote>) {
        client::net::cast_vote(game.menus.votes, game.account_records.account, a.track, a.vote);
    } else if constexpr (std::is_same_v<A, act::TierVote>) {
        client::net::cast_tier_vote(game.menus.votes, game.account_records.account, a.track,
                                    a.tier ? std::optional<std::size_t>(*a.tier) : std::nullopt);
    } else {
        return false;
    }
    return true;
}

// Joining an online room, switching team in it and leaving it.
template <class A>
bool room_action(Game& game, const A& a, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::JoinRoom>) {
        game.leave(context.scenes);
        game.menus.menu.screen = ::client::menu::Screen::Root;
        game.room_link.mode = look::room_mode(a.kind);
        game.start_connect();
    } else if constexpr (std::is_same_v<A, act::ChangeTeam>) {
        if (game.session && game.session->net)
            game.session->net->send_reliable(
                game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::SwitchTeam{}});
        game.menus.menu_notice.clear();
        game.resume();
    } else if constexpr (std::is_same_v<A, act::LeaveRoom>) {
        game.leave(context.scenes);
        game.menus.menu.screen = ::client::menu::Screen::Root;
    } else {
        return false;
    }
    return true;
}

// A preference stepped, a colour or a number set, a decal edited.
template <class A>
bool setting_action(Game& game, const A& a, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::StepPref>) {
        step_pref(game, a, context);
    } else if constexpr (std::is_same_v<A, act::SetColour>) {
        game.settings.set_colour(a.pref, a.colour);
        game.apply_pref(a.pref, context);
        game.repaint_local_car();
        game.settings_changed();
    } else if constexpr (std::is_same_v<A, act::SetNumber>) {
        // A row that takes no number stores nothing, yet is applied
        // and saved like any other.
        (void)look::store_typed_number(game.settings, a.pref, a.value);
        game.apply_pref(a.pref, context);
        game.repaint_local_car();
        game.settings_changed();
    } else if constexpr (std::is_same_v<A, act::EditDecal>) {
        if (!look::edit_decals(game.settings.decals, a.edit)) return true;
        game.repaint_local_car();
        game.settings_changed();
    } else {
        return false;
    }
    return true;
}

// A key or a control bound or cleared, or every binding reset.
template <class A>
bool binding_action(Game& game, const ::client::menu::MenuAction& action) {
    if constexpr (std::is_same_v<A, act::BindKey> || std::is_same_v<A, act::ClearBinding> ||
                  std::is_same_v<A, act::BindPad> || std::is_same_v<A, act::ResetBinds>) {
        const auto rebound = client::input::menu::rebind::carry_out(game.settings, action);
        if (rebound && rebound->changed) game.settings_changed();
        if (rebound && rebound->notice) game.menus.menu_notice = *rebound->notice;
        return true;
    } else {
        return false;
    }
}

// The car's look drawn at random (asked first), and every setting reset.
template <class A>
bool reset_action(Game& game, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::AskRandomizeCar>) {
        game.menus.menu_notice = look::ASK_RANDOMIZE_NOTICE;
    } else if constexpr (std::is_same_v<A, act::RandomizeCar>) {
        randomize_car(game, context);
    } else if constexpr (std::is_same_v<A, act::ResetAll>) {
        reset_all(game, context);
    } else {
        return false;
    }
    return true;
}

// Signing in with a link, following it, and signing out.
template <class A>
bool sign_in_action(Game& game, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::SignIn>) {
        game.menus.menu_notice.clear();
        game.account_records.account.start_link();  // a link already asked for is not asked for again
        game.menus.account_status = look::menu_account(game.account_records.account.status);
    } else if constexpr (std::is_same_v<A, act::CancelSignIn>) {
        game.account_records.account.link.reset();
        game.account_records.account.status = client::account::status::SignedOut{};
        game.menus.account_status = look::menu_account(game.account_records.account.status);
    } else if constexpr (std::is_same_v<A, act::CopySignInLink>) {
        copy_sign_in_link(game, context);
    } else if constexpr (std::is_same_v<A, act::OpenSignInPage>) {
        const auto* linking =
            std::get_if<client::account::status::Linking>(&game.account_records.account.status);
        if (linking != nullptr && !linking->page.empty()) client::account::open_browser(linking->page);
    } else if constexpr (std::is_same_v<A, act::TryAgain>) {
        game.menus.menu_notice.clear();
        game.account_records.account.check();
        game.menus.account_status = look::menu_account(game.account_records.account.status);
    } else if constexpr (std::is_same_v<A, act::SignOut>) {
        sign_out(game, context);
        game.menus.account_status = look::menu_account(game.account_records.account.status);
    } else {
        return false;
    }
    return true;
}

// The update row taken, and the way out of the game.
template <class A>
bool closing_action(Game& game, Game::PluginContext& context) {
    if constexpr (std::is_same_v<A, act::TakeUpdateRow>) {
        game.menus.menu_notice.clear();
        game.account_records.updater.take_row();
    } else if constexpr (std::is_same_v<A, act::Quit>) {
        // The same way out as closing the window: the settings are
        // written now, the track is left, and the engine's loop ends.
        game.flush_settings();
        if (auto saved = game.settings.save(); !saved)
            common::log::warn(MENU_LOG, "{}", saved.error().message);
        game.leave(context.scenes);
        context.loop_controller.exit();
    } else {
        return false;
    }
    return true;
}

}  // namespace menu_actions_detail

::client::menu::MenuEnv Game::menu_env() const {
    ::client::menu::MenuEnv env{.account = menus.account_status,
                                .progress = menus.progress,
                                .votes = menus.votes,
                                .settings = settings};
    env.progress_loaded = menus.progress_known;
    env.clock_secs = static_cast<std::int64_t>(game::race::clock::current().now_ms() / 1000);
    env.notice = menus.menu_notice;
    env.settings_note = menus.status_line;
    env.gamepad = inputs.window.input_device == client::settings::InputKind::gamepad;
    const bool on_track = session && !session->backdrop && session->track != nullptr;
    env.in_room = session && session->net && !session->backdrop;
    env.racing = state == GameState::MainMenu && on_track && session->run.has_value();
    // Going back to a run not yet finished starts it over (`resume`).
    env.resume_restarts = env.racing && session->run->phase != game::race::Phase::Finished;
    // A watched replay is nobody's run on the track to rate.
    if (env.racing && !env.in_room && session->campaign_index && !session_records.watch_replay)
        env.rate_track = static_cast<std::uint32_t>(*session->campaign_index);
    env.update =
        ::client::menu::update_row(::client::account::updater::shown(account_records.updater.status));
    env.own_flag = account_records.account.race_flag();
    env.board = account_records.board_replays;
    env.records = account_records.records;
    if (const auto& card = account_records.card)
        env.stats = ::client::menu::WorldStats{card->place, card->ranked_total, card->score, card->records};
    if (const auto& ranked = account_records.ranked)
        env.ranked = ::client::menu::RankedStanding{ranked->rating.division, ranked->rating.display};
    env.pretty_mode = config.pretty_mode.value_or(settings.pretty_mode);
    env.camera_shake = config.camera_shake.value_or(settings.camera_shake);
    env.cards = &client::app::gpu_pick::card_choices();
    // A page's list is as long as the menu card holds in the window (any
    // length before a window exists).
    if (inputs.window.screen_size.x > 0.0f && inputs.window.screen_size.y > 0.0f) {
        const client::hud::MenuRoom room = client::hud::menu_room(
            inputs.window.screen_size, client::hud::hud_scale(inputs.window.screen_size, settings.hud_scale));
        env.page_lines = room.whole_lines();
        env.page_columns = room.whole_columns();
    }
    // Only the wheel pages show the reading, and reading it parses every
    // wheel binding.
    const bool wheel_page = menus.menu.screen == ::client::menu::Screen::Wheel ||
                            menus.menu.screen == ::client::menu::Screen::WheelSetup;
    if (wheel_page && inputs.gamepads) {
        const std::vector<const client::input::ConnectedPad*> connected = inputs.gamepads->connected();
        const std::vector<const client::input::PadRead*> reads(connected.begin(), connected.end());
        if (const auto wheel = client::input::wheel_now(settings, reads))
            env.wheel = ::client::menu::WheelNow{wheel->steer, wheel->throttle, wheel->brake, wheel->clutch};
    }
    return env;
}

void Game::menu_key(::client::menu::MenuKey key, PluginContext& context) {
    if (menu_ignores_keys()) return;
    const ::client::menu::MenuEnv env = menu_env();
    const std::string before = menus.menu.look(env).text;
    const ::client::menu::MenuAction action = menus.menu.on_key(key, env);
    const bool answered = !std::holds_alternative<::client::menu::act::Nothing>(action);
    const bool changed = !answered && menus.menu.look(env).text != before;
    if (const auto sound = client::input::menu::main_menu_sound(key, answered, changed)) menu_sound(*sound);
    menu_action(action, context);
}

void Game::menu_action(const ::client::menu::MenuAction& action, PluginContext& context) {
    namespace d = menu_actions_detail;
    std::visit(
        [&]<class A>(const A& a) {
            if constexpr (std::is_same_v<A, ::client::menu::act::Nothing>) return;
            if (d::race_action(*this, a, context) || d::vote_action(*this, a) ||
                d::room_action(*this, a, context) || d::setting_action(*this, a, context) ||
                d::binding_action<A>(*this, action) || d::reset_action<A>(*this, context) ||
                d::sign_in_action<A>(*this, context) || d::closing_action<A>(*this, context))
                return;
            // Rebinding keys and controls.
            common::log::debug(d::MENU_LOG, "menu action {}: not yet", ::client::menu::action_name(action));
        },
        action);
}

}  // namespace client::app
