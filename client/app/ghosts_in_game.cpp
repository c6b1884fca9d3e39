#include "client/app/ghosts_in_game.hpp"

#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"

namespace client::app {

client::session::GhostStart ghost_start(const Game& game) {
    return {game.tuning.car_params, game.settings.show_ghost};
}

// adapter: to session::drive_shipped_ghost
void drive_shipped_ghost(Game& game) {
    if (game.session)
        client::session::drive_shipped_ghost(*game.session, game.session_records, ghost_start(game),
                                             flow_options(game), game.now);
}

// adapter: to session::drive_record_ghost
void drive_record_ghost(Game& game) {
    if (game.session)
        client::session::drive_record_ghost(
            *game.session, game.session_records, ghost_start(game),
            {game.settings.player_name, game.account_records.account.token.has_value()}, game.now,
            flow_hooks(game));
}

}  // namespace client::app
