#include "client/app/settings_sharing.hpp"

#include "client/app/game.hpp"

namespace client::app {

void account_save_settings(Game& game, std::string document, std::uint64_t seconds) {
    game.account_records.account.save_settings(document, static_cast<std::int64_t>(seconds));
}

void save_tuning(Game& game) {
    // Only a change still waiting is written: an untouched file is left as
    // it was read.
    game.tuning.overrides.flush(game.tuning.car_params, game.sound.sound_tune, game.config.car);
}

}  // namespace client::app
