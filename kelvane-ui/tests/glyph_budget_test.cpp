#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kelvane-ui/font/access.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

// What a text shows: per glyph, where its coverage goes and the coverage
// itself, cut out of the page it was packed on.
struct Shown {
    UiRect at;
    std::vector<std::uint8_t> pixels;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::vector<Shown> shown(const FormattedText& text) {
    std::vector<Shown> out;
    for (const auto& g : text.glyphs) {
        if (!g.has_bitmap) continue;
        with_font(text.faces[g.face].untyped, [&](Font& f) {
            const auto& page = f.atlas(g.height)->pages.at(g.page);
            const float size = static_cast<float>(f.page_size());
            const auto x0 = static_cast<std::size_t>(std::lround(g.tex_coords.position.x * size));
            const auto y0 = static_cast<std::size_t>(std::lround(g.tex_coords.position.y * size));
            Shown s{g.bitmap, {}};
            for (std::size_t y = 0; y < std::size_t(g.bitmap.size.y); ++y)
                for (std::size_t x = 0; x < std::size_t(g.bitmap.size.x); ++x)
                    s.pixels.push_back(page.pixels[(y0 + y) * f.page_size() + x0 + x]);
            out.push_back(std::move(s));
            return true;
        });
    }
    return out;
}

// The HUD's texts: lines at 22 and 28 (with their outline shadows), meter
// labels at 16 and values at 20, all times the HUD scale, which follows the
// window height above 1620 pixels.
struct HudSample {
    float size;
    const char* text;
    bool shadow;
};
const HudSample hud_samples[] = {{22, "1:23.456  CP 3/7  +0.231", true},
                                 {28, "FINISH  Best lap 0:41.092", true},
                                 {16, "SPEED  GEAR  RPM", false},
                                 {20, "243 km/h  5  7400", false}};

TEST(GlyphBudget, FiveHundredWindowHeightsKeepThePagesWithinTheBudget) {
    const auto font = mono_bold();
    UserInterface ui({1920, 1080});
    std::vector<WidgetHandle> texts;
    for (const auto& s : hud_samples) {
        auto w = make_text(font, s.size, s.text);
        w.as<widget_kind::Text>()->formatted.shadow.enabled = s.shadow;
        texts.push_back(ui.add(std::move(w)));
    }
    // A text whose size never changes: its height drops out of use and its
    // atlas is released, and it must still paint the same glyphs.
    const auto steady = ui.add(make_text(font, 22, "Lap 2/3"));
    UiDrawList list;
    auto frame = [&](float window_height) {
        const float scale = std::max(window_height / 1620.0f, 1.0f);
        for (std::size_t i = 0; i < texts.size(); ++i)
            ui.send(texts[i], msg::FontSize{hud_samples[i].size * scale});
        ui.update({window_height * 16.0f / 9.0f, window_height}, 0.0f);
        ui.paint(list);
    };
    auto pages = [&] { return *with_font(font.untyped, [](Font& f) { return f.page_bytes(); }); };

    frame(1080.0f);
    const auto steady_before = shown(*ui.formatted_text(steady));
    ASSERT_FALSE(steady_before.empty());
    const float revisit = 3000.0f;
    frame(revisit);
    std::vector<std::vector<Shown>> revisit_before;
    for (auto t : texts) revisit_before.push_back(shown(*ui.formatted_text(t)));

    std::size_t most = 0;
    for (int i = 0; i < 500; ++i) {
        frame(540.0f + (4320.0f - 540.0f) * float(i) / 499.0f);
        most = std::max(most, pages());
        ASSERT_LE(pages(), default_page_budget) << "after window height step " << i;
    }
    const auto released = *with_font(font.untyped, [](Font& f) { return f.atlases_released(); });
    EXPECT_GT(released, 0u) << "the heights together pass the budget, so some were released";
    EXPECT_GT(most, default_page_budget / 2) << "the budget is used before anything is released";

    // Back at a height seen before: the glyphs are made again, the same.
    frame(revisit);
    for (std::size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(shown(*ui.formatted_text(texts[i])), revisit_before[i]) << "text " << i;
    // The steady text was laid out again when painted, not left pointing
    // at a page that is gone.
    EXPECT_TRUE(ui.formatted_text(steady)->glyphs_current());
    EXPECT_EQ(shown(*ui.formatted_text(steady)), steady_before);
}

TEST(GlyphBudget, TheLeastRecentlyUsedHeightGoesFirstAndNeverTheOneBeingFilled) {
    auto font = mono_bold_font(64);  // small pages: a few glyphs fill one
    const std::size_t page = 64 * 64;
    font.set_page_budget(3 * page);
    const auto fill = [&](float height) {
        for (std::uint32_t g = 36; g < 100; ++g) font.glyph(g, height);
    };
    font.glyph(36, 10.0f);
    font.glyph(36, 11.0f);
    font.glyph(36, 12.0f);
    EXPECT_EQ(font.page_bytes(), 3 * page);
    font.glyph(37, 10.0f);  // 10 is now more recent than 11
    font.glyph(36, 13.0f);
    EXPECT_EQ(font.atlas(11.0f), nullptr) << "the least recently used height went";
    EXPECT_NE(font.atlas(10.0f), nullptr);
    EXPECT_NE(font.atlas(12.0f), nullptr);
    EXPECT_LE(font.page_bytes(), 3 * page);

    // One height that needs more pages than the budget holds releases every
    // other height and then keeps what it draws.
    fill(40.0f);
    ASSERT_NE(font.atlas(40.0f), nullptr);
    EXPECT_EQ(font.atlases().size(), 1u);
    EXPECT_GT(font.atlas(40.0f)->pages.size(), 3u);
    const auto serial = font.atlas_serial(40.0f);
    EXPECT_NE(serial, 0u);
    font.glyph(36, 10.0f);
    EXPECT_EQ(font.atlas(40.0f), nullptr);
    font.glyph(36, 40.0f);
    EXPECT_NE(font.atlas_serial(40.0f), serial) << "a height made again has a new serial";
}

TEST(FontSize, SizesThatAreNoPositiveNumberLayOutAsNothing) {
    for (const float size : {std::nanf(""), -12.0f, 0.0f, INFINITY}) {
        auto w = make_text(mono_bold(), size, "abc");
        auto& text = w.as<widget_kind::Text>()->formatted;
        text.layout();
        EXPECT_EQ(text.size, glm::vec2(0.0f)) << size;
        for (const auto& g : text.glyphs) {
            EXPECT_FALSE(g.has_bitmap) << size;
            EXPECT_EQ(g.bounds.size, glm::vec2(0.0f)) << size;
        }
    }
}

}  // namespace
