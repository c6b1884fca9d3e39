#include "client/app/ghosts_in_game.hpp"

#include <utility>

#include "client/app/game.hpp"
#include "client/scenario/campaign_checks.hpp"

namespace client::app {

client::session::GhostStart ghost_start(const Game& game) {
    return {game.tuning.car_params, game.settings.show_ghost};
}

void drive_own_best(Game& game) {
    if (!game.session) return;
    client::session::drive_own_best(*game.session, game.config.car, game.config.ghost.has_value());
}

void drive_shipped_ghost(Game& game) {
    if (!game.session) return;
    client::session::drive_shipped_ghost(*game.session, ghost_start(game), game.config.ghost, game.now,
                                         game.session_records.campaign);
}

void drive_record_ghost(Game& game) {
    if (!game.session || !game.session->track) return;
    std::optional<client::session::PendingGhost> pending =
        std::exchange(game.session_records.pending_ghost, std::nullopt);
    if (!pending) return;
    client::session::Session& s = *game.session;
    const std::optional<std::string> raced = client::session::drive_record_ghost(
        s, ghost_start(game), std::move(*pending),
        {game.settings.player_name, game.account_records.account.token.has_value()}, game.now);
    if (raced && game.scenario && s.board_track && !game.scenario->facts.record_ghost)
        game.scenario->facts.record_ghost.emplace(client::scenario::campaign_folder(*s.board_track), *raced);
}

}  // namespace client::app
