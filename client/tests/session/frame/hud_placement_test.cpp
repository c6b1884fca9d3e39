// The ghost's name tag and the frame's flag pass: the tag's size, spread and
// fade by table, where it may hang, how the scripted run's check counts it,
// and, against a live UI (no window), that it shows one frame after its text
// changed, sits with its bottom centre on its point and hides again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "client/app/game.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/update.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::session::frame {
namespace hud_placement_test {

using hud::Hud;
using hud::UserInterface;

constexpr glm::vec2 SCREEN{1280, 720};
constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
const std::string DE = "\U0001F1E9\U0001F1EA";

TEST(GhostTagScale, SizeScaleAndSpreadFollowTheSpanOfHalfAMetre) {
    struct Case {
        float sep;
        float hud_scale;
        float size;
        float s;
        float k;
    };
    const Case cases[] = {
        {20.4f, 1.0f, 20.0f, 0.625f, 0.7f},         // the spread stops at 0.7
        {20.5f, 1.0f, 21.0f, 21.0f / 32.0f, 0.7f},  // halves round away from zero
        {50.0f, 1.0f, 32.0f, 1.0f, 1.0f},           // never above the full size
        {32.0f, 1.0f, 32.0f, 1.0f, 1.0f},
        {NOT_A_NUMBER, 1.0f, 32.0f, 1.0f, 1.0f},       // an unknown span draws it whole
        {0.2f, 1.0f, 1.0f, 1.0f / 32.0f, 0.7f},        // never below one pixel
        {50.0f, 2.0f, 50.0f, 50.0f / 64.0f, 1.5625f},  // the full size grows with the HUD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sep " << c.sep << " at HUD scale " << c.hud_scale);
        const TagScale got = tag_scale(c.sep, c.hud_scale);
        EXPECT_FLOAT_EQ(got.size, c.size);
        EXPECT_FLOAT_EQ(got.s, c.s);
        EXPECT_FLOAT_EQ(got.k, c.k);
    }
}

TEST(GhostTagScale, FadesInBetweenSevenAndTenPixels) {
    const std::pair<float, float> cases[] = {{5.0f, 0.0f},  {7.0f, 0.0f},  {8.5f, 0.5f},
                                             {10.0f, 1.0f}, {25.0f, 1.0f}, {-3.0f, 0.0f}};
    for (const auto& [sep, fade] : cases) EXPECT_FLOAT_EQ(tag_fade(sep), fade) << "sep " << sep;
}

TEST(GhostTagSight, HangsOnlyFromAPointOnTheWindow) {
    struct Case {
        const char* what;
        std::optional<std::string> label;
        std::optional<glm::vec2> p;
        std::optional<glm::vec2> q;
        bool tagged;
    };
    const Case cases[] = {
        {"left edge", "recordholder", glm::vec2{0, 300}, glm::vec2{0, 280}, true},
        {"right edge", "recordholder", glm::vec2{1280, 300}, glm::vec2{1280, 280}, true},
        {"top and bottom edges", "recordholder", glm::vec2{640, 0}, glm::vec2{640, 720}, true},
        {"just left of the window", "recordholder", glm::vec2{-0.01f, 300}, glm::vec2{0, 280}, false},
        {"below the window", "recordholder", glm::vec2{640, 720.5f}, glm::vec2{640, 700}, false},
        {"anchor behind the camera", "recordholder", std::nullopt, glm::vec2{640, 300}, false},
        {"the point above it behind the camera", "recordholder", glm::vec2{640, 300}, std::nullopt, false},
        {"no driver name", std::nullopt, glm::vec2{640, 300}, glm::vec2{640, 280}, false},
    };
    for (const Case& c : cases) {
        const std::optional<TagSight> sight = sight_tag(
            c.label ? std::optional(common::testing::own(*c.label)) : std::nullopt, c.p, c.q, SCREEN, 1.0f);
        EXPECT_EQ(sight.has_value(), c.tagged) << c.what;
        if (sight) {
            EXPECT_EQ(sight->p, *c.p) << c.what;
        }
    }
}

TEST(GhostTagSight, OpacityIsTheGhostsTimesTheFade) {
    // 8.5 px per half metre fades to a half; a ghost at half opacity halves it again.
    const std::optional<TagSight> sight =
        sight_tag(common::OwnText("recordholder"), glm::vec2{100, 200}, glm::vec2{100, 191.5f}, SCREEN, 0.5f);
    ASSERT_TRUE(sight);
    EXPECT_FLOAT_EQ(sight->sep, 8.5f);
    EXPECT_FLOAT_EQ(sight->alpha, 0.25f);
    EXPECT_EQ(sight->label, "recordholder");
}

TEST(GhostTagFactsCount, OnlyMoreThanFortyPixelsOffCountsAsFar) {
    GhostTagFacts facts;
    const glm::vec2 p{500, 400};
    // Bottom centre 40 px below the point: worst, not far.
    count_tag(facts, "ann", {480, 400, 40, 40}, p);
    EXPECT_EQ(facts.tagged_frames, 1u);
    EXPECT_FLOAT_EQ(facts.max_off, 40.0f);
    EXPECT_EQ(facts.far_frames, 0u);
    EXPECT_FALSE(facts.first_far);
    // 40.5 px to the side: far, and the first far frame is kept.
    count_tag(facts, "ann", {520.5f, 360, 40, 40}, p);
    EXPECT_FLOAT_EQ(facts.max_off, 40.5f);
    EXPECT_EQ(facts.far_frames, 1u);
    ASSERT_TRUE(facts.first_far);
    EXPECT_EQ(facts.first_far->frame, 2u);
    EXPECT_EQ(facts.first_far->drawn, (hud::Rect{520.5f, 360, 40, 40}));
    EXPECT_EQ(facts.first_far->hung_from, p);
    // A later, worse frame counts but leaves the first one.
    count_tag(facts, "bob", {480, 300, 40, 40}, p);
    EXPECT_EQ(facts.far_frames, 2u);
    EXPECT_EQ(facts.first_far->frame, 2u);
    EXPECT_FLOAT_EQ(facts.max_off, 60.0f);
    EXPECT_EQ(facts.names, (std::set<std::string>{"ann", "bob"}));
}

TEST(GhostTagFactsCount, ANotANumberWidthFallsBackOnTheHeightAndCountersSaturate) {
    GhostTagFacts facts;
    facts.max_off = NOT_A_NUMBER;
    facts.tagged_frames = std::numeric_limits<std::uint32_t>::max();
    facts.far_frames = std::numeric_limits<std::uint32_t>::max();
    count_tag(facts, "ann", {0, 0, NOT_A_NUMBER, 350}, {10, 300});
    EXPECT_FLOAT_EQ(facts.max_off, 50.0f) << "the unknown width is passed over, the old NaN replaced";
    EXPECT_EQ(facts.tagged_frames, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(facts.far_frames, std::numeric_limits<std::uint32_t>::max());
}

hud::HudFonts source_fonts() {
    static const hud::HudFonts fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
    return fonts;
}

// A HUD in a live UI, drawn frame by frame as the game does: the UI takes
// the step's messages, then the tag is placed at the frame's end.
class GhostTagLine : public ::testing::Test {
protected:
    void SetUp() override {
        ui.emplace(SCREEN);
        hud.emplace(Hud::with_fonts(*ui, source_fonts(),
                                    client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
        ui->update(SCREEN, 0.0f);
    }
    bool frame(const std::optional<TagSight>& sight) {
        ui->update(SCREEN, 0.0f);
        return place_ghost_tag(*hud, *ui, sight, shown_before, &facts);
    }
    static TagSight at(std::string label, glm::vec2 p = {640, 400}, float sep = 50.0f, float alpha = 1.0f) {
        return TagSight{common::testing::own(label), p, sep, alpha};
    }
    const hud::HudText& line() const { return hud->lines.find(GHOST_TAG_LINE)->second; }
    const kelvane_ui::Widget& widget(hud::WidgetHandle h) const { return *ui->try_get(h); }

    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
    bool shown_before = false;
    GhostTagFacts facts;
};

TEST_F(GhostTagLine, ShowsTheFrameAfterItsTextWithItsBottomCentreOnThePoint) {
    EXPECT_FALSE(frame(at("recordholder"))) << "the frame that sends the text keeps the tag hidden";
    EXPECT_FALSE(shown_before);
    // The UI lays the sent text out in its next update, before the next frame.
    ui->update(SCREEN, 0.0f);
    EXPECT_EQ(hud->drawn(*ui, GHOST_TAG_LINE), "recordholder");

    const struct {
        float sep;
        float s;
    } cases[] = {{50.0f, 1.0f}, {20.4f, 0.625f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sep " << c.sep);
        EXPECT_TRUE(frame(at("recordholder", {640, 400}, c.sep, 0.8f)));
        EXPECT_TRUE(shown_before);
        const hud::Rect r = hud->bounds(*ui, GHOST_TAG_LINE);
        EXPECT_NEAR(r.x + 0.5f * r.width, 640.0f, 0.5f);
        EXPECT_NEAR(r.y + r.height, 400.0f, 0.5f);
        EXPECT_GT(r.width, 0.0f);
        const kelvane_ui::Widget& text = widget(line().text);
        EXPECT_TRUE(text.visible);
        EXPECT_FLOAT_EQ(text.render_transform[0][0], c.s);
        EXPECT_FLOAT_EQ(text.render_transform[1][1], c.s);
        EXPECT_FLOAT_EQ(text.opacity.value_or(-1.0f), 0.8f);
        for (const hud::WidgetHandle copy : line().outlines) {
            EXPECT_TRUE(widget(copy).visible);
            EXPECT_FLOAT_EQ(widget(copy).opacity.value_or(-1.0f), 0.8f);
        }
        EXPECT_FALSE(widget(line().pictures).visible) << "a name without a flag has no flag layer";
    }
    // At full size the first outline copy sits 1 right and 1.5 below the text.
    EXPECT_TRUE(frame(at("recordholder")));
    const glm::vec2 main = widget(line().text).desired_position;
    const glm::vec2 first = widget(line().outlines[0]).desired_position;
    EXPECT_NEAR(first.x - main.x, 1.0f, 1e-4f);
    EXPECT_NEAR(first.y - main.y, 1.5f, 1e-4f);
    EXPECT_EQ(facts.tagged_frames, 3u);
    EXPECT_EQ(facts.names, (std::set<std::string>{"recordholder"}));
    EXPECT_LT(facts.max_off, 0.5f);
    EXPECT_EQ(facts.far_frames, 0u);
}

TEST_F(GhostTagLine, AChangedDriverHidesTheTagForExactlyOneFrame) {
    frame(at("ann"));
    ASSERT_TRUE(frame(at("ann")));
    EXPECT_FALSE(frame(at("bob")));
    EXPECT_FALSE(widget(line().text).visible);
    EXPECT_TRUE(frame(at("bob")));
    EXPECT_TRUE(frame(at("bob")));
    EXPECT_EQ(facts.names, (std::set<std::string>{"ann", "bob"}));
    EXPECT_EQ(facts.tagged_frames, 3u);
}

TEST_F(GhostTagLine, HidesWithoutASightOrWhenFadedOutAndUpdatesTheUiOnceMore) {
    frame(at("ann"));
    ASSERT_TRUE(frame(at("ann")));
    EXPECT_FALSE(frame(std::nullopt));
    EXPECT_FALSE(shown_before);
    // The frame's own UI update already applied the hiding.
    EXPECT_FALSE(widget(line().text).visible);
    for (const hud::WidgetHandle copy : line().outlines) EXPECT_FALSE(widget(copy).visible);
    // Faded out (the sight of a tag 7 px per half metre wide comes with no
    // opacity left): the label stays, the tag does not show.
    EXPECT_FALSE(frame(at("ann", {640, 400}, 7.0f, 0.0f)));
    EXPECT_EQ(hud->drawn(*ui, GHOST_TAG_LINE), "ann");
    EXPECT_EQ(facts.tagged_frames, 1u);
}

TEST_F(GhostTagLine, AFlaggedDriverShowsTheFlagLayerWithThePicture) {
    const std::string label = DE + " anne";
    frame(at(label));
    ui->update(SCREEN, 0.0f);
    EXPECT_EQ(hud->drawn(*ui, GHOST_TAG_LINE), "   anne") << "the flag's two spaces and the badge's one";
    ASSERT_TRUE(frame(at(label)));
    EXPECT_TRUE(widget(line().pictures).visible);
    ASSERT_TRUE(frame(at(label)));
    EXPECT_EQ(hud->shown(*ui, GHOST_TAG_LINE), label);
    EXPECT_TRUE(facts.names.contains(label));
}

TEST_F(GhostTagLine, TheCacheForgetsTheTagsWidgetsEveryFrame) {
    hud->set(*ui, hud::LineName{GHOST_TAG_LINE}, "old");
    hud->put(*ui, line().text, hud::sent::Visible{true});
    std::uint64_t before = hud->messages_sent();
    hud->put(*ui, line().text, hud::sent::Visible{true});
    ASSERT_EQ(hud->messages_sent(), before) << "the cache holds the value";
    frame(at("ann"));
    // The tag's widgets were moved past the cache: a `put` of the value it
    // held must be sent again, and `set` must not take the old text as sent.
    before = hud->messages_sent();
    hud->put(*ui, line().text, hud::sent::Visible{true});
    EXPECT_EQ(hud->messages_sent(), before + 1);
    EXPECT_FALSE(line().last_text.has_value());
}

TEST_F(GhostTagLine, AHudWithoutTheLineStopsWithASentence) {
    hud->lines.erase(std::string(GHOST_TAG_LINE));
    const common::PanicCatcher catcher;
    try {
        frame(std::nullopt);
        ADD_FAILURE() << "no panic";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "the HUD has no line 'ghost_name'");
    }
}

TEST(LineFlags, AFlagIsLaidOnceItsTextReachedTheUiAndAQuietFrameChangesNothing) {
    UserInterface ui(SCREEN);
    Hud hud =
        Hud::with_fonts(ui, source_fonts(), client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f);
    ui.update(SCREEN, 0.0f);
    EXPECT_FALSE(place_line_flags(hud, ui));
    hud.set(ui, "notice", common::testing::own("Anne " + DE + " wins"));
    ui.update(SCREEN, 0.0f);
    EXPECT_TRUE(place_line_flags(hud, ui));
    EXPECT_EQ(hud.shown(ui, "notice"), "Anne " + DE + " wins") << "laid out by the pass's own update";
    ui.update(SCREEN, 0.0f);
    EXPECT_FALSE(place_line_flags(hud, ui));
}

}  // namespace hud_placement_test
}  // namespace client::session::frame

namespace client::app {
namespace hud_placement_game_test {

namespace fs = std::filesystem;

// A solo game on test_loop, windowless, with its HUD built, racing the
// golden lap's recording as a ghost that has driven on ahead.
class GhostTagInGame : public ::testing::Test {
protected:
    GhostTagInGame() : before_(fs::current_path()) {
        const fs::path work = home_.root() / "work";
        fs::create_directories(work / "data/maps/test_loop");
        fs::copy_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb",
                      work / "data/maps/test_loop/map.glb");
        client::testing::link_game_data(work);
        fs::current_path(work);
        campaign_ = {{"0001", "test_loop", "Test Loop"}};
        config.no_update = true;
        config.no_sound = true;
    }
    ~GhostTagInGame() override { fs::current_path(before_); }

public:
    std::unique_ptr<Game> start() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
        game->frame_records.frame_driver.clock = {[this] { return at_; },
                                                  [this](std::chrono::nanoseconds d) { at_ += d; }};
        game->start_solo(c, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }

    void frame(Game& game, double seconds) {
        at_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        game.now += seconds;
        auto c = context();
        EXPECT_TRUE(game.before_rendering(c).has_value());
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

protected:
    client::testing::ScopedHome home_;
    ClientConfig config;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    kelvane_impl::engine::Instant at_{std::chrono::hours(2)};

    std::vector<session::CampaignMap> campaign_ = session::campaign_maps();  // the game's campaign list

private:
    fs::path before_;
};

// The golden lap's recording as the ghost, driven on until it is 6 m down
// the road from the start, where the player's car still waits: two drawn
// frames later its tag shows. The anchor the tag hangs from, projected as
// this frame draws.
struct GhostAhead {
    std::unique_ptr<Game> game;
    glm::vec2 anchor{0.0f};
};

GhostAhead race_ghost_ahead(GhostTagInGame& fixture) {
    GhostAhead out;
    out.game = fixture.start();
    Game& game = *out.game;
    if (!game.session || !game.session->run || !game.session->track) {
        ADD_FAILURE() << "no run on test_loop";
        return out;
    }
    session::Session& s = *game.session;
    game.inputs.window.screen_size = {1280, 720};
    {
        auto c = fixture.context();
        client::app::build_hud(game.hud_records, game.inputs.window, game.settings.hud_scale, c);
    }
    if (!game.hud_records.hud) {
        ADD_FAILURE() << "no HUD";
        return out;
    }
    game.frame_records.settle_frames = 0;
    s.this_run.countdown.until = 0.0;

    const game::race::Replay golden = game::race::Replay::load(fs::path(common::testing::source_dir()) /
                                                               "game/tests/golden/race_test_loop.replay");
    s.ghosts.run =
        session::GhostRun{game::race::RunState::at_start(game.tuning.car_params, *s.track), std::nullopt,
                          golden.inputs, std::string("recordholder"), session::GHOST_RECORD};
    game::race::RunState& ghost = s.ghosts.run->run;
    const game::sim::Vec3 from = s.run->car.position;
    while ((ghost.car.position - from).length().to_f64() < 6.0 && ghost.ticks < golden.inputs.size())
        (void)game::race::tick(game.tuning.car_params, *s.track, ghost, golden.inputs[ghost.ticks].decode());
    ::client::session::save_tick_start(s);

    kelvane_ui::UserInterface& ui = fixture.context().user_interfaces.at(game.hud_records.ui)->ui;
    ui.update(game.inputs.window.screen_size, 0.0f);
    fixture.frame(game, 0.005);
    EXPECT_TRUE(s.ghosts.drawn) << "the ghost car is drawn";
    EXPECT_FALSE(game.hud_records.ghost_tag_shown) << "the frame that sends the name keeps the tag hidden";
    ui.update(game.inputs.window.screen_size, 0.0f);
    fixture.frame(game, 0.005);
    EXPECT_TRUE(game.hud_records.ghost_tag_shown);
    if (!s.ghosts.drawn) return out;

    // Where the point over the ghost's roof lands on the screen.
    auto c = fixture.context();
    auto& graph = c.scenes[*game.scene].graph;
    const auto* camera = graph[game.cameras.camera].cast<kelvane_impl::scene::camera::Camera>();
    if (camera == nullptr) {
        ADD_FAILURE() << "the game's camera node is no camera";
        return out;
    }
    const auto& [pose, opacity] = *s.ghosts.drawn;
    const float top = static_cast<float>(game.tuning.car_params.body_max().y.to_f64()) + 0.6f;
    const glm::vec3 anchor = pose.position + pose.orientation * glm::vec3(0.0f, top, 0.0f);
    const std::optional<glm::vec2> p = camera->project(anchor, game.inputs.window.screen_size);
    EXPECT_TRUE(p);
    if (p) out.anchor = *p;
    return out;
}

TEST_F(GhostTagInGame, TheRecordHoldersTagHangsOverTheGhostAheadOfTheCar) {
    GhostAhead ahead = race_ghost_ahead(*this);
    ASSERT_TRUE(ahead.game && ahead.game->hud_records.hud);
    Game& game = *ahead.game;
    kelvane_ui::UserInterface& ui = context().user_interfaces.at(game.hud_records.ui)->ui;
    EXPECT_EQ(game.hud_records.hud->shown(ui, "ghost_name"), "recordholder");
    // In front of the chase camera, above the middle of the window.
    EXPECT_GT(ahead.anchor.x, 320.0f);
    EXPECT_LT(ahead.anchor.x, 960.0f);
    EXPECT_GT(ahead.anchor.y, 0.0f);
    EXPECT_LT(ahead.anchor.y, 540.0f);
    const client::hud::Rect r = game.hud_records.hud->bounds(ui, "ghost_name");
    EXPECT_NEAR(r.x + 0.5f * r.width, ahead.anchor.x, 2.0f);
    EXPECT_NEAR(r.y + r.height, ahead.anchor.y, 2.0f);
    EXPECT_GT(r.width, 0.0f);

    // The pause menu takes the tag away in its first frame.
    game.state = GameState::MainMenu;
    frame(game, 0.005);
    EXPECT_FALSE(game.hud_records.ghost_tag_shown);
    EXPECT_FALSE(ui.try_get(game.hud_records.hud->lines.find("ghost_name")->second.text)->visible);
}

// The same frame under Xvfb, the HUD drawn as the game draws its interfaces
// over a plain backdrop, with a small red square on the projected anchor
// (client/tests/golden/ghost_tag_test_loop.png): the name "recordholder" in
// white with its dark outline, a little above and left of the window's
// middle, its bottom edge centred on the red square; nothing else.
TEST_F(GhostTagInGame, TheTagOverTheGhostMatchesItsGoldenPicture) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    auto server = kelvane_graphics_gl::GlGraphicsServer::create(kelvane_graphics_gl::testing::test_options());
    ASSERT_TRUE(server.has_value()) << server.error();
    auto resources = kelvane_impl::renderer::RendererResources::create(**server);
    ASSERT_TRUE(resources.has_value()) << resources.error();

    GhostAhead ahead = race_ghost_ahead(*this);
    ASSERT_TRUE(ahead.game && ahead.game->hud_records.ghost_tag_shown);
    kelvane_ui::UserInterface& ui = context().user_interfaces.at(ahead.game->hud_records.ui)->ui;
    kelvane_ui::Widget mark = kelvane_ui::make_border(
        kelvane_ui::solid(230, 30, 30), kelvane_ui::solid(230, 30, 30), kelvane_ui::Thickness::uniform(0));
    mark.width = 4.0f;
    mark.height = 4.0f;
    mark.desired_position = ahead.anchor - glm::vec2(2.0f);
    (void)ui.add(std::move(mark));
    const auto pixels = client::testing::draw_hud_frame(*server, *resources, ui, {70, 90, 120, 255});
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "ghost_tag_test_loop",
                                                              *pixels, 1280, 720));
}

}  // namespace hud_placement_game_test
}  // namespace client::app
