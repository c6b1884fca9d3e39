// What laying the flag pictures costs a drawn frame: `Hud::place_flags_of`
// over all 27 lines, each holding two flags and a pair of thumbs, once on a
// quiet frame (everything already laid: nothing moves and nothing is sent)
// and once on the frame that lays every line's pictures anew (each line's
// text moved its pictures since the last frame), with the UI layout that
// such a frame runs once more before drawing.
// The goal is the quiet frame at most 0.05 times the laying one, both
// measured in the same run.

#include <benchmark/benchmark.h>

#include <string>

#include "client/hud/hud.hpp"
#include "common/shown_text.hpp"

namespace hud_flags_bench {

constexpr glm::vec2 SCREEN{1920, 1080};

// Every line's text; `shift` moves its pictures by one character.
void set_all(client::hud::Hud& hud, kelvane_ui::UserInterface& ui, bool shift) {
    const std::string lead = shift ? "x " : "";
    for (const client::hud::LineSpec& spec : client::hud::line_table())
        hud.set(ui, client::hud::LineName{spec.name},
                common::ShownText::cut(lead + "\U0001F1E9\U0001F1EA " + std::string(spec.name) +
                                       " \U0001F1F3\U0001F1FF 1:02.3 " + "\xEE\x80\x80\xEE\x80\x80"));
}

// A HUD paints its headlines ahead on threads of its own; they are waited
// for, so that they do not share the cores with what is measured.
client::hud::Hud quiet_hud(kelvane_ui::UserInterface& ui) {
    client::hud::Hud hud =
        client::hud::Hud::with_fonts(ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
                                     client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f);
    if (hud.painting_ahead.done.valid()) hud.painting_ahead.done.wait();
    return hud;
}

bool lay_all(client::hud::Hud& hud, kelvane_ui::UserInterface& ui) {
    bool changed = false;
    for (const client::hud::LineSpec& spec : client::hud::line_table())
        changed = hud.place_flags_of(ui, spec.name) || changed;
    return changed;
}

void BM_PlaceFlagsQuietFrame(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud = quiet_hud(ui);
    set_all(hud, ui, false);
    ui.update(SCREEN, 0.0f);
    if (lay_all(hud, ui)) ui.update(SCREEN, 0.0f);
    const std::uint64_t before = hud.messages_sent();
    std::int64_t changed = 0;
    for (auto _ : state) {
        const bool c = lay_all(hud, ui);
        changed += c;
        benchmark::DoNotOptimize(c);
    }
    state.counters["messages"] = static_cast<double>(hud.messages_sent() - before);
    state.counters["changed"] = static_cast<double>(changed);
}
BENCHMARK(BM_PlaceFlagsQuietFrame);

void BM_PlaceFlagsLayingFrame(benchmark::State& state) {
    kelvane_ui::UserInterface ui(SCREEN);
    client::hud::Hud hud = quiet_hud(ui);
    bool shift = false;
    set_all(hud, ui, shift);
    ui.update(SCREEN, 0.0f);
    lay_all(hud, ui);
    ui.update(SCREEN, 0.0f);
    std::int64_t unchanged = 0;
    for (auto _ : state) {
        // The step before: new texts, taken by the UI.
        state.PauseTiming();
        shift = !shift;
        set_all(hud, ui, shift);
        ui.update(SCREEN, 0.0f);
        state.ResumeTiming();
        const bool changed = lay_all(hud, ui);
        if (changed) ui.update(SCREEN, 0.0f);
        unchanged += !changed;
    }
    state.counters["unchanged"] = static_cast<double>(unchanged);
}
BENCHMARK(BM_PlaceFlagsLayingFrame);

}  // namespace hud_flags_bench
