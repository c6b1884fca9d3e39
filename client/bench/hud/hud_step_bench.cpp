// What an engine update step costs the HUD: 27 lines set and 24 entries laid
// out, once with nothing changed since the last step and once with every
// text changed, each followed by the UI's update that takes the messages.
// The goal is the unchanged step at most 0.1 times the changed one, both
// measured in the same run.

#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "client/hud/hud.hpp"

namespace hud_step_bench {

constexpr glm::vec2 SCREEN{1920, 1080};

// The two layout passes of a step: twenty entries, then four.
constexpr std::array<client::hud::Placement, 24> ENTRIES{{
    {"timer", -1, 24},
    {"checkpoints", -1, 76},
    {"split", -1, 108},
    {"effects", -1, 142},
    {"effects_detail", -1, 170},
    {"countdown", -1, -6},
    {"status", -640, -34},
    {"menu", 60, 60},
    {"chat", 24, -340},
    {"debug", 24, 24},
    {"notice", -1, 210},
    {"hint", -1, -170},
    {"assists", 24, 140},
    {"spectate", -1, -230},
    {"tab", -1, 60},
    {"tuning", -1, 210},
    {"award", -1, -3},
    {"award_line", -1, -2},
    {"finish", -1, -4},
    {"loading_map", -1, 70},
    {"map", -2, 24},
    {"circuit", -2, 56},
    {"medal_times", -2, 56},
    {"medals", -9, 56},
}};

void step(client::hud::Hud& hud, kelvane_ui::UserInterface& ui, int frame) {
    for (const client::hud::LineSpec& spec : client::hud::line_table())
        hud.set(ui, spec.name, std::string(spec.name) + " " + std::to_string(frame));
    hud.layout(ui, SCREEN, std::span(ENTRIES).first(20));
    hud.layout(ui, SCREEN, std::span(ENTRIES).last(4));
    ui.update(SCREEN, 0.0f);
}

void BM_HudStepUnchanged(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR), 1.0f);
    step(hud, ui, 0);
    step(hud, ui, 0);  // the widths the first layout read have settled
    for (auto _ : state) step(hud, ui, 0);
}
BENCHMARK(BM_HudStepUnchanged);

void BM_HudStepEveryTextChanged(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR), 1.0f);
    int frame = 0;
    step(hud, ui, frame++);
    for (auto _ : state) step(hud, ui, frame++);
}
BENCHMARK(BM_HudStepEveryTextChanged);

}  // namespace hud_step_bench
