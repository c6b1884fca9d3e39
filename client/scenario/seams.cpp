#include "client/scenario/seams.hpp"

namespace velarkin_client::scenario {

std::vector<std::string> list_scenarios() {
    return {};
}
std::optional<Scenario> get_scenario(std::string_view) {
    return std::nullopt;
}
void step(Game&) {}
void frame_tail(Game&) {}

}  // namespace velarkin_client::scenario
