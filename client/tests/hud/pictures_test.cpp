// Flags and thumbs laid over their two spaces in HUD lines, against a live
// UI (no window): when they are laid, where, from which cell, how the image
// records are kept, and what a line reads back with its pictures.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/hud/hud.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/pictures.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/paint/flags/atlas.hpp"
#include "common/panic.hpp"

namespace client::hud {
namespace pictures_test {

namespace kw = kelvane_ui::widget_kind;
using paint::flags::Pic;
using paint::flags::PicKind;

constexpr glm::vec2 SCREEN{1920, 1080};
const std::string DE = "\U0001F1E9\U0001F1EA";
const std::string NZ = "\U0001F1F3\U0001F1FF";
const std::string FR = "\U0001F1EB\U0001F1F7";

HudFonts source_fonts() {
    static const HudFonts fonts = load_fonts(VELARKIN_SOURCE_DIR);
    return fonts;
}

class LinePictures : public ::testing::Test {
protected:
    void build(float s = 1.0f) {
        ui.emplace(SCREEN);
        hud.emplace(
            Hud::with_fonts(*ui, source_fonts(), client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), s));
        ui->update(SCREEN, 0.0f);
    }
    // One drawn frame as the game runs it: the UI takes this step's messages,
    // then the pictures are laid and, when they moved, laid out again.
    bool frame(std::string_view name) {
        ui->update(SCREEN, 0.0f);
        const bool changed = hud->place_flags_of(*ui, name);
        if (changed) ui->update(SCREEN, 0.0f);
        return changed;
    }
    const kelvane_ui::Widget& widget(WidgetHandle h) const { return *ui->try_get(h); }
    const HudText& line(std::string_view name) const { return hud->lines.find(name)->second; }
    std::vector<const PictureImage*> visible_images(std::string_view name) const {
        std::vector<const PictureImage*> out;
        for (const PictureImage& p : line(name).picture_images)
            if (widget(p.image).visible) out.push_back(&p);
        return out;
    }
    // The left edge of a character's cell in the line's text widget.
    float glyph_x(std::string_view name, std::size_t at) const {
        return ui->formatted_text(line(name).text)->glyphs[at].bounds.position.x;
    }

    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(LinePictures, AFlagIsLaidFromTheFrameAfterItsTextReachedTheUi) {
    build();
    hud->set(*ui, "notice", common::testing::own("Anne " + DE + " wins"));
    // The UI still holds the old (empty) text: nothing is laid against it.
    EXPECT_FALSE(hud->place_flags_of(*ui, "notice"));
    EXPECT_TRUE(line("notice").picture_images.empty());
    EXPECT_TRUE(line("notice").laid_for.empty());
    ui->update(SCREEN, 0.0f);
    EXPECT_EQ(hud->shown(*ui, "notice"), "Anne    wins") << "not laid yet: two spaces";

    EXPECT_TRUE(hud->place_flags_of(*ui, "notice"));
    ui->update(SCREEN, 0.0f);
    EXPECT_EQ(line("notice").laid_for, "Anne    wins");
    ASSERT_EQ(visible_images("notice").size(), 1u);
    const PictureImage& image = *visible_images("notice")[0];
    EXPECT_EQ(widget(image.image).parent, line("notice").pictures);
    EXPECT_EQ(image.picture->country, *paint::flags::country_of("DE"));
    EXPECT_EQ(hud->shown(*ui, "notice"), "Anne " + DE + " wins");

    // Size and place: 0.8 of the font size tall, 4:3, centred on the two
    // spaces, its centre 0.365 of the size above the line's bottom.
    const float fs = 22.0f;
    EXPECT_FLOAT_EQ(image.h, 0.8f * fs);
    EXPECT_FLOAT_EQ(image.w, 0.8f * fs * 4.0f / 3.0f);
    const float left = glyph_x("notice", 5), right = left + 2 * (glyph_x("notice", 6) - left);
    EXPECT_NEAR(image.x + image.w / 2, (left + right) / 2, 1e-3f);
    const kelvane_ui::TextLine& text_line = ui->formatted_text(line("notice").text)->lines[0];
    EXPECT_NEAR(image.y + image.h / 2, text_line.y_offset + text_line.height - 0.365f * fs, 1e-3f);
    EXPECT_EQ(widget(image.image).desired_position, glm::vec2(image.x, image.y));
    EXPECT_EQ(widget(image.image).width, image.w);
    EXPECT_EQ(widget(image.image).height, image.h);
    const auto* kind = widget(image.image).as<kw::Image>();
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->texture, paint::flags::texture());
    EXPECT_EQ(kind->uv_rect, uv_of(cell_of(*image.picture)));

    // Nothing moved: no change, and the pictures send nothing.
    std::uint64_t before = hud->messages_sent();
    EXPECT_FALSE(frame("notice"));
    EXPECT_EQ(hud->messages_sent(), before);
    hud->set(*ui, "notice", common::testing::own("Anne " + DE + " wins"));
    before = hud->messages_sent();
    EXPECT_FALSE(frame("notice")) << "the same text again moves nothing";
    EXPECT_EQ(hud->messages_sent(), before);
}

TEST_F(LinePictures, ThreeFlagsThenOneKeepThreeImagesTheLastTwoHidden) {
    build();
    hud->set(*ui, "chat", common::testing::own(DE + " " + NZ + " " + FR));
    ui->update(SCREEN, 0.0f);
    EXPECT_TRUE(frame("chat"));
    ASSERT_EQ(line("chat").picture_images.size(), 3u);
    EXPECT_EQ(visible_images("chat").size(), 3u);

    hud->set(*ui, "chat", common::testing::own(NZ + " later"));
    EXPECT_TRUE(frame("chat"));
    const std::vector<PictureImage>& images = line("chat").picture_images;
    ASSERT_EQ(images.size(), 3u) << "records are kept for later";
    EXPECT_TRUE(widget(images[0].image).visible);
    EXPECT_EQ(images[0].picture->country, *paint::flags::country_of("NZ"));
    EXPECT_EQ(images[0].picture->position, 0u);
    for (std::size_t i : {1u, 2u}) {
        EXPECT_FALSE(widget(images[i].image).visible);
        EXPECT_FALSE(images[i].picture.has_value());
    }
    EXPECT_EQ(hud->shown(*ui, "chat"), NZ + " later");

    // No pictures at all: every image hides, the text reads back plainly.
    hud->set(*ui, "chat", "plain");
    EXPECT_TRUE(frame("chat"));
    EXPECT_TRUE(visible_images("chat").empty());
    EXPECT_TRUE(line("chat").laid_for.empty());
    EXPECT_FALSE(frame("chat"));
    EXPECT_EQ(hud->shown(*ui, "chat"), "plain");
}

TEST_F(LinePictures, AFlagAtAWrappedLinesEndSitsOnTheLineOfItsFirstSpace) {
    build();
    const HudText& chat = line("chat");
    ui->send(chat.text, kelvane_ui::msg::Wrap{kelvane_ui::TextWrap::Word});
    ui->send(chat.text, kelvane_ui::msg::Width{200.0f});
    hud->set(*ui, "chat", common::testing::own("one two three four five six " + DE + " and more after it"));
    ui->update(SCREEN, 0.0f);
    const kelvane_ui::FormattedText& text = *ui->formatted_text(chat.text);
    ASSERT_GE(text.lines.size(), 2u) << "the text wraps at 200 pixels";
    const std::uint32_t at = chat.split.pictures.at(0).position;
    const auto holder = std::ranges::find_if(
        text.lines, [&](const kelvane_ui::TextLine& l) { return l.begin <= at && at < l.end; });
    ASSERT_NE(holder, text.lines.end());
    ASSERT_TRUE(frame("chat"));
    const PictureImage& image = chat.picture_images.at(0);
    EXPECT_NEAR(image.y + image.h / 2, holder->y_offset + holder->height - 0.365f * 22.0f, 1e-3f);
    EXPECT_NE(holder, text.lines.begin()) << "the flag's spaces wrapped past the first line";
    EXPECT_GT(image.y, text.lines[0].y_offset + text.lines[0].height);
}

TEST_F(LinePictures, ADoubledScaleDoublesEveryPictureAndKeepsItCentred) {
    std::vector<PictureImage> placed;
    for (float s : {1.0f, 2.0f}) {
        build(s);
        hud->set(*ui, "timer", common::testing::own("NZ " + NZ + " 1:02.3"));
        ui->update(SCREEN, 0.0f);
        ASSERT_TRUE(frame("timer"));
        placed.push_back(line("timer").picture_images.at(0));
        const PictureImage& image = placed.back();
        const float left = glyph_x("timer", 3), right = left + 2 * (glyph_x("timer", 4) - left);
        EXPECT_NEAR(image.x + image.w / 2, (left + right) / 2, 1e-3f) << "scale " << s;
    }
    EXPECT_FLOAT_EQ(placed[1].w, 2 * placed[0].w);
    EXPECT_FLOAT_EQ(placed[1].h, 2 * placed[0].h);
    EXPECT_FLOAT_EQ(placed[0].h, 0.8f * 40.0f);
}

TEST_F(LinePictures, ThumbsShowTheirCellOfTheThumbsTexture) {
    build();
    hud->set(*ui, "menu", "  " + menu::thumbs::rate_row(game::wire::likes::Vote::Down, std::nullopt));
    ui->update(SCREEN, 0.0f);
    ASSERT_TRUE(frame("menu"));
    const std::vector<PictureImage>& images = line("menu").picture_images;
    ASSERT_EQ(images.size(), 2u);
    const Pic& up = *images[0].picture;
    const Pic& down = *images[1].picture;
    EXPECT_EQ(up.kind, PicKind::Thumbs);
    EXPECT_FALSE(up.down || up.lit);
    EXPECT_TRUE(down.down && down.lit);
    for (const PictureImage& image : images) {
        EXPECT_EQ(image.texture, PicKind::Thumbs);
        EXPECT_FLOAT_EQ(image.w, image.h) << "a thumb is square";
        const auto* kind = widget(image.image).as<kw::Image>();
        EXPECT_EQ(kind->texture, menu::thumbs::texture());
        EXPECT_EQ(kind->uv_rect, uv_of(image.cell));
    }
    EXPECT_EQ(hud->shown(*ui, "menu"),
              "  " + menu::thumbs::rate_row(game::wire::likes::Vote::Down, std::nullopt));

    // A flag in the same image takes the flag atlas back.
    hud->set(*ui, "menu", common::testing::own(DE + " Anne"));
    EXPECT_TRUE(frame("menu"));
    EXPECT_EQ(images[0].texture, PicKind::Flag);
    EXPECT_EQ(widget(images[0].image).as<kw::Image>()->texture, paint::flags::texture());
}

// Quiet frames lay nothing; but a frame after the UI laid the line out anew
// without a new text, or after another text set with the same spaces, moves
// the pictures there.
TEST_F(LinePictures, PicturesFollowEveryNewLayoutOfTheirLineAndNothingElse) {
    build();
    hud->set(*ui, "notice", common::testing::own("Anne " + DE + " wins"));
    hud->set(*ui, "timer", "0:01.0");
    ui->update(SCREEN, 0.0f);
    ASSERT_TRUE(frame("notice"));
    const std::vector<PictureImage>& images = line("notice").picture_images;
    ASSERT_EQ(images.size(), 1u);
    const float first_h = images[0].h;

    // Another line's new text is laid out; this line's pictures stay put.
    hud->set(*ui, "timer", "0:01.1");
    std::uint64_t before = hud->messages_sent();
    EXPECT_FALSE(frame("notice"));
    EXPECT_EQ(hud->messages_sent(), before);

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    const std::vector<Case> cases{
        {"a larger font, the text unchanged", [&] { hud->set_scale(*ui, 2.0f); },
         [&] {
             EXPECT_FLOAT_EQ(images[0].h, 2.0f * first_h);
             const float left = glyph_x("notice", 5), right = left + 2 * (glyph_x("notice", 6) - left);
             EXPECT_NEAR(images[0].x + images[0].w / 2, (left + right) / 2, 1e-3f);
         }},
        {"another flag over the same spaces", [&] { hud->set(*ui, "notice", common::testing::own("Anne " + NZ + " wins")); },
         [&] {
             EXPECT_EQ(images[0].picture->country, *paint::flags::country_of("NZ"));
             EXPECT_EQ(widget(images[0].image).as<kw::Image>()->uv_rect, uv_of(cell_of(*images[0].picture)));
             EXPECT_EQ(hud->shown(*ui, "notice"), "Anne " + NZ + " wins");
         }},
        {"the line hidden", [&] { hud->send(*ui, line("notice").text, kelvane_ui::msg::Visibility{false}); },
         [&] {
             EXPECT_TRUE(visible_images("notice").empty());
             EXPECT_TRUE(line("notice").laid_for.empty());
         }},
        {"the line shown again",
         [&] { hud->send(*ui, line("notice").text, kelvane_ui::msg::Visibility{true}); },
         [&] { EXPECT_EQ(visible_images("notice").size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_TRUE(frame("notice"));
        c.check();
        before = hud->messages_sent();
        EXPECT_FALSE(frame("notice")) << "and quiet after";
        EXPECT_EQ(hud->messages_sent(), before);
    }

    // A mono line takes no runs for its pictures: a flag set where the text
    // already had two spaces changes nothing the UI lays out, and is laid.
    hud->set(*ui, "tab", "Anne    wins");
    EXPECT_FALSE(frame("tab"));
    hud->set(*ui, "tab", common::testing::own("Anne " + DE + " wins"));
    EXPECT_TRUE(frame("tab"));
    EXPECT_EQ(visible_images("tab").size(), 1u);
    EXPECT_EQ(hud->shown(*ui, "tab"), "Anne " + DE + " wins");
}

TEST(PictureCells, UvRectanglesKeepInsideTheirCells) {
    struct Case {
        PictureCell cell;
        float x, y, w, h;
    };
    const std::vector<Case> cases{
        {{PicKind::Flag, false, false, 0}, 4.0f / 1152, 4.0f / 784, 64.0f / 1152, 48.0f / 784},
        {{PicKind::Flag, false, false, 17}, 76.0f / 1152, 60.0f / 784, 64.0f / 1152, 48.0f / 784},
        {{PicKind::Flag, false, false, 142},
         (14 * 72 + 4.0f) / 1152,
         (8 * 56 + 4.0f) / 784,
         64.0f / 1152,
         48.0f / 784},
        {{PicKind::Thumbs, false, true, 0}, 4.0f / 288, 4.0f / 72, 64.0f / 288, 64.0f / 72},
        {{PicKind::Thumbs, false, false, 0}, 76.0f / 288, 4.0f / 72, 64.0f / 288, 64.0f / 72},
        {{PicKind::Thumbs, true, true, 0}, 148.0f / 288, 4.0f / 72, 64.0f / 288, 64.0f / 72},
        {{PicKind::Thumbs, true, false, 0}, 220.0f / 288, 4.0f / 72, 64.0f / 288, 64.0f / 72},
    };
    for (const Case& c : cases) {
        const kelvane_ui::UiRect uv = uv_of(c.cell);
        EXPECT_FLOAT_EQ(uv.position.x, c.x) << c.cell.country;
        EXPECT_FLOAT_EQ(uv.position.y, c.y) << c.cell.country;
        EXPECT_FLOAT_EQ(uv.size.x, c.w);
        EXPECT_FLOAT_EQ(uv.size.y, c.h);
    }
    // A thumb's cell ignores the country; a flag's its thumb choices.
    EXPECT_EQ(cell_of(Pic{PicKind::Thumbs, true, false, 9, 3}),
              (PictureCell{PicKind::Thumbs, true, false, 0}));
    EXPECT_EQ(cell_of(Pic{PicKind::Flag, true, true, 9, 3}), (PictureCell{PicKind::Flag, false, false, 9}));
}

TEST_F(LinePictures, ShownReadsHeadlinesAndStopsOnNamesNoLineHas) {
    build();
    hud->set_banner("award", "GOLD MEDAL", 2, 1.0f);
    EXPECT_EQ(hud->shown(*ui, "award"), "GOLD MEDAL");
    EXPECT_EQ(hud->shown(*ui, "countdown"), "");
    auto stop_of = [&](auto&& call) {
        common::PanicCatcher catcher;
        try {
            call();
        } catch (const common::PanicCaught& caught) {
            return std::string(caught.what());
        }
        return std::string();
    };
    EXPECT_EQ(stop_of([&] { hud->shown(*ui, "nowhere"); }), "the HUD has no line 'nowhere'");
    EXPECT_EQ(stop_of([&] { hud->place_flags_of(*ui, "nowhere"); }), "the HUD has no line 'nowhere'");
}

}  // namespace pictures_test
}  // namespace client::hud
