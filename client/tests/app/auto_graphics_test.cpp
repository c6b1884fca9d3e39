// What this computer can draw: graphics-processor kinds by name, the tier
// rules, the tier choice with its save, the menu's step-down, the quality
// record and the frame cap.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/app/auto_graphics.hpp"
#include "client/app/game.hpp"
#include "client/app/graphics_apply.hpp"
#include "client/app/upkeep.hpp"
#include "client/settings/graphics_tier.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

using client::app::auto_graphics::GpuKind;
using client::app::auto_graphics::Hardware;
using client::settings::Tier;
using client::testing::ScopedHome;

namespace auto_graphics_test_detail {

struct TierLog {
    std::vector<std::pair<common::log::Level, std::string>> lines;

    TierLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level level, std::string_view message, void* user) {
                static_cast<TierLog*>(user)->lines.emplace_back(level, std::string(message));
            },
            this);
    }
    ~TierLog() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t count(std::string_view part) const {
        std::size_t n = 0;
        for (const auto& [level, text] : lines) n += text.find(part) != std::string::npos;
        return n;
    }
};

std::filesystem::path settings_file(const ScopedHome& home) {
    return home.settings() / "settings.json";
}

client::settings::GameSettings saved(const ScopedHome& home) {
    return client::settings::GameSettings::load_from(home.settings());
}

}  // namespace auto_graphics_test_detail

using auto_graphics_test_detail::saved;
using auto_graphics_test_detail::settings_file;
using auto_graphics_test_detail::TierLog;

TEST(GpuKind, NamesByTheFirstRowThatMatches) {
    const struct {
        std::string_view renderer;
        GpuKind kind;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", GpuKind::software},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GpuKind::weak_integrated},
        {"NVIDIA GeForce GT 1030/PCIe/SSE2", GpuKind::entry_discrete},  // before "geforce"
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", GpuKind::discrete},
        {"AMD Radeon Vega 8 Graphics (radeonsi, raven, LLVM 15)",
         GpuKind::integrated},  // "vega" before "raven"
        {"AMD Radeon Vega 3 Graphics", GpuKind::weak_integrated},
        {"Mesa Intel(R) Iris(R) Xe Graphics (TGL GT2)", GpuKind::integrated},
        {"Intel(R) Arc(tm) A770 Graphics", GpuKind::discrete},
        {"AMD Radeon RX 6600", GpuKind::discrete},
        {"AMD Radeon 780M", GpuKind::integrated},
        {"Radeon", GpuKind::discrete},
        {"Apple M2 Max", GpuKind::discrete},
        {"Apple M1", GpuKind::integrated},
        {"Apple Software Renderer", GpuKind::software},  // no "apple m" in it
        {"Mali-G78", GpuKind::weak_integrated},
        {"GeForce  \u00ae MX250", GpuKind::entry_discrete},  // the mark and the double space go
        {"Some Future Card 9000", GpuKind::unknown},
        {"", GpuKind::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<int>(client::app::auto_graphics::gpu_kind(c.renderer)),
                  static_cast<int>(c.kind))
            << c.renderer;

    const std::vector<std::string_view> names{"software renderer",    "weak integrated", "integrated",
                                              "entry level discrete", "discrete",        "unknown"};
    for (std::size_t k = 0; k < names.size(); ++k)
        EXPECT_EQ(client::app::auto_graphics::kind_name(static_cast<GpuKind>(k)), names[k]);
}

TEST(GpuKind, TierRulesLowerForThreadsMemoryAndTextures) {
    const auto machine = [](std::string renderer, std::optional<std::uint32_t> threads,
                            std::optional<std::uint32_t> memory_mb, std::optional<std::uint32_t> texture) {
        Hardware m;
        m.renderer = std::move(renderer);
        m.threads = threads;
        m.graphics_memory_mb = memory_mb;
        m.largest_texture = texture;
        return m;
    };
    const std::string rtx = "NVIDIA GeForce RTX 3060/PCIe/SSE2";
    const struct {
        Hardware machine;
        Tier tier;
        std::string_view why;
    } cases[] = {
        {machine("Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 8, std::nullopt, 16384), Tier::low,
         "weak integrated"},
        {machine(rtx, std::nullopt, std::nullopt, std::nullopt), Tier::high, "discrete"},
        {machine(rtx, 16, 12288, 32768), Tier::high, "discrete, plenty"},
        {machine(rtx, 5, std::nullopt, std::nullopt), Tier::high, "five threads keep it"},
        {machine(rtx, 4, std::nullopt, std::nullopt), Tier::medium, "four threads"},
        {machine(rtx, 3, std::nullopt, std::nullopt), Tier::medium, "three threads"},
        {machine(rtx, 2, std::nullopt, std::nullopt), Tier::low, "two threads"},
        {machine("AMD Radeon Vega 8 Graphics", 4, std::nullopt, std::nullopt), Tier::medium, "integrated"},
        {machine(rtx, 16, client::app::auto_graphics::memory_mb_of_kib(1048575), std::nullopt), Tier::low,
         "1023 MB"},
        {machine(rtx, 16, client::app::auto_graphics::memory_mb_of_kib(1048576), std::nullopt), Tier::medium,
         "1024 MB"},
        {machine(rtx, 16, 2048, std::nullopt), Tier::high, "2048 MB"},
        {machine(rtx, 16, std::nullopt, 8191), Tier::low, "small textures"},
        {machine(rtx, 16, std::nullopt, 8192), Tier::high, "8192 texels"},
        {machine("", std::nullopt, std::nullopt, std::nullopt), Tier::medium, "no OpenGL server"},
        {machine("llvmpipe (LLVM 15.0.6, 256 bits)", 16, std::nullopt, 16384), Tier::low, "software"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(client::settings::tier_name(client::app::auto_graphics::tier_for(c.machine)),
                  client::settings::tier_name(c.tier))
            << c.why;
    EXPECT_EQ(client::app::auto_graphics::memory_mb_of_kib(-5), 0u);
}

TEST(GpuKind, TheMachineLineNamesWhatIsKnownInItsOrder) {
    Hardware m;
    m.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    m.vendor = "Mesa";
    EXPECT_EQ(client::app::auto_graphics::describe(m),
              "graphics 'llvmpipe (LLVM 15.0.6, 256 bits)' (Mesa, software renderer)");
    m.graphics_memory_mb = 4096;
    m.threads = 2;
    m.screen = std::pair{1920u, 1080u};
    m.largest_texture = 16384;
    EXPECT_EQ(
        client::app::auto_graphics::describe(m),
        "graphics 'llvmpipe (LLVM 15.0.6, 256 bits)' (Mesa, software renderer), 4096 MB graphics memory, "
        "2 processor threads, screen 1920 x 1080, largest texture 16384");
}

TEST(TierChoice, PicksOncePerRendererArmsTheCheckAndSaves) {
    ScopedHome home;
    Hardware machine;
    machine.renderer = "llvmpipe (LLVM 15.0.6, 256 bits)";
    machine.threads = 16;

    client::settings::GameSettings settings;  // automatic, at the high preset
    client::session::frame::GraphicsCheck check;
    check.samples = {40.0f};
    check.median_menu_ms = 50.0f;
    {
        TierLog log;
        EXPECT_TRUE(client::app::auto_graphics::pick_tier(settings, machine, check));
        EXPECT_EQ(log.count("graphics picked for this computer: low"), 1u);
    }
    EXPECT_TRUE(check.armed);
    EXPECT_TRUE(check.samples.empty());
    EXPECT_EQ(check.median_menu_ms, 0.0f);
    const client::settings::GameSettings on_disk = saved(home);
    EXPECT_EQ(on_disk.graphics_tier, "low");
    EXPECT_EQ(on_disk.graphics_gpu, machine.renderer);
    EXPECT_FALSE(on_disk.pretty_mode);
    EXPECT_EQ(on_disk.fps_cap, 60u);

    // The same renderer again: no choice, no save, no new measurement.
    std::filesystem::remove(settings_file(home));
    check = {};
    EXPECT_FALSE(client::app::auto_graphics::pick_tier(settings, machine, check));
    EXPECT_FALSE(check.armed);
    EXPECT_FALSE(std::filesystem::exists(settings_file(home)));

    // Another renderer, or a tier text that names no tier, chooses afresh.
    for (const auto& [tier, gpu] : std::vector<std::pair<std::string, std::string>>{
             {"low", "NVIDIA GeForce RTX 3060/PCIe/SSE2"}, {"custom", machine.renderer}}) {
        settings.graphics_tier = tier;
        settings.graphics_gpu = gpu;
        client::app::auto_graphics::pick_tier(settings, machine, check);
        EXPECT_EQ(settings.graphics_gpu, machine.renderer) << tier;
        EXPECT_TRUE(std::filesystem::exists(settings_file(home))) << tier;
        std::filesystem::remove(settings_file(home));
    }
}

TEST(TierChoice, ManualGraphicsOnlyRecordTheTier) {
    ScopedHome home;
    Hardware machine;
    machine.renderer = "AMD Radeon Vega 8 Graphics";
    client::settings::GameSettings settings;
    settings.graphics_auto = false;
    client::session::frame::GraphicsCheck check;
    TierLog log;
    EXPECT_FALSE(client::app::auto_graphics::pick_tier(settings, machine, check));
    EXPECT_EQ(
        log.count("graphics tier for this computer: medium, but the driver's own picture settings stay"), 1u);
    EXPECT_FALSE(check.armed);
    const client::settings::GameSettings on_disk = saved(home);
    EXPECT_EQ(on_disk.graphics_tier, "medium");
    EXPECT_TRUE(on_disk.pretty_mode);
    EXPECT_EQ(on_disk.fps_cap, 240u) << "the player's own settings stay";
}

class StepDown : public ::testing::Test {
protected:
    StepDown() { config.no_update = true; }

    std::unique_ptr<Game> make(std::string tier, bool automatic) {
        auto game = Game::create(config, std::nullopt, {});
        game->frame_records.frame_cap = std::make_shared<std::atomic<std::uint32_t>>(240);
        client::settings::GameSettings& s = game->settings;
        s.graphics_auto = true;
        s.graphics_tier = tier;
        if (auto known = client::settings::machine_tier(tier)) client::settings::follow_computer(s);
        s.graphics_auto = automatic;
        s.graphics_gpu = "the card";
        std::filesystem::remove(settings_file(home));
        return game;
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 60.0f);
    }

    ScopedHome home;
    ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(StepDown, ASlowMenuLowersAnAutomaticTierOnceAndSaves) {
    const struct {
        std::string tier;
        bool automatic;
        std::string after;  // empty: nothing happens
        std::uint32_t cap;
    } cases[] = {
        {"high", true, "medium", 144}, {"medium", true, "low", 60},
        {"low", true, "", 240},  // the cap as it was
        {"high", false, "", 240},      {"custom", true, "", 240},
    };
    for (const auto& c : cases) {
        auto game = make(c.tier, c.automatic);
        const std::string said = c.tier + (c.automatic ? " automatic" : " manual");
        game->frame_records.frame_driver.graphics_check.slow = true;
        game->frame_records.frame_driver.graphics_check.median_menu_ms = 31.2f;
        TierLog log;
        auto plugin = context();
        if (client::app::auto_graphics::step_down(game->settings,
                                                  game->frame_records.frame_driver.graphics_check))
            game->apply_pref(client::settings::PrefTag::Graphics, plugin);
        EXPECT_FALSE(game->frame_records.frame_driver.graphics_check.slow)
            << said << ": the verdict is taken";
        if (c.after.empty()) {
            EXPECT_EQ(game->settings.graphics_tier, c.tier) << said;
            EXPECT_EQ(log.count("so the graphics step down"), 0u) << said;
            EXPECT_FALSE(std::filesystem::exists(settings_file(home))) << said;
        } else {
            EXPECT_EQ(
                log.count("the menu drew its median frame in 31 ms, so the graphics step down to " + c.after),
                1u)
                << said;
            EXPECT_EQ(saved(home).graphics_tier, c.after) << said;
            EXPECT_EQ(saved(home).graphics_gpu, "the card") << said;
        }
        EXPECT_EQ(game->frame_records.frame_cap->load(), c.cap) << said;
        // No verdict: the next step does nothing.
        std::filesystem::remove(settings_file(home));
        if (client::app::auto_graphics::step_down(game->settings,
                                                  game->frame_records.frame_driver.graphics_check))
            game->apply_pref(client::settings::PrefTag::Graphics, plugin);
        EXPECT_FALSE(std::filesystem::exists(settings_file(home))) << said;
    }
}

TEST_F(StepDown, ABackgroundWindowCapsAtSixty) {
    config.background_window = true;
    auto game = make("high", true);
    game->settings.fps_cap = 144;
    game->frame_records.apply_frame_cap(game->settings.fps_cap, game->config.background_window);
    EXPECT_EQ(game->frame_records.frame_cap_wanted, 60u);
    EXPECT_EQ(game->frame_records.frame_cap->load(), 60u);
}

TEST(GraphicsApply, QualityRecordAndFrameCapFollowTheSettings) {
    const struct {
        std::string fxaa;
        bool fxaa_on;
        bool fxaa_high;
    } fxaa_cases[] = {
        {"fxaa_high", true, true}, {"fxaa", true, false}, {"FXAA", false, false}, {"off", false, false}};
    for (const auto& c : fxaa_cases) {
        for (const bool shadows : {true, false}) {
            client::settings::GameSettings s;
            s.fxaa = c.fxaa;
            s.shadows = shadows;
            const kelvane_impl::renderer::QualitySettings q = client::app::startup_quality(s);
            EXPECT_EQ(q.use_fxaa, c.fxaa_on) << c.fxaa;
            EXPECT_EQ(q.fxaa_high, c.fxaa_high) << c.fxaa;
            EXPECT_EQ(q.csm_enabled, shadows) << c.fxaa;
            EXPECT_EQ(q.csm_shadow_map_size, 4096u);
            EXPECT_EQ(q.point_shadow_map_size, 2048u);
            EXPECT_EQ(q.spot_shadows_distance, 20.0f);
            // The record's switches read back as the setting they came from.
            EXPECT_EQ(client::app::fxaa_text(q), c.fxaa_on ? c.fxaa : "off") << c.fxaa;
            // A later change keeps what the set-up chose and takes the switches.
            client::settings::GameSettings other = s;
            other.shadows = !shadows;
            const kelvane_impl::renderer::QualitySettings changed = client::app::with_settings(q, other);
            EXPECT_EQ(changed.csm_enabled, !shadows);
            EXPECT_EQ(changed.csm_shadow_map_size, 4096u);
        }
    }
    const struct {
        std::uint32_t fps_cap;
        bool background;
        std::uint32_t in_force;
        std::uint32_t limiter;
    } caps[] = {{240, true, 60, 60},
                {0, true, 0, 0},
                {30, true, 30, 30},
                {20000, false, 20000, 10000},
                {144, false, 144, 144}};
    for (const auto& c : caps) {
        EXPECT_EQ(client::app::cap_in_force(c.fps_cap, c.background), c.in_force) << c.fps_cap;
        EXPECT_EQ(client::app::limiter_value(client::app::cap_in_force(c.fps_cap, c.background)), c.limiter)
            << c.fps_cap;
    }
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

// A lower tier shrinks a window that was centred for a larger screen; it must
// come back onto its display, and a window on the display stays put.
TEST(GraphicsApply, AShrunkWindowIsKeptOnItsDisplay) {
    struct Case {
        const char* what;
        client::app::ScreenRect window;
        client::app::ScreenRect display;
        std::optional<std::pair<int, int>> corner;
    };
    const client::app::ScreenRect screen{0, 0, 1280, 720};
    const std::vector<Case> cases{
        {"made for 1600 x 900, now 1280 x 720", {-160, -90, 1280, 720}, screen, std::pair{0, 0}},
        {"half off the right edge", {900, 100, 800, 600}, screen, std::pair{240, 60}},
        {"wholly on the display", {100, 50, 800, 600}, screen, std::nullopt},
        {"exactly the display", {0, 0, 1280, 720}, screen, std::nullopt},
        {"larger than the display", {-5, 0, 1600, 900}, screen, std::pair{0, 0}},
        {"a second display to the right", {1200, 0, 800, 600}, {1280, 0, 1920, 1080}, std::pair{1840, 240}},
        {"a display of no size", {-160, -90, 1280, 720}, {0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(client::app::kept_on_display(c.window, c.display), c.corner) << c.what;
}

}  // namespace
}  // namespace client::app
