#include "client/app/connection_error.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "client/app/game.hpp"

namespace client::app {

bool end_scenario_on_connection_error(const std::optional<client::scenario::ScenarioRunner>& scenario,
                                      const GameHooks& hooks, std::string_view cause) {
    if (!scenario) return false;
    std::fputs(fmt::format("[TEST] {} CONNECTION ERROR: {}\n", scenario->name, cause).c_str(), stdout);
    exit_process(hooks, 3);
    return true;
}

}  // namespace client::app
