// A cup page and a track page on a real GL context (a private Xvfb with
// Mesa), drawn by the HUD's own menu step, placement and pictures in a
// 1920 × 1080 window, each against its golden picture in
// client/tests/golden/:
//   menu_cup_page: the lime-striped logo over the dark card with its lime
//     frame; the lime title "HARD", the line "5 of 12 tracks with a medal",
//     the grey column header, twelve track rows (the fourth, "Glass Canyon",
//     on the lime bar) with their checkpoints, liked shares, author times,
//     bests, medal words and world records, the French and German holders
//     with their flags drawn before their names and "nobody yet" where no
//     record stands; then "Type a track's name to search for it." and the
//     grey hint "Track 4 of 12   Up/Down move, Enter open, Escape back".
//   menu_track_page: the title "GLASS CANYON", its style, length and
//     checkpoints, "Liked 78% of 9 drivers", the Author, Your best (with
//     "GOLD") and World record fields (a Finnish flag before the holder),
//     the DRIVE rows, the REPLAYS rows (the one board entry, then the four
//     medal ghosts), and under "YOUR VOTE" the thumbs row on the lime bar:
//     "Rate this track", the thumb up drawn lit in lime (the player's vote)
//     and the thumb down as an outline framed by brackets (the picked
//     thumb), then "Rate difficulty   < Hard >  your vote" and the grey
//     hint for picking a thumb.
#include <gtest/gtest.h>

#include <array>

#include "client/hud/from_menu.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/update.hpp"
#include "client/menu/campaign_pages.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/menu/track_pages.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/tests/menu/env_fixture.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::menu {
namespace campaign_frame_test {

using game::race::RaceTime;
using game::wire::likes::Vote;

constexpr glm::vec2 SCREEN{1920, 1080};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

constexpr std::array<std::string_view, 12> NAMES{"Rust Belt",   "Night Ferry",  "Copper Coil", "Glass Canyon",
                                                 "Long Meadow", "Pylon Run",    "Salt Flats",  "Iron Lung",
                                                 "Fjord Jump",  "Vapour Trail", "Dune Sea",    "Last Orbit"};

// A hard cup of twelve tracks, each medal time a second apart.
struct HardCup {
    std::vector<content::CampaignMap> maps;
    content::campaign::CupList cups;

    HardCup() {
        content::campaign::Cup cup{.tracks = {}, .tier = 2};
        for (std::size_t i = 0; i < NAMES.size(); ++i) {
            content::CampaignMap map;
            map.id = fmt::format("{:04}", 40 + i);
            map.folder = "campaign/" + map.id;
            map.name = std::string(NAMES[i]);
            map.style = "tech";
            map.length = "long";
            map.difficulty = "hard";
            map.author_ms = 52000 + 1500 * std::uint32_t(i);
            map.gold_ms = map.author_ms + 3000;
            map.silver_ms = map.author_ms + 7000;
            map.bronze_ms = map.author_ms + 12000;
            map.checkpoints = 3 + std::uint32_t(i % 5);
            cup.tracks.push_back(std::uint32_t(i));
            maps.push_back(std::move(map));
        }
        cups.push_back(std::move(cup));
    }
    CampaignView view() const { return {maps, cups}; }
};

class CampaignFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        h.emplace(hud::Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                       hud::hud_scale(SCREEN, 1.0f)));
    }

    // The page as the game shows it over a track (no curtain), its pictures
    // laid over their characters as the frame sync lays them.
    std::vector<std::uint8_t> draw(const Page& page) {
        const hud::MenuLook look = client::hud::menu_look(look_of(page, ""));
        client::hud::show_menu_page(*h, *ui, look, SCREEN, false, "Ana | version test");
        for (int step = 0; step < 2; ++step) {
            ui->update(SCREEN, 0.0f);
            client::hud::place_lines(*h, *ui, SCREEN, client::hud::LogoMode::Menu);
        }
        ui->update(SCREEN, 0.0f);
        EXPECT_TRUE(h->place_flags_of(*ui, "menu")) << "the pictures are laid";
        auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    }

    // The card holds the page's text, stays in the window and ends above
    // the status line.
    void fits() const {
        const hud::Rect text = h->bounds(*ui, "menu");
        const kelvane_ui::Widget& card = *ui->try_get(h->cards[0]);
        EXPECT_LE(text.x + text.width, card.desired_position.x + card.width);
        EXPECT_LE(card.desired_position.x + card.width, SCREEN.x);
        EXPECT_LT(text.y + text.height, h->bounds(*ui, "status").y);
    }

    hud::HudFonts fonts;
    std::optional<hud::UserInterface> ui;
    std::optional<hud::Hud> h;
};

TEST_F(CampaignFrame, ACupPageMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const HardCup cup;
    testing::EnvParts parts;
    parts.progress.record("0040", RaceTime{510000});  // author
    parts.progress.record("0041", RaceTime{565000});  // gold, tied
    parts.progress.record("0042", RaceTime{610000});  // silver
    parts.progress.record("0043", RaceTime{590000});  // gold
    parts.progress.record("0045", RaceTime{999999});  // none
    parts.progress.record("0047", RaceTime{700000});  // bronze
    parts.votes.likes["0040"] = {7, 2};
    parts.votes.likes["0043"] = {1, 1};
    parts.votes.likes["0046"] = {0, 4};
    MenuEnv env = parts.env();
    env.records["0040"] = {"Amelie Laurent", RaceTime{498765}};
    env.records["0043"] = {"Jonas", RaceTime{551200}};
    env.flags["Amelie Laurent"] = "FR";
    env.flags["Jonas"] = "DE";
    Menu menu;
    menu.screen = Screen::Cup;
    menu.cup_cursor = 3;
    const Page page = cup_page(menu, env, cup.view());
    ASSERT_EQ(page.rows.size(), 12u);
    EXPECT_NE(page.text.find("5 of 12 tracks with a medal"), std::string::npos);
    EXPECT_NE(page.text.find("> Glass Canyon"), std::string::npos);

    const std::vector<std::uint8_t> pixels = draw(page);
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_cup_page", pixels, 1920, 1080));
    fits();
}

TEST_F(CampaignFrame, ATrackPageWithItsThumbsMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const HardCup cup;
    testing::EnvParts parts;
    parts.progress.record("0043", RaceTime{590000});  // gold
    parts.votes.likes["0043"] = {7, 2};
    parts.votes.my_thumbs.emplace();
    (*parts.votes.my_thumbs)["0043"] = Vote::Up;
    parts.votes.my_tiers["0043"] = 2;
    MenuEnv env = parts.signed_in("Ana");
    env.board = {{"Kimi Virtanen", 1, RaceTime{548800}}};
    env.records["0043"] = {"Kimi Virtanen", RaceTime{548800}};
    env.flags["Kimi Virtanen"] = "FI";
    Menu menu;
    menu.screen = Screen::Track;
    menu.track_cursor = 7;  // the thumbs row: 2 + 1 + 4 rows above it
    menu.thumb_pick = Vote::Down;
    const Page page = track_page(menu, env, cup.maps[3], 2);
    ASSERT_EQ(page.rows.size(), 9u);
    EXPECT_NE(page.text.find("Liked 78% of 9 drivers"), std::string::npos);
    EXPECT_NE(page.text.find("> " + thumbs::rate_row(Vote::Up, Vote::Down)), std::string::npos);
    EXPECT_NE(page.text.find("  Rate difficulty   < Hard >  your vote"), std::string::npos);

    const std::vector<std::uint8_t> pixels = draw(page);
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_track_page", pixels, 1920, 1080));
    fits();
}

}  // namespace campaign_frame_test
}  // namespace client::menu
