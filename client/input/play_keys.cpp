#include "client/input/play_keys.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/hud/run_lines.hpp"
#include "common/log.hpp"

namespace client::input {

using velarkin_client::Game;

namespace {

constexpr std::string_view PLAY_LOG = "velarkin_client";

void chat_shown(Game& game) {
    if (!game.session) {
        common::log::info(PLAY_LOG, "the chat is hidden until the next run");
        return;
    }
    session::Session& s = *game.session;
    const bool racing = s.run && s.run->phase == game::race::Phase::Racing;
    const bool now_shown = client::hud::chat_visible(true, s.chat_shown, game.settings.chat_shown,
                                                     s.status.has_value(), s.run.has_value(), racing);
    s.chat_shown = !now_shown;
    common::log::info(PLAY_LOG, "the chat is {} until the next run", now_shown ? "hidden" : "shown");
}

void mute(Game& game) {
    if (!game.session || !game.session->net || !game.hud_records.standings) return;
    const bool results = game.session->room_state &&
                         game.session->room_state->first.phase == game::wire::messages::RoomPhase::Results;
    if (!game.pad_keep.leaderboard_held && !results) return;
    const auto& rows = game.hud_records.standings->rows;
    const std::optional<std::size_t> pick = game.tab_view.pick;
    if (!pick || *pick >= rows.size()) return;
    const auto& row = rows[*pick];
    if (game.net_room.own_id && row.player == *game.net_room.own_id) return;
    common::log::info(PLAY_LOG, "{}", toggle_mute(game.settings.muted, row.name));
    game.settings_changed();
}

}  // namespace

std::string toggle_mute(std::vector<std::string>& muted, std::string_view name) {
    const auto found = std::find(muted.begin(), muted.end(), name);
    if (found != muted.end()) {
        muted.erase(found);
        return fmt::format("{} is no longer muted", name);
    }
    muted.emplace_back(name);
    return fmt::format("{} is muted", name);
}

void play_keys(Game& game) {
    using client::settings::Action;
    if (game.input.take(Action::ChatShown)) chat_shown(game);
    if (game.input.take(Action::Mute)) mute(game);
    if (game.input.take(Action::AssistsPanel))
        game.hud_records.assists_detailed = !game.hud_records.assists_detailed;
}

}  // namespace client::input
