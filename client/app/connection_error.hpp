#pragma once
// The end of a scripted run whose connection failed: the harness reads the
// line "[TEST] <scenario> CONNECTION ERROR: <cause>" and the exit status 3.

#include <optional>
#include <string_view>

namespace client::scenario {
struct ScenarioRunner;
}

namespace client::app {

struct GameHooks;

// In a scenario run, prints the line for `cause` and ends the process
// through `hooks`; gives whether it did (outside a scenario it does nothing
// and gives false).
bool end_scenario_on_connection_error(const std::optional<client::scenario::ScenarioRunner>& scenario,
                                      const GameHooks& hooks, std::string_view cause);

}  // namespace client::app
