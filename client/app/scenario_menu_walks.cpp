#include "client/app/scenario_menu_walks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/content/campaign.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/content_links.hpp"
#include "client/session/finish_path.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"

namespace client::app::scenario_hooks {

using namespace ::client::scenario;

namespace menu_walks_detail {

constexpr std::string_view WALK_LOG = "velarkin_client::scenario";
using client::menu::MenuKey;
using client::menu::Screen;

// Race against's choices in the order its row steps through them.
constexpr std::array<std::string_view, 6> RACE_AGAINST = {"own",    "author", "gold",
                                                          "silver", "bronze", "record"};

std::size_t race_against_order(std::string_view choice) {
    const auto found = std::find(RACE_AGAINST.begin(), RACE_AGAINST.end(), choice);
    if (found == RACE_AGAINST.end()) common::panic(fmt::format("{} is no Race against choice", choice));
    return static_cast<std::size_t>(found - RACE_AGAINST.begin());
}

std::string keys_text(const std::vector<MenuKey>& keys) {
    std::string out = "[";
    for (std::size_t i = 0; i < keys.size(); ++i)
        out += fmt::format("{}{}", i ? ", " : "", client::menu::key_name(keys[i]));
    return out + "]";
}

void press(Game& game, kelvane_impl::engine::PluginContext& context, const std::vector<MenuKey>& keys) {
    for (const MenuKey key : keys) game.menu_key(key, context);
}

// A session whose track is loaded, behind the menu.
bool on_loaded_track(const Game& game) {
    return game.state == GameState::MainMenu && game.session && game.session->track &&
           !game.session->pending_model && !game.session->backdrop;
}

bool connected(const Game& game) {
    return game.session && game.session->net && !game.session->backdrop;
}

bool in_room(const Game& game) {
    return connected(game) && game.session->track && !game.session->pending_model;
}

bool walks_room_menus(const Game& game) {
    return game.scenario && game.scenario->scenario.asserts(AssertionKind::RoomMenus);
}

// Every DroveAfterTrackChange of the scenario holds on the facts so far.
bool drove_after_change(const ScenarioRunner& r) {
    if (r.facts.track_changes.empty()) return false;
    for (const Assertion& a : r.scenario.assertions)
        if (a.kind == AssertionKind::DroveAfterTrackChange &&
            !(r.facts.top_speed >= a.value && r.facts.acked_ticks >= a.count))
            return false;
    return true;
}

// The rows a finish on this room's campaign track would offer.
std::optional<std::vector<std::string>> room_finish_rows(const Game& game) {
    const client::session::Session& s = *game.session;
    if (!s.campaign_index) return std::nullopt;
    const auto& listed = game.session_records.campaign;
    if (*s.campaign_index >= listed.size())
        common::panic("the room's campaign track is in the campaign list");
    const std::optional<std::uint32_t> index =
        client::content::campaign::index_of_id(listed[*s.campaign_index].id);
    if (!index) return std::nullopt;
    const std::uint8_t kind =
        s.room_state ? s.room_state->first.mode : static_cast<std::uint8_t>(game.room_link.mode);
    auto menu = client::menu::finish_menu::FinishMenu::for_finish(
        *index, 0, 4, kind,
        client::session::finish_path::rated_in(game.menus.votes, listed[*s.campaign_index].id),
        static_cast<float>(game.now));
    if (!menu) return std::nullopt;
    return menu->look(false).row_texts();
}

}  // namespace menu_walks_detail

std::vector<std::string> menu_root_shown(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace menu_walks_detail;
    const std::vector<MenuKey> keys = game.menus.menu.keys_to_root_row("Settings", game.menu_env());
    for (const MenuKey key : keys) {
        if (key != MenuKey::Escape) break;
        game.menu_key(key, context);
    }
    return game.menus.menu.look(game.menu_env()).row_texts();
}

bool campaign_start_walk(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace menu_walks_detail;
    if (!game.scenario || !game.scenario->scenario.campaign_track || !game.menus.progress_known) return false;
    ScenarioRunner& r = *game.scenario;
    if (!r.facts.menu_reached) {
        r.facts.menu_reached = true;
        if (game.session) game.leave(context.scenes);
        const auto track = static_cast<std::uint32_t>(*r.scenario.campaign_track);
        press(game, context, game.menus.menu.keys_to_campaign(track, game.menu_env()));
        return true;
    }
    if (on_loaded_track(game) && !r.facts.race_against_picks.empty()) {
        race_against_walk(game, context);
        return true;
    }
    return false;
}

void race_against_walk(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace menu_walks_detail;
    if (!game.scenario || game.scenario->facts.race_against_picks.empty()) return;
    ScenarioRunner& r = *game.scenario;
    const client::menu::MenuEnv env = game.menu_env();
    std::vector<MenuKey> keys;
    if (r.race_against_stage == 0) {
        keys = game.menus.menu.keys_to_settings_group(Screen::Picture, env);
    } else if (r.race_against_stage == 1) {
        const std::vector<client::menu::SettingRow> rows =
            game.menus.menu.group_items(game.menus.menu.screen, env);
        std::optional<std::size_t> row;
        for (std::size_t i = 0; i < rows.size() && !row; ++i) {
            const auto* value = std::get_if<client::menu::item::Value>(&rows[i].item);
            if (value && value->pref.tag == client::settings::PrefTag::RaceAgainst) row = i;
        }
        if (!row)
            common::panic(fmt::format("the {} screen has no {} row",
                                      client::menu::screen_name(game.menus.menu.screen), "RaceAgainst"));
        for (std::size_t i = game.menus.menu.group_cursor; i < *row; ++i) keys.push_back(MenuKey::Down);
    } else {
        const std::size_t pick = race_against_order(r.facts.race_against_picks.front());
        const std::size_t now = race_against_order(game.settings.race_against);
        keys.push_back(pick == now ? MenuKey::Escape : pick > now ? MenuKey::Right : MenuKey::Left);
    }
    press(game, context, keys);
    r.race_against_stage += 1;
    if (game.state != GameState::Playing) return;
    common::log::info(WALK_LOG, "the pause menu walk set Race against to {} and went back to the race",
                      game.settings.race_against);
    r.facts.race_against_picks.erase(r.facts.race_against_picks.begin());
    r.facts.race_against_set.push_back(game.settings.race_against);
    r.race_against_stage = 0;
}

void room_menus_walk(Game& game, kelvane_impl::engine::PluginContext& context) {
    using namespace menu_walks_detail;
    if (!walks_room_menus(game) || !game.menus.progress_known) return;
    RoomMenuFacts& f = game.scenario->facts.room_menus;
    if (f.stage > 3) return;
    const bool loaded = on_loaded_track(game);
    const bool room = connected(game);
    std::vector<MenuKey> keys;
    switch (f.stage) {
        case 0:
        case 1:
            if (!loaded || !room) return;
            f.paused_in_room = menu_root_shown(game, context);
            keys = f.stage == 0 ? std::vector<MenuKey>{MenuKey::Escape}
                                : game.menus.menu.keys_to_root_row("Leave the room", game.menu_env());
            break;
        case 2:
            if (loaded || (room && !game.session->pending_model)) return;
            keys = game.menus.menu.keys_to_campaign(0, game.menu_env());
            break;
        default:
            if (!loaded || room) return;
            f.paused_alone = menu_root_shown(game, context);
            keys = game.menus.menu.keys_to_root_row("Time attack", game.menu_env());
            break;
    }
    common::log::info(WALK_LOG, "room menus walk, stage {}: {}", f.stage, keys_text(keys));
    f.stage += 1;
    press(game, context, keys);
}

void room_menus_pause(Game& game) {
    using namespace menu_walks_detail;
    if (!walks_room_menus(game) || !game.session || !game.session->run) return;
    ScenarioRunner& r = *game.scenario;
    RoomMenuFacts& f = r.facts.room_menus;
    const bool room = in_room(game);
    const game::race::RunState& run = *game.session->run;
    const bool going = run.phase == game::race::Phase::Racing;
    bool pause = false;
    switch (f.stage) {
        case 0:
            pause = room && going && run.racing_ticks >= 401;
            break;
        case 1:
            pause = room && going && drove_after_change(r);
            break;
        case 3:
            pause = going && !room && run.racing_ticks >= 201;
            break;
        default:
            break;
    }
    if (room && !f.finish_rows) f.finish_rows = room_finish_rows(game);
    if (f.stage == 4 && room && going) r.facts.walk_done = true;
    if (!pause) return;
    common::log::info(WALK_LOG, "room menus walk, stage {}: pausing the race {}", f.stage,
                      room ? "in the room" : "driven alone");
    game.inputs.input.held.insert(client::settings::Action::Menu);
    game.inputs.input.pressed.insert(client::settings::Action::Menu);
}

}  // namespace client::app::scenario_hooks
