#include "client/scenario/menu_walks.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/finish_path.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::scenario {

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

void press(const MenuWalk& walk, const std::vector<MenuKey>& keys) {
    for (const MenuKey key : keys) walk.press(key);
}

// A session whose track is loaded, behind the menu.
bool on_loaded_track(const MenuWalk& walk) {
    if (!walk.at_menu()) return false;
    const client::session::SessionView s = walk.session();
    return s.track && !s.identity->pending_model && !s.backdrop;
}

bool in_room(const client::session::SessionView& s) {
    return s.connected() && s.track && !s.identity->pending_model;
}

bool walks_room_menus(const ScenarioRunner* r) {
    return r && r->scenario.asserts(AssertionKind::RoomMenus);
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
std::optional<std::vector<std::string>> room_finish_rows(const client::session::SessionView& s,
                                                         const RoomFinish& finish) {
    const std::optional<std::size_t> campaign_index = s.identity->campaign_index;
    if (!campaign_index) return std::nullopt;
    const auto& listed = finish.campaign;
    if (*campaign_index >= listed.size()) common::panic("the room's campaign track is in the campaign list");
    const std::optional<std::uint32_t> index =
        client::content::campaign::index_of_id(listed[*campaign_index].id);
    if (!index) return std::nullopt;
    const std::uint8_t kind = s.room->room_state ? s.room->room_state->first.mode : finish.room_mode;
    auto menu = client::menu::finish_menu::FinishMenu::for_finish(
        *index, 0, 4, kind, client::session::finish_path::rated_in(finish.votes, listed[*campaign_index].id),
        static_cast<float>(finish.now));
    if (!menu) return std::nullopt;
    return menu->look(false).row_texts();
}

}  // namespace menu_walks_detail

std::vector<std::string> menu_root_shown(const MenuWalk& walk) {
    using namespace menu_walks_detail;
    const std::vector<MenuKey> keys = walk.menus.menu.keys_to_root_row("Settings", walk.env());
    for (const MenuKey key : keys) {
        if (key != MenuKey::Escape) break;
        walk.press(key);
    }
    return walk.menus.menu.look(walk.env()).row_texts();
}

bool campaign_start_walk(const MenuWalk& walk) {
    using namespace menu_walks_detail;
    if (!walk.runner || !walk.runner->scenario.campaign_track || !walk.menus.progress_known) return false;
    ScenarioRunner& r = *walk.runner;
    if (!r.facts.menu_reached) {
        r.facts.menu_reached = true;
        if (walk.session().exists()) walk.leave();
        const auto track = static_cast<std::uint32_t>(*r.scenario.campaign_track);
        press(walk, walk.menus.menu.keys_to_campaign(track, walk.env()));
        return true;
    }
    if (on_loaded_track(walk) && !r.facts.race_against_picks.empty()) {
        race_against_walk(walk);
        return true;
    }
    return false;
}

void race_against_walk(const MenuWalk& walk) {
    using namespace menu_walks_detail;
    if (!walk.runner || walk.runner->facts.race_against_picks.empty()) return;
    ScenarioRunner& r = *walk.runner;
    client::menu::Menu& menu = walk.menus.menu;
    const client::menu::MenuEnv env = walk.env();
    std::vector<MenuKey> keys;
    if (r.race_against_stage == 0) {
        keys = menu.keys_to_settings_group(Screen::Picture, env);
    } else if (r.race_against_stage == 1) {
        const std::vector<client::menu::SettingRow> rows = menu.group_items(menu.screen, env);
        std::optional<std::size_t> row;
        for (std::size_t i = 0; i < rows.size() && !row; ++i) {
            const auto* value = std::get_if<client::menu::item::Value>(&rows[i].item);
            if (value && value->pref.tag == client::settings::PrefTag::RaceAgainst) row = i;
        }
        if (!row)
            common::panic(fmt::format("the {} screen has no {} row", client::menu::screen_name(menu.screen),
                                      "RaceAgainst"));
        for (std::size_t i = menu.group_cursor; i < *row; ++i) keys.push_back(MenuKey::Down);
    } else {
        const std::size_t pick = race_against_order(r.facts.race_against_picks.front());
        const std::size_t now = race_against_order(walk.settings.race_against);
        keys.push_back(pick == now ? MenuKey::Escape : pick > now ? MenuKey::Right : MenuKey::Left);
    }
    press(walk, keys);
    r.race_against_stage += 1;
    r.race_against_pressed = true;
}

void race_against_answered(ScenarioRunner* runner, const client::settings::GameSettings& settings, bool playing) {
    using namespace menu_walks_detail;
    if (!runner || !std::exchange(runner->race_against_pressed, false) || !playing) return;
    ScenarioRunner& r = *runner;
    common::log::info(WALK_LOG, "the pause menu walk set Race against to {} and went back to the race",
                      settings.race_against);
    r.facts.race_against_picks.erase(r.facts.race_against_picks.begin());
    r.facts.race_against_set.push_back(settings.race_against);
    r.race_against_stage = 0;
}

void main_menu_walk(const MenuWalk& walk, bool settled) {
    if (walk.runner == nullptr) return;
    if (walk.runner->scenario.campaign_track)
        campaign_start_walk(walk);
    else if (settled)
        room_menus_walk(walk);
}

void room_menus_walk(const MenuWalk& walk) {
    using namespace menu_walks_detail;
    if (!walks_room_menus(walk.runner) || !walk.menus.progress_known) return;
    RoomMenuFacts& f = walk.runner->facts.room_menus;
    if (f.stage > 3) return;
    const bool loaded = on_loaded_track(walk);
    const client::session::SessionView s = walk.session();
    const bool room = s.connected();
    client::menu::Menu& menu = walk.menus.menu;
    std::vector<MenuKey> keys;
    switch (f.stage) {
        case 0:
        case 1:
            if (!loaded || !room) return;
            f.paused_in_room = menu_root_shown(walk);
            keys = f.stage == 0 ? std::vector<MenuKey>{MenuKey::Escape}
                                : menu.keys_to_root_row("Leave the room", walk.env());
            break;
        case 2:
            if (loaded || (room && !s.identity->pending_model)) return;
            keys = menu.keys_to_campaign(0, walk.env());
            break;
        default:
            if (!loaded || room) return;
            f.paused_alone = menu_root_shown(walk);
            keys = menu.keys_to_root_row("Time attack", walk.env());
            break;
    }
    common::log::info(WALK_LOG, "room menus walk, stage {}: {}", f.stage, keys_text(keys));
    f.stage += 1;
    press(walk, keys);
}

void room_menus_pause(ScenarioRunner& r, const client::session::SessionView& s,
                      client::input::InputState& input, const RoomFinish& finish) {
    using namespace menu_walks_detail;
    if (!walks_room_menus(&r) || !s.run) return;
    RoomMenuFacts& f = r.facts.room_menus;
    const bool room = in_room(s);
    const game::race::RunState& run = *s.run;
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
    if (room && !f.finish_rows) f.finish_rows = room_finish_rows(s, finish);
    if (f.stage == 4 && room && going) r.facts.walk_done = true;
    if (!pause) return;
    common::log::info(WALK_LOG, "room menus walk, stage {}: pausing the race {}", f.stage,
                      room ? "in the room" : "driven alone");
    input.held.insert(client::settings::Action::Menu);
    input.pressed.insert(client::settings::Action::Menu);
}

}  // namespace client::scenario
