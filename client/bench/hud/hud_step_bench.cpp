// What an engine update step costs the HUD: every line set and all of them
// placed as the game places them (`place_lines`), once with nothing changed
// since the last step and once with every text changed, each followed by
// the UI's update that takes the messages.
// The goal is the unchanged step at most 0.1 times the changed one, both
// measured in the same run.

#include <benchmark/benchmark.h>

#include <string>

#include "client/hud/hud.hpp"
#include "client/hud/update.hpp"
#include "common/shown_text.hpp"

namespace hud_step_bench {

constexpr glm::vec2 SCREEN{1920, 1080};

void step(client::hud::Hud& hud, kelvane_ui::UserInterface& ui, int frame) {
    for (const client::hud::LineSpec& spec : client::hud::line_table())
        hud.set(ui, client::hud::LineName{spec.name}, common::ShownText::cut(std::string(spec.name) + " " + std::to_string(frame)));
    client::hud::place_lines(hud, ui, SCREEN, client::hud::LogoMode::None);
    ui.update(SCREEN, 0.0f);
}

void BM_HudStepUnchanged(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
                                     client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f);
    step(hud, ui, 0);
    step(hud, ui, 0);  // the widths the first layout read have settled
    const std::uint64_t before = hud.messages_sent();
    for (auto _ : state) step(hud, ui, 0);
    state.counters["messages"] = static_cast<double>(hud.messages_sent() - before);
}
BENCHMARK(BM_HudStepUnchanged);

void BM_HudStepEveryTextChanged(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
                                     client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f);
    int frame = 0;
    step(hud, ui, frame++);
    for (auto _ : state) step(hud, ui, frame++);
}
BENCHMARK(BM_HudStepEveryTextChanged);

}  // namespace hud_step_bench
