#include "client/app/seams.hpp"

namespace velarkin_client::app {

void step_down_graphics(Game&) {}
void display_upkeep(Game&, float) {}
void perf_lines(Game&, float) {}
void exit_after(Game&) {}
void save_settings_when_due(Game&) {}

float horizon_view() {
    return 4000.0f;
}

}  // namespace velarkin_client::app
