// A layout pass over as many widgets as the race HUD builds (27 lines of
// nine texts, 2 × 816 spark images, 24 lamps, cards, plates and tiles):
// once with nothing changed, as on a quiet frame, and once after every one of
// the 243 texts got a new text, as when the whole HUD is rewritten. The
// quiet pass should cost at most a tenth of the rewritten one; both run in
// the same program so that their ratio is read off one run.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kelvane-ui/widget/user_interface.hpp"

namespace {

using namespace kelvane_ui;

const glm::vec2 screen{1920, 1080};

FontResource mono() {
    std::ifstream file(std::string(VELARKIN_SOURCE_DIR) + "/data/fonts/DejaVuSansMono-Bold.ttf",
                       std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    return make_font_resource(*Font::from_memory(std::move(bytes)));
}

struct Hud {
    UserInterface ui{screen};
    std::vector<WidgetHandle> texts;
};

Hud build_hud() {
    Hud hud;
    auto& ui = hud.ui;
    const auto font = mono();
    auto hidden = [](Widget w) {
        w.visible = false;
        return w;
    };
    ui.add(hidden(make_border(solid(0, 0, 0), solid(0, 0, 0, 0), Thickness{})));
    ui.add(hidden(make_border(solid(43, 47, 43, 190), solid(0, 0, 0, 0), Thickness{})));
    for (int i = 0; i < 9; ++i)
        ui.add(hidden(make_border(solid(238, 238, 238, 80), solid(0, 0, 0, 0), Thickness{}, 3)));
    for (int i = 0; i < 2; ++i)
        ui.add(hidden(make_border(solid(43, 47, 43, 218), solid(156, 242, 58), Thickness::uniform(3), 2)));
    for (int line = 0; line < 27; ++line) {
        for (int copy = 0; copy < 9; ++copy) {
            auto text = make_text(font, 22, "");
            text.desired_position = {40.0f + copy, 30.0f * line};
            hud.texts.push_back(ui.add(std::move(text)));
        }
        auto layer = make_canvas();
        layer.visible = false;
        ui.add(std::move(layer));
    }
    for (int i = 0; i < 2 * 816; ++i) ui.add(hidden(make_image()));
    for (int i = 0; i < 24; ++i)
        ui.add(hidden(make_border(solid(255, 255, 255), solid(0, 0, 0, 0), Thickness{}, 4.5f)));
    for (auto t : hud.texts) ui.send(t, msg::Text{"1:23.4567"});
    ui.update(screen, 0);
    return hud;
}

void BM_LayoutNothingChanged(benchmark::State& state) {
    auto hud = build_hud();
    for (auto _ : state) {
        hud.ui.update(screen, 1.0f / 60);
        benchmark::ClobberMemory();
    }
    state.counters["widgets"] = static_cast<double>(hud.texts.size() + 1632 + 24 + 11 + 27);
}
BENCHMARK(BM_LayoutNothingChanged);

void BM_LayoutEveryTextChanged(benchmark::State& state) {
    auto hud = build_hud();
    // Two race times in turn, so that every pass lays out every text anew;
    // their glyphs are on the pages after the first pass.
    const char* times[] = {"1:23.4568", "1:23.4569"};
    int turn = 0;
    for (auto _ : state) {
        for (auto t : hud.texts) hud.ui.send(t, msg::Text{times[turn]});
        turn ^= 1;
        hud.ui.update(screen, 1.0f / 60);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutEveryTextChanged);

}  // namespace
