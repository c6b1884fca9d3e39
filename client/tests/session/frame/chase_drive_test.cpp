// The chase camera over the recorded test_loop drive, as the game draws it
// frame by frame: the camera node on its recorded path at a fixed 60 Hz
// clock, and under a scenario every chase frame judged by the camera check,
// a long frame gap at the start included.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/content/config_dir.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/session/camera/camera_check.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/tests/support/source_dir.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::app {
namespace chase_drive_test {

namespace fs = std::filesystem;

class ChaseDrive : public ::testing::Test {
protected:
    ChaseDrive() : before_(fs::current_path()) {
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
    ~ChaseDrive() override { fs::current_path(before_); }

    std::unique_ptr<Game> start() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
        game->inputs.window.screen_size = {640.0f, 360.0f};
        game->frame_records.frame_driver.clock = {[this] { return at_; },
                                                  [this](std::chrono::nanoseconds d) { at_ += d; }};
        game->start_solo(c, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        game->session_records.watch_replay = game::race::Replay::load(
            fs::path(common::testing::source_dir()) / "game/tests/golden/race_test_loop.replay");
        return game;
    }

    void frame(Game& game, double seconds) {
        at_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        game.now += seconds;
        auto c = context();
        EXPECT_TRUE(game.before_rendering(c).has_value());
    }

    static glm::vec3 car_start(Game& game) {
        const auto& p = game.session->run->car.position;
        return {static_cast<float>(p.x.to_f64()), static_cast<float>(p.y.to_f64()),
                static_cast<float>(p.z.to_f64())};
    }

    glm::vec3 camera_at(Game& game) {
        const auto& scene = executor.engine().scenes[*game.scene];
        return scene.graph[game.cameras.camera].base().local_transform().local_position().get();
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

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

// The frames the fixed clock draws, and every how many the node is read.
constexpr int DRIVE_FRAMES = 1560;  // 26 s: the start hold, the lap and its finish
constexpr int READ_EVERY = 60;

fs::path golden_path() {
    return fs::path(common::testing::source_dir()) / "client/tests/golden/chase_test_loop.txt";
}

// "frame x y z" lines, '#' lines left out.
std::vector<std::pair<int, glm::vec3>> read_golden() {
    std::ifstream in(golden_path());
    std::vector<std::pair<int, glm::vec3>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int frame = 0;
        glm::vec3 at{0.0f};
        if (fields >> frame >> at.x >> at.y >> at.z) rows.emplace_back(frame, at);
    }
    return rows;
}

TEST_F(ChaseDrive, TheCameraNodeFollowsTheRecordedDriveWhereItWasRecorded) {
    // Nobody holds the controls of a watched replay: the idle view would
    // take the screen over after 6 s.
    config.idle_camera = false;
    auto game = start();
    std::vector<std::pair<int, glm::vec3>> seen;
    for (int f = 1; f <= DRIVE_FRAMES; ++f) {
        frame(*game, 1.0 / 60.0);
        if (f % READ_EVERY == 0) seen.emplace_back(f, camera_at(*game));
    }
    // The drive got round: the camera followed a lap, not a parked car.
    ASSERT_TRUE(game->session->run->finish_tick) << "the recorded drive did not finish";
    // The car's own view draws the distance sharp (the load left it soft).
    const auto& options = executor.engine().scenes[*game->scene].rendering_options.get();
    EXPECT_EQ(options.dof_strength, 0.0f);
    EXPECT_GE(options.dof_start, 550.0f);

    if (const char* again = std::getenv("VELARKIN_REGENERATE_GOLDEN"); again && std::string(again) == "1") {
        std::ofstream out(golden_path());
        out << "# The camera node's position every 60 frames of the recorded test_loop drive\n"
               "# (game/tests/golden/race_test_loop.replay) drawn at a fixed 60 Hz clock.\n"
               "# frame x y z\n";
        char line[128];
        for (const auto& [f, at] : seen) {
            std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f\n", f, at.x, at.y, at.z);
            out << line;
        }
        GTEST_SKIP() << "wrote " << golden_path();
    }
    const std::vector<std::pair<int, glm::vec3>> golden = read_golden();
    ASSERT_EQ(golden.size(), seen.size()) << "no golden rows at " << golden_path();
    for (std::size_t i = 0; i < golden.size(); ++i) {
        EXPECT_EQ(golden[i].first, seen[i].first);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(seen[i].second[axis], golden[i].second[axis], 1e-4f)
                << "frame " << seen[i].first << " axis " << axis;
    }
}

TEST_F(ChaseDrive, AScenarioJudgesEveryChaseFrameAndALongFirstGapLooksThroughNothing) {
    config.idle_camera = false;
    for (const double first_gap : {1.0 / 60.0, 0.25, 0.8}) {
        auto game = start();
        game->scenario.emplace(*client::scenario::get_scenario("idle"));
        // The hold's frames at 60 Hz, then one long frame as the car sets
        // off, then 60 Hz again to the finish.
        bool gap_taken = false;
        std::uint32_t drawn_after_hold = 0;
        for (int f = 0; f < DRIVE_FRAMES && !game->session->run->finish_tick; ++f) {
            const bool held =
                game->frame_records.settle_frames > 0 || game->session->this_run.countdown.until > game->now;
            frame(*game, !held && !gap_taken ? first_gap : 1.0 / 60.0);
            gap_taken = gap_taken || !held;
            drawn_after_hold += gap_taken ? 1 : 0;
        }
        ASSERT_TRUE(game->session->run->finish_tick) << first_gap;
        const client::session::camera::CameraCheck& check = game->cameras.camera_check;
        EXPECT_GT(check.frames, drawn_after_hold) << first_gap << ": the hold and the drive were judged";
        EXPECT_EQ(check.blocked, 0u) << first_gap << ": " << check.failure.value_or("");
        EXPECT_GT(check.min_near, 0.0f) << first_gap;
        // The scenario's chase facts are the check's.
        const client::scenario::ScenarioFacts& facts = game->scenario->facts;
        EXPECT_EQ(facts.chase_frames, check.frames) << first_gap;
        EXPECT_EQ(facts.looked_through, check.blocked) << first_gap;
        EXPECT_EQ(facts.unguarded, check.unguarded_blocked) << first_gap;
        EXPECT_EQ(facts.eye_lift, check.max_lift) << first_gap;
        EXPECT_EQ(facts.near_plane, check.min_near) << first_gap;
        EXPECT_FALSE(facts.view_first) << first_gap;
    }
}

// The game's frame tells each tyre how many pixels a metre of it covers, from
// the frame's height, the shot's field of view and the eye's distance to its
// nearest wheel: the tread's pattern is worked out to that size, and a tyre
// told a size of a pixel a metre would draw its tread as one smooth grey.
TEST_F(ChaseDrive, TheTyresAreToldHowManyPixelsAMetreOfThemCovers) {
    config.idle_camera = false;
    auto game = start();
    for (int f = 0; f < 30; ++f) frame(*game, 1.0 / 60.0);
    ASSERT_TRUE(game->session->own.car);
    const car::car_mesh::CarNodes& car = game->session->own.car->mesh;
    const auto& graph = executor.engine().scenes[*game->scene].graph;
    const auto& node = graph[game->cameras.camera];
    const glm::vec3 eye = node.base().local_transform().local_position().get();
    const auto* camera = node.cast<kelvane_impl::scene::camera::Camera>();
    ASSERT_NE(camera, nullptr);
    const auto* perspective =
        std::get_if<kelvane_impl::scene::camera::projection::Perspective>(&camera->projection.get());
    ASSERT_NE(perspective, nullptr);
    const float scale = 360.0f / (2.0f * std::tan(0.5f * perspective->value.fov));
    const auto& root = graph[car.root].base().local_transform();
    ASSERT_EQ(car.tyre_materials.size(), car.tyre_spins.size());
    ASSERT_FALSE(car.tyre_materials.empty());
    for (std::size_t i = 0; i < car.tyre_materials.size(); ++i) {
        float nearest = std::numeric_limits<float>::max();
        for (const std::size_t w : car.tyre_spins[i].wheels) {
            const glm::vec3 centre = graph[car.wheels[w]].base().local_transform().local_position().get();
            const glm::vec3 at = root.local_position().get() + root.local_rotation().get() * centre;
            nearest = std::min(nearest, glm::distance(eye, at));
        }
        auto data = car.tyre_materials[i].data_ref();
        const auto* group =
            std::get_if<kelvane_material::material_binding::PropertyGroup>(data->binding_ref("properties"));
        ASSERT_NE(group, nullptr);
        const auto* blur = group->value.property_ref("tyreBlur");
        ASSERT_NE(blur, nullptr);
        const auto* told = std::get_if<kelvane_material::material_property::Vector3>(blur);
        ASSERT_NE(told, nullptr);
        EXPECT_NEAR(told->value.z, scale / nearest, 0.01f * scale / nearest) << "tyre group " << i;
    }
}

// A PNG as a frame buffer reads it back, rows from the bottom.
std::vector<std::uint8_t> png_bottom_up(const fs::path& png, std::size_t& width, std::size_t& height) {
    std::ifstream in(png, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto texture = kelvane_texture::Texture::load_from_memory(bytes, {});
    if (!texture) return {};
    const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind());
    if (rectangle == nullptr) return {};
    width = rectangle->width;
    height = rectangle->height;
    const std::size_t row = width * 4;
    std::vector<std::uint8_t> out(row * height);
    const auto level = texture->bytes();
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(level.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row), row,
                    out.begin() + static_cast<std::ptrdiff_t>(y * row));
    return out;
}

// The chase view 2 s into the drive (frame 120: the start hold has just let
// go, the car still on the line) drawn under Xvfb by the track viewer, which
// dresses test_loop as the game does and stands the stock car on the start:
// seen from 4.6 m behind and 1.82 m over it, the red car fills the lower
// middle with its tail to the viewer (rear wing, the dash's "000" between
// the back wheels), on the grey road of the start straight that runs to the
// horizon; the road's lighter edge and the olive infield open on the right,
// a thin far barrier on the left horizon, a blue sky with white clouds over
// the upper half.
TEST_F(ChaseDrive, TheChaseViewTwoSecondsInMatchesItsGoldenPicture) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display())
        GTEST_SKIP() << "no display: " << *missing;
    config.idle_camera = false;
    auto game = start();
    for (int f = 0; f < 120; ++f) frame(*game, 1.0 / 60.0);
    const auto& scene = executor.engine().scenes[*game->scene];
    const auto& node = scene.graph[game->cameras.camera];
    const glm::vec3 eye = node.base().local_transform().local_position().get();
    const glm::quat rotation = node.base().local_transform().local_rotation().get();
    const glm::vec3 target = eye + rotation * glm::vec3(0.0f, 0.0f, 10.0f);
    const auto* camera = node.cast<kelvane_impl::scene::camera::Camera>();
    ASSERT_NE(camera, nullptr);
    const auto* perspective =
        std::get_if<kelvane_impl::scene::camera::projection::Perspective>(&camera->projection.get());
    ASSERT_NE(perspective, nullptr);
    const float fov = glm::degrees(perspective->value.fov);
    // The view stands behind the car on the start, looking along the straight.
    const glm::vec3 start = car_start(*game);
    EXPECT_NEAR(glm::length(glm::vec2(eye.x - start.x, eye.z - start.z)), 4.6f, 0.05f);
    EXPECT_GT(eye.y, start.y + 1.5f);

    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "track_view";
    const common::testing::TempFolder folder("chase_drive_test");
    const fs::path capture = folder / "chase_test_loop.png";
    const fs::path log = folder / "chase_test_loop.log";
    const std::string command = fmt::format(
        "cd '{}' && KELVANE_SSAO_SEED=1 timeout 600 '{}' data/maps/test_loop/map.glb --car --view "
        "{:.4f},{:.4f},{:.4f},{:.4f},{:.4f},{:.4f} --fov {:.3f} --frames 1 --capture '{}' 2>'{}' >/dev/null",
        common::testing::source_dir(), program.string(), eye.x, eye.y, eye.z, target.x, target.y, target.z,
        fov, capture.string(), log.string());
    const int raw = std::system(command.c_str());
    std::ifstream said(log);
    const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << text;
    std::size_t width = 0, height = 0;
    const auto pixels = png_bottom_up(capture, width, height);
    ASSERT_FALSE(pixels.empty()) << "no capture at " << capture;
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "chase_test_loop",
                                                              pixels, width, height));
}

}  // namespace chase_drive_test
}  // namespace client::app
