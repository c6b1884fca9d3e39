#include "client/account/seams.hpp"

namespace velarkin_client::account {

std::optional<std::string> load_token(const std::filesystem::path&) {
    return std::nullopt;
}
void pump(Game&) {}
void backdrop_ghost_and_board(Game&) {}
void pump_updater(Game&) {}

}  // namespace velarkin_client::account
