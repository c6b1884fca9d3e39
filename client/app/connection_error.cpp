#include "client/app/connection_error.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "common/log.hpp"

namespace client::app {

bool end_scenario_on_connection_error(const std::optional<client::scenario::ScenarioRunner>& scenario,
                                      const GameHooks& hooks, std::string_view cause) {
    if (!scenario) return false;
    // The server's reason stays on the verdict's one line.
    const std::string line = common::log::one_line("[TEST] {} CONNECTION ERROR: {}", scenario->name, cause);
    std::fputs((line + "\n").c_str(), stdout);
    exit_process(hooks, 3);
    return true;
}

}  // namespace client::app
