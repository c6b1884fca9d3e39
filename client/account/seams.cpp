#include "client/account/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client::account {

void pump(Game& game) {
    // The events wait for the game's account handling; the account's own
    // state (sign-in, token file, run queue) moves on regardless.
    (void)game.account.pump(game.now);
}
void backdrop_ghost_and_board(Game&) {}
void pump_updater(Game&) {}

}  // namespace velarkin_client::account
