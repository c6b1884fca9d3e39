#include "client/session/track_records.hpp"

#include "client/app/game.hpp"
#include "client/content/records.hpp"
#include "client/settings/config_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "game/wire/version.hpp"

namespace client::session {

bool offer_finished_run(velarkin_client::Game& game) {
    if (!game.session || !game.session->track || !game.session->run) return false;
    Session& s = *game.session;
    if (s.backdrop || !s.run->finish_time) return false;
    const game::race::Replay replay = game::race::Replay::of_run(
        *s.run, *s.track, game.config.car, game.settings.player_name, game::wire::build_id(), s.run_inputs);
    const bool kept = records::offer_personal_best(settings::config_dir(), replay);
    if (!s.personal_best || *s.run->finish_time < *s.personal_best) s.personal_best = s.run->finish_time;
    return kept;
}

}  // namespace client::session
