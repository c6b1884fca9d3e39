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

// Layout and paint of a tree of 2,000 widgets as menus and scoreboards
// build it: 40 bordered panels, each a grid of 16 rows holding a border
// with a text and a small image, moved a pixel each pass so that every
// widget is arranged and painted anew. The 16 rows are taller than their
// panel: the rows its clip cuts away entirely paint nothing, so the cost of
// clipping shows against a build that drew every widget unclipped.
void BM_LayoutAndPaintPanels(benchmark::State& state) {
    UserInterface ui{screen};
    const auto font = mono();
    std::vector<WidgetHandle> panels;
    std::size_t widgets = 0;
    for (int p = 0; p < 40; ++p) {
        auto panel = make_border(solid(20, 24, 20, 220), solid(200, 200, 200), Thickness::uniform(2), 4);
        panel.desired_position = {float(p % 8) * 230.0f, float(p / 8) * 210.0f};
        panel.width = 220.0f;
        panel.height = 200.0f;
        const auto panel_handle = ui.add(std::move(panel));
        panels.push_back(panel_handle);
        const auto grid =
            ui.add(make_grid(std::vector<GridLength>(16, GridLength::fixed(18.0f)), {GridLength::stretch()}),
                   panel_handle);
        widgets += 2;
        for (std::uint32_t r = 0; r < 16; ++r) {
            auto row = make_border(solid(60, 64, 60), solid(0, 0, 0, 0), Thickness{});
            row.row = r;
            const auto row_handle = ui.add(std::move(row), grid);
            ui.add(make_text(font, 14, "Racer 12  1:23.456"), row_handle);
            ui.add(make_image(), row_handle);
            widgets += 3;
        }
    }
    ui.update(screen, 0);
    UiDrawList list;
    float shift = 0.0f;
    for (auto _ : state) {
        shift = shift == 0.0f ? 1.0f : 0.0f;
        for (std::size_t p = 0; p < panels.size(); ++p)
            ui.send(panels[p], msg::DesiredPosition{{float(p % 8) * 230.0f + shift, float(p / 8) * 210.0f}});
        ui.update(screen, 1.0f / 60);
        ui.paint(list);
        benchmark::DoNotOptimize(list.commands.data());
        benchmark::ClobberMemory();
    }
    state.counters["widgets"] = static_cast<double>(widgets);
    state.counters["commands"] = static_cast<double>(list.commands.size());
}
BENCHMARK(BM_LayoutAndPaintPanels);

}  // namespace
