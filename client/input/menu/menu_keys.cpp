#include "client/input/menu/menu_keys.hpp"

#include <map>
#include <string>

#include "client/hud/hud.hpp"
#include "client/hud/race_texts.hpp"
#include "client/input/pads.hpp"
#include "game/race/clock.hpp"
#include "game/race/mode.hpp"

namespace client::input::menu {

namespace {

constexpr std::uint64_t DAY_S = 86'400;

// The flag the account learnt for every driver the menu names: the world
// records' holders and the selected track's top drivers.
std::map<std::string, std::string, std::less<>> shown_flags(const ::client::menu::MenuEnv& env,
                                                            const account::DriverFlags& learnt) {
    std::map<std::string, std::string, std::less<>> flags;
    const auto learn = [&](const std::string& name) {
        if (flags.contains(name)) return;
        if (std::string code = learnt.of(name); !code.empty()) flags.emplace(name, std::move(code));
    };
    for (const auto& [track, record] : env.records) learn(record.holder);
    for (const ::client::menu::BoardEntry& entry : env.board) learn(entry.name);
    return flags;
}

// Whether the room the player drives in races in teams, as its own state
// says: the server seats a driver where it can, which need not be the kind
// asked for.
bool teams_room(const client::session::RoomSide& room) {
    return room.room_state &&
           room.room_state->first.mode == static_cast<std::uint8_t>(game::race::modes::Mode::Teams);
}

// The last status `link` holds while it is fresh at `wall_ms`, with the day
// it belongs to by the server's clock; none when it is older, stamped later
// than now (the wall clock was set back since) or missing.
std::optional<::client::menu::Daily> fresh_daily(const net::RoomLink& link, std::uint64_t wall_ms) {
    const net::StampedStatus* last = net::last_status(link);
    if (last == nullptr || last->second > wall_ms || wall_ms - last->second > STATUS_FRESH_MS)
        return std::nullopt;
    return ::client::menu::Daily{last->first.now_ms / 1000 / DAY_S, &last->first};
}

}  // namespace

::client::menu::MenuEnv menu_env(const ::client::menu::MenuRecords& menus,
                                 const settings::GameSettings& settings, const InputRecords& inputs,
                                 const client::session::SessionView& session,
                                 const session::SessionRecords& session_records,
                                 const account::AccountRecords& account_records,
                                 const net::RoomLink& room_link, const EnvFacts& facts) {
    ::client::menu::MenuEnv env{.account = menus.account_status,
                                .progress = menus.progress,
                                .votes = menus.votes,
                                .settings = settings};
    env.progress_loaded = menus.progress_known;
    env.clock_secs = static_cast<std::int64_t>(game::race::clock::current().now_ms() / 1000);
    env.notice = menus.menu_notice;
    env.settings_note = menus.status_line;
    env.gamepad = inputs.window.input_device == settings::InputKind::gamepad;
    const bool on_track = session.exists() && !session.backdrop && session.track != nullptr;
    env.in_room = session.exists() && session.room->net && !session.backdrop;
    env.team_room = env.in_room && teams_room(*session.room);
    env.racing = facts.in_main_menu && on_track && session.run != nullptr;
    // Going back to a run not yet finished starts it over (`resume`).
    env.resume_restarts = env.racing && session.run->phase != game::race::Phase::Finished;
    // A watched replay is nobody's run on the track to rate.
    if (env.racing && !env.in_room && !session_records.watch_replay)
        env.rate_track = session.identity->catalogue_index(session_records.campaign);
    env.update =
        ::client::menu::update_row(::client::account::updater::shown(account_records.updater.status));
    env.own_flag = account_records.account.race_flag();
    env.board = account_records.board_replays;
    env.records = account_records.records;
    if (const auto& card = account_records.card)
        env.stats = ::client::menu::WorldStats{card->place, card->ranked_total, card->score, card->records};
    env.flags = shown_flags(env, account_records.account.flags);
    if (const auto& ranked = account_records.ranked) {
        env.ranked = ::client::menu::RankedStanding{
            common::ShownText::cut(ranked->rating.division, ::client::menu::RANKED_DIVISION_CHARS),
            ranked->rating.display};
        env.match_running = ranked->running.has_value();
    }
    env.daily = fresh_daily(room_link, facts.wall_ms);
    env.pretty_mode = facts.pretty_mode;
    env.camera_shake = facts.camera_shake;
    env.cards = facts.cards;
    // A page's list is as long as the menu card holds in the window (any
    // length before a window exists).
    const glm::vec2 screen = inputs.window.screen_size;
    if (screen.x > 0.0f && screen.y > 0.0f) {
        const hud::MenuRoom room = hud::menu_room(screen, hud::menu_scale(screen, settings.hud_scale));
        env.page_lines = room.whole_lines();
        env.page_columns = room.whole_columns();
        env.line_columns = room.whole_readable_columns();
    }
    // Only the wheel pages show the reading, and reading it parses every
    // wheel binding.
    const bool wheel_page = menus.menu.screen == ::client::menu::Screen::Wheel ||
                            menus.menu.screen == ::client::menu::Screen::WheelSetup;
    if (wheel_page && inputs.gamepads) {
        const std::vector<const ConnectedPad*> connected = inputs.gamepads->connected();
        const std::vector<const PadRead*> reads(connected.begin(), connected.end());
        if (const auto wheel = wheel_now(settings, reads))
            env.wheel = ::client::menu::WheelNow{wheel->steer, wheel->throttle, wheel->brake, wheel->clutch};
    }
    return env;
}

}  // namespace client::input::menu
