#include "client/app/connection_error.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/app/game.hpp"

namespace client::app {

bool end_scenario_on_connection_error(Game& game, std::string_view cause) {
    if (!game.scenario) return false;
    std::fputs(fmt::format("[TEST] {} CONNECTION ERROR: {}\n", game.scenario->name, cause).c_str(), stdout);
    game.exit_process(3);
    return true;
}

}  // namespace client::app
