// The waiting mode changed in the menu while the game runs in the engine's
// own loop on a real window of the test display, whose GLX refuses every
// swap interval. Each refused step is one warning naming the mode that was
// refused and the driver's reason, the row shows again the mode in force
// (the one the window came with, whatever the saved setting asked), and
// the game goes on updating and drawing. A window size larger than the
// screen keeps the window within it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "client/app/game.hpp"
#include "client/app/graphics_apply.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "client/tests/app/support/in_engine.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {
namespace menu_graphics_change_test {

namespace engine = kelvane_impl::engine;
using client::settings::PrefTag;
using Clock = std::chrono::steady_clock;

// How long the loop may run at most, in update steps: a run that never
// reaches its change or never goes on after it ends here and fails.
constexpr std::uint64_t MOST_UPDATES = 4000;

struct Change {
    const char* what;
    std::string saved_vsync;  // the waiting mode the game starts with
    std::string warning;
    std::string shown_after;  // the row's value text once the change is put back
};

struct Seen {
    bool changed = false;
    std::string shown_before;
    std::string shown_after;
    double now_at_change = 0.0;
    double now_after = 0.0;
    std::uint64_t updates_after = 0;
    std::uint64_t frames_after = 0;
    // The renderer's start of its latest frame, and whether it came after
    // the change.
    bool frame_after_change = false;
};

// Runs after the client in the plug-in list: once the graphics are ready and
// two frames are drawn it makes the change as the menu does, then lets the
// game run a few more update steps and frames before it ends the loop.
class MenuChange final : public engine::Plugin {
public:
    MenuChange(Game& game, const Change& change, Seen& seen) : game_(game), change_(change), seen_(seen) {}

    engine::GameResult update(engine::PluginContext& context) override {
        if (++updates_ > MOST_UPDATES) context.loop_controller.exit();
        if (!game_.frame_records.graphics_ready || frames_ < 2) return {};
        if (!seen_.changed) {
            change(context);
            return {};
        }
        ++seen_.updates_after;
        seen_.now_after = game_.now;
        if (seen_.updates_after >= 3 && seen_.frames_after >= 3) context.loop_controller.exit();
        return {};
    }

    engine::GameResult before_rendering(engine::PluginContext& context) override {
        ++frames_;
        if (!seen_.changed) return {};
        ++seen_.frames_after;
        // The frame drawn since this callback last ran has its start in the
        // renderer's statistics.
        if (const kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer())
            seen_.frame_after_change =
                seen_.frames_after > 1 && renderer->statistics.frame_start > changed_at_;
        return {};
    }

private:
    void change(engine::PluginContext& context) {
        // One step right on the row, as its key gives.
        seen_.shown_before = client::settings::prefs::pref_value(game_.settings, PrefTag::Vsync);
        game_.menu_action(client::menu::act::StepPref{PrefTag::Vsync, +1, true}, context);
        seen_.changed = true;
        changed_at_ = Clock::now();
        seen_.shown_after = client::settings::prefs::pref_value(game_.settings, PrefTag::Vsync);
        seen_.now_at_change = game_.now;
    }

    Game& game_;
    const Change& change_;
    Seen& seen_;
    std::uint64_t updates_ = 0;
    std::uint64_t frames_ = 0;
    Clock::time_point changed_at_;
};

class MenuGraphicsChange : public client::testing::GameInTheEngine {
protected:
    Seen run(const Change& change) {
        Seen seen;
        client::settings::GameSettings saved;
        saved.vsync = change.saved_vsync;
        EXPECT_TRUE(saved.save_to(home_.settings()).has_value());
        ClientConfig config;
        // The menu's backdrop asks for its track: nothing answers here.
        config.site = "http://127.0.0.1:1";
        engine::GraphicsContextParams params;
        params.window_attributes.width = 320;
        params.window_attributes.height = 200;
        GameInTheEngine::run(std::move(config), std::move(params),
                             [&](Game& game) { return std::make_unique<MenuChange>(game, change, seen); });
        return seen;
    }
};

TEST_F(MenuGraphicsChange, ARefusedChangeWarnsPutsBackWhatIsInForceAndTheGameGoesOn) {
    constexpr std::string_view REASON = "That operation is not supported";
    const Change changes[] = {
        {"vsync off to on", "off",
         fmt::format(
             "set_swap_interval(Wait(1)) failed at runtime — driver rejected vsync-on request, frames "
             "will tear. Check driver config (on Linux+NVIDIA: enable ForceCompositionPipeline in "
             "nvidia-settings, or set __GL_SYNC_TO_VBLANK=1).: {}; vsync stays off",
             REASON),
         "off"},
        // Saved "on", but the window was refused every wait: no wait is in force.
        {"vsync on to adaptive", "on",
         fmt::format(
             "set_swap_interval fallback Wait(1) failed at runtime after Adaptive was rejected — driver "
             "refuses both adaptive and standard vsync.: {}; vsync stays off",
             REASON),
         "off"},
        {"vsync adaptive, round to off", "adaptive",
         fmt::format("set_swap_interval(DontWait) failed at runtime — driver rejected vsync-off request: {}; "
                     "vsync stays off",
                     REASON),
         "off"},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        client::track_store_tests::SharedLog log;
        const Seen seen = run(change);
        ASSERT_TRUE(seen.changed) << "the game never reached the menu change";

        const std::vector<std::string> warnings = log.at_level(common::log::Level::warn);
        std::size_t refusals = 0;
        for (const std::string& w : warnings) refusals += w == change.warning ? 1 : 0;
        EXPECT_EQ(refusals, 1u) << ::testing::PrintToString(warnings);

        // The row showed the saved mode, and shows what is in force once the
        // change is put back.
        EXPECT_EQ(seen.shown_before, change.saved_vsync);
        EXPECT_EQ(seen.shown_after, change.shown_after);

        // The game went on: update steps that moved its clock, and frames
        // drawn after the change.
        EXPECT_GE(seen.updates_after, 3u);
        EXPECT_GT(seen.now_after, seen.now_at_change);
        EXPECT_GE(seen.frames_after, 3u);
        EXPECT_TRUE(seen.frame_after_change);
    }
}

// A window size chosen in the menu that is larger than the screen: the
// window is kept within the screen, the row keeps the choice.
class LargeSizeChange final : public engine::Plugin {
public:
    LargeSizeChange(Game& game, client::settings::Resolution& chosen,
                    std::optional<std::pair<int, int>>& size)
        : game_(game), chosen_(chosen), size_(size) {}

    engine::GameResult update(engine::PluginContext& context) override {
        if (++updates_ > MOST_UPDATES) context.loop_controller.exit();
        if (!game_.frame_records.graphics_ready || frames_ < 2 || size_) return {};
        game_.menu_action(client::menu::act::StepPref{PrefTag::Resolution, +1, true}, context);
        chosen_ = game_.settings.resolution;
        if (kelvane_graphics_gl::GlGraphicsServer* gl = client::app::gl_server(context)) {
            int width = 0;
            int height = 0;
            SDL_GetWindowSize(static_cast<SDL_Window*>(gl->sdl_window()), &width, &height);
            size_ = std::pair{width, height};
        }
        context.loop_controller.exit();
        return {};
    }
    engine::GameResult before_rendering(engine::PluginContext&) override {
        ++frames_;
        return {};
    }

private:
    Game& game_;
    client::settings::Resolution& chosen_;
    std::optional<std::pair<int, int>>& size_;
    std::uint64_t updates_ = 0;
    std::uint64_t frames_ = 0;
};

TEST_F(MenuGraphicsChange, ASizeLargerThanTheScreenKeepsTheWindowWithinIt) {
    client::settings::GameSettings saved;
    saved.resolution = {3440, 1440};
    saved.graphics_auto = false;
    ASSERT_TRUE(saved.save_to(home_.settings()).has_value());
    ClientConfig config;
    config.site = "http://127.0.0.1:1";
    engine::GraphicsContextParams params;
    params.window_attributes.width = 320;
    params.window_attributes.height = 200;
    client::settings::Resolution chosen;
    std::optional<std::pair<int, int>> size;
    GameInTheEngine::run(std::move(config), std::move(params),
                         [&](Game& game) { return std::make_unique<LargeSizeChange>(game, chosen, size); });
    ASSERT_TRUE(size.has_value()) << "the game never reached the menu change";
    EXPECT_EQ(chosen, (client::settings::Resolution{3840, 1600}));
    EXPECT_EQ(*size, (std::pair{static_cast<int>(kelvane_graphics_gl::testing::DISPLAY_WIDTH),
                                static_cast<int>(kelvane_graphics_gl::testing::DISPLAY_HEIGHT)}));
}

}  // namespace menu_graphics_change_test
}  // namespace client::app
