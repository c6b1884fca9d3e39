#pragma once
// The end of a scripted run whose connection failed: the harness reads the
// line "[TEST] <scenario> CONNECTION ERROR: <cause>" and the exit status 3.

#include <string_view>

#include "client/app/game_fwd.hpp"

namespace client::app {

// In a scenario run, prints the line for `cause` and ends the process; gives
// whether it did (outside a scenario it does nothing and gives false).
bool end_scenario_on_connection_error(Game& game, std::string_view cause);

}  // namespace client::app
