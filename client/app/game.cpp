#include "client/app/game.hpp"
#include "client/app/flows.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <SDL.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/account/updater/relaunch.hpp"
#include "client/app/auto_graphics.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/app/window_events.hpp"
#include "client/app/window_hints.hpp"
#include "client/content/disk_io.hpp"
#include "client/paint/decals/sources.hpp"
#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/log_name.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"
#include "game/scenery/tables.hpp"
#include "game/wire/player_name.hpp"
#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace client::app {

namespace {

constexpr std::string_view GAME_LOG = "velarkin_client";
constexpr std::uint32_t GAMEPAD_SUBSYSTEMS = SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC;

// The waiting mode the current context keeps, as the `vsync` setting names
// it: a driver that fell back from the adaptive wait to the plain one keeps
// "on", and one that refused every wait keeps the interval it came with.
std::string vsync_in_force() {
    const int interval = SDL_GL_GetSwapInterval();
    if (interval < 0) return "adaptive";
    return interval > 0 ? "on" : "off";
}

std::string without_trailing_slashes(std::string address) {
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// Plain http is for a service on this machine only: a sign-in token never
// crosses a network in the clear.
bool plain_http_away(std::string_view address) {
    constexpr std::string_view scheme = "http://";
    if (common::ascii_lower(address.substr(0, scheme.size())) != scheme) return false;
    std::string_view rest = address.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host = rest;
    if (host.starts_with('[')) {
        host = host.substr(1, host.find(']') == std::string_view::npos ? host.size() : host.find(']') - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    return !(host == "127.0.0.1" || host == "::1" || host == "localhost");
}

std::uint64_t wall_ns() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return since.count() < 0 ? 0
                             : static_cast<std::uint64_t>(
                                   std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// What a finished self-update left beside the executable; a store build's
// store keeps its install.
void clear_update_leftovers() {
    if (client::account::updater::store_build()) return;
    if (const auto root = client::account::updater::desktop::install_root())
        client::account::updater::desktop::clean_up_at_start(*root);
}

// The steps of a start, in the order the game takes them, each taking the
// records it sets up.

// Host mode set the process clock already, the one its server runs on.
void start_clock(const ClientConfig& c, const client::net::RoomLink& room_link) {
    if (!room_link.hosted_port)
        game::race::clock::set(game::race::Clock::from_options(c.clock_start, c.clock_rate, c.clock_anchor));
}

void load_settings(GameSettings& settings, const ClientConfig& c) {
    settings = GameSettings::load();
    if (c.name) settings.player_name = game::wire::sanitize_player_name(*c.name);
}

// The scripted run `name` asks for, its runner made; none when no scenario
// has that name, which ends the process.
std::optional<scenario::Scenario> find_scenario(ScenarioSlot& runner, const GameHooks& hooks,
                                                const std::string& name) {
    std::optional<scenario::Scenario> scripted = scenario::get_scenario(name);
    if (!scripted) {
        std::fputs(
            fmt::format("unknown scenario '{}'. Known: {}\n", name, scenario::list_scenarios()).c_str(),
            stderr);
        exit_process(hooks, 1);
        return std::nullopt;
    }
    std::fputs(
        fmt::format("[TEST] Loading scenario: {} ({})\n", scripted->name, scripted->description).c_str(),
        stdout);
    std::fflush(stdout);
    runner.emplace(*scripted);
    return scripted;
}

void load_replay(client::session::SessionRecords& records, const ClientConfig& c) {
    if (!c.replay) return;
    records.watch_replay = game::race::Replay::load(*c.replay);
    const game::race::Replay& replay = *records.watch_replay;
    common::log::info(GAME_LOG, "replay {}: track '{}', {} inputs, finish {}", common::log::path(*c.replay),
                      common::log::outside_text(replay.track), replay.inputs.size(),
                      replay.finish ? game::race::format_time(*replay.finish) : std::string("none"));
}

// A scripted run never opens the gamepads.
void open_gamepads(client::input::InputRecords& inputs, const ScenarioSlot& scenario) {
    if (scenario) return;
    if (SDL_InitSubSystem(GAMEPAD_SUBSYSTEMS) == 0) {
        inputs.pad_keep.gamepads_open = true;
        inputs.gamepads = client::input::Gamepads::open();
    } else {
        common::log::warn(GAME_LOG, "gamepad support unavailable: {}", SDL_GetError());
    }
}

void first_state(GameState& state, client::audio::GameAudio& sound, const ClientConfig& c,
                 const client::net::RoomLink& room_link) {
    if (room_link.hosted_port || c.server || c.replay) {
        state = GameState::Handshaking;
    } else {
        state = GameState::MainMenu;
        sound.voice.greeting_pending = true;
    }
}

// The website's and the records service's addresses, and the account on
// them with the token saved in `folder`. Gives the website's address.
std::string open_account(client::account::AccountRecords& account_records, const ClientConfig& c,
                         const std::filesystem::path& folder) {
    if (plain_http_away(c.site))
        common::panic(fmt::format("--site {} is plain http away from this machine", c.site));
    if (c.records && plain_http_away(*c.records))
        common::panic(fmt::format("--records {} is plain http away from this machine", *c.records));
    std::string site = without_trailing_slashes(c.site);
    client::paint::decals::set_site(site);
    account_records.account =
        client::account::Account(site, c.records ? without_trailing_slashes(*c.records) : site,
                                 client::account::load_token(folder), folder);
    if (account_records.account.token) account_records.account.check();
    return site;
}

void start_updater(client::account::AccountRecords& account_records, const ClientConfig& c,
                   const std::string& site) {
    clear_update_leftovers();
    account_records.updater = client::account::updater::Updater::make(site);
    if (c.no_update) {
        common::log::info(GAME_LOG, "--no-update: this build looks for no newer one");
    } else {
        account_records.updater.start_check();
    }
}

// The music, the ambience and, for a silent scripted run, the mixes the
// update step then steps itself.
void start_sound(client::audio::GameAudio& sound, const ClientConfig& c, GameState state,
                 const std::filesystem::path& folder, const std::string& site, bool scripted) {
    // The menu song greets a start into the menus, not one straight onto a track.
    sound.music = client::audio::music::Music::make(client::audio::music::Playlist::built_in(), folder, site,
                                                    state == GameState::MainMenu && !c.campaign);
    sound.ambience.state = client::audio::ambience::Ambience::make(site);
    if (c.no_sound && scripted) {
        sound.own_music.emplace(client::audio::music::MusicMix::make(48000.0f));
        sound.voice.own.emplace(client::audio::voice::VoiceMix::make(48000.0f));
        sound.ambience.own.emplace(client::audio::ambience::AmbienceMix::make(48000.0f));
    }
}

void choose_camera(client::session::camera::CameraRecords& cameras, const ClientConfig& c,
                   const GameSettings& settings, const std::optional<scenario::Scenario>& scripted) {
    if (scripted && scenario::wants_orbit_camera(*scripted)) {
        cameras.camera_mode = session::CameraMode::Orbit;
    } else if (c.camera) {
        auto mode = session::camera_mode_named(*c.camera);
        if (!mode)
            common::panic(
                fmt::format("unknown camera mode '{}': use chase, hood, far, top or orbit", *c.camera));
        cameras.camera_mode = *mode;
    } else if (auto stored = session::camera_mode_named(settings.camera)) {
        cameras.camera_mode = *stored;
    } else {
        // A settings file from another build must not stop every start.
        common::log::warn(GAME_LOG, "settings: unknown camera mode '{}', chase is used", settings.camera);
        cameras.camera_mode = session::CameraMode::Chase;
    }
}

// Every start drives the stock car: the tuning file is the panel's record
// of the knobs it moved, written and never read back.
void choose_car(FrameRecords& frame_records, client::settings::tune_panel::TuningRecords& tuning,
                const GameSettings& settings) {
    frame_records.graphics_in_force =
        client::app::GraphicsInForce{settings.resolution, settings.borderless, settings.vsync};
    tuning.car_params = game::sim::car::CarParams::gt_v10();
    tuning.stock_params = game::sim::car::CarParams::gt_v10();
}

// Released in the order the game declares its records, configuration first
// and the network link and menu records last, not in C++'s reverse order.
using Releasing = flows::Records<ClientConfig, GameSettings, client::hud::HudRecords, client::audio::GameAudio,
                                 client::input::InputRecords, SessionSlot, ScenarioSlot,
                                 client::session::SessionRecords, FrameRecords>;
void release(const Releasing& r) {
    r.get<ClientConfig>() = ClientConfig{};
    r.get<GameSettings>() = GameSettings{};
    r.get<client::hud::HudRecords>().hud.reset();
    r.get<client::audio::GameAudio>().audio_output.reset();
    client::input::InputRecords& inputs = r.get<client::input::InputRecords>();
    inputs.gamepads.reset();
    if (std::exchange(inputs.pad_keep.gamepads_open, false)) SDL_QuitSubSystem(GAMEPAD_SUBSYSTEMS);
    r.get<SessionSlot>().reset();
    r.get<ScenarioSlot>().reset();
    r.get<client::session::SessionRecords>().watch_replay.reset();
    r.get<FrameRecords>().frame_cap.reset();
}

// A message of the tuning panel's interface; the room and the notices are
// the session's, when there is one.
using PanelMessage = flows::Records<client::settings::tune_panel::TuningRecords, client::audio::GameAudio,
                                    client::hud::HudRecords, SessionSlot, client::net::RoomLink>;
void panel_message(const PanelMessage& r, double now, kelvane_impl::engine::UserInterfaceContainer& interfaces,
                   const kelvane_ui::UiMessage& message, kelvane_impl::engine::UserInterfaceHandle from) {
    SessionSlot& session = r.get<SessionSlot>();
    client::app::tune_panel_message(r.get<client::settings::tune_panel::TuningRecords>(),
                                    r.get<client::audio::GameAudio>().sound_tune, r.get<client::hud::HudRecords>(),
                                    interfaces, client::session::room_of(session),
                                    session ? &session->notices : nullptr, r.get<client::net::RoomLink>(), now,
                                    message, from);
}

}  // namespace

std::string_view name(GameState state) {
    switch (state) {
        case GameState::MainMenu:
            return "MainMenu";
        case GameState::Handshaking:
            return "Handshaking";
        case GameState::Loading:
            return "Loading";
        case GameState::Playing:
            return "Playing";
    }
    return "MainMenu";
}

std::unique_ptr<Game> Game::create(ClientConfig config, std::optional<std::uint16_t> hosted_port,
                                   GameHooks hooks) {
    std::unique_ptr<Game> game(new Game());
    Game& g = *game;
    g.hooks = std::move(hooks);
    g.textures.shared.set_job(g.hooks.texture_work);
    g.config = std::move(config);
    g.room_link.hosted_port = hosted_port;

    start_clock(g.config, g.room_link);
    load_settings(g.settings, g.config);
    std::optional<scenario::Scenario> scripted;
    if (g.config.test_scenario) {
        scripted = find_scenario(g.scenario, g.hooks, *g.config.test_scenario);
        if (!scripted) return game;
    }
    load_replay(g.session_records, g.config);
    open_gamepads(g.inputs, g.scenario);
    first_state(g.state, g.sound, g.config, g.room_link);
    const std::filesystem::path folder = client::content::config_dir();
    g.tuning.overrides.path = g.config.tuning_file ? *g.config.tuning_file : folder / "tuning.json";
    g.tuning.car = g.config.car;
    const std::string site = open_account(g.account_records, g.config, folder);
    start_updater(g.account_records, g.config, site);
    start_sound(g.sound, g.config, g.state, folder, site, scripted.has_value());
    g.session_records.backdrop.backdrop_rng = wall_ns() ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    g.room_link.mode = g.config.room;
    choose_camera(g.cameras, g.config, g.settings, scripted);
    choose_car(g.frame_records, g.tuning, g.settings);
    g.started_at = g.hooks.monotonic();
    return game;
}

// Released in the order the fields are declared (`release`).
Game::~Game() {
    release(game_records(*this));
}

GameRecords game_records(Game& g) {
    return GameRecords{g.config,          g.settings,        g.tuning,      g.hud_records, g.sound,
                       g.session,         g.scenario,        g.menus,       g.account_records,
                       g.room_link,       g.session_records, g.arrival,     g.frame_records, g.state,
                       g.cameras,         g.scene,           g.saving,      g.inputs,      g.hooks,
                       g.textures,        g.screenshots,     g.asked};
}

std::string debug(GameState state) {
    return fmt::format("Game {{ state: {} }}", name(state));
}

void Game::exit_process(int status) {
    client::app::exit_process(hooks, status);
}

void exit_process(const GameHooks& hooks, int status) {
    if (hooks.exit_process) {
        hooks.exit_process(status);
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

Game::GameResult Game::init(std::optional<std::string_view>, PluginContext& context) {
    client::content::install_disk_io(context.resource_manager);

    namespace ks = kelvane_impl::scene;
    ks::Scene made = ks::Scene::create();
    // A new scene's options are marked changed already.
    made.rendering_options.get_value_mut_silent().ambient_lighting_color =
        kelvane_core::color::Color::opaque(70, 78, 92);
    // The camera sees out to the scenery's horizon, the distance the fog's
    // far air is made for.
    const auto far_plane = static_cast<float>(game::scenery::environment_rule("HORIZON_VIEW"));
    cameras.camera = made.graph.add_node(
        ks::camera::CameraBuilder(ks::base::BaseBuilder())
            .with_projection(ks::camera::PerspectiveProjection{1.3089969f, 0.25f, far_plane})
            .build_node());
    scene = context.scenes.add(std::move(made));

    if (!config.no_sound) sound.audio_output = client::audio::AudioOutput::start();
    if (sound.audio_output) sound.menu_sounds = sound.audio_output->piece_links().blips;
    if (state == GameState::Handshaking) client::app::start_connect(game_records(*this), Now{now});
    return {};
}

Game::GameResult Game::on_os_event(const kelvane_impl::engine::OsEvent& event, PluginContext& context) {
    client::app::on_os_event(game_records(*this), event, Now{now}, context);
    carry_out(context);
    return {};
}

Game::GameResult Game::on_graphics_context_initialized(PluginContext& context) {
    frame_records.preload_pending = true;
    // A new window shows the pointer.
    inputs.window.pointer_shown = true;
    kelvane_impl::engine::InitializedGraphicsContext* graphics = context.graphics_context.initialized();
    const kelvane_graphics_gl::GlGraphicsServer* gl = client::app::gl_server(context);
    const std::optional<std::uint32_t> x11 =
        gl != nullptr ? client::app::window_hints::x11_window(gl->sdl_window()) : std::nullopt;
    // A background window opens hidden so that it takes no focus; on X11 it
    // asks the window manager not to give it the focus when it is shown,
    // then it is shown once there is something to draw into it.
    if (config.background_window && graphics != nullptr) {
        if (x11)
            if (auto asked =
                    client::app::window_hints::set_cardinal(std::nullopt, *x11, "_NET_WM_USER_TIME", 0);
                !asked)
                common::panic(client::app::window_hints::unfocused_failure(asked.error()));
        if (graphics->window) graphics->window->set_visible(true);
    }
    // An X11 compositor may stop compositing a full-screen window, and a
    // desktop screenshot of it then comes out black.
    if (graphics != nullptr && x11)
        if (auto kept =
                client::app::window_hints::set_cardinal(std::nullopt, *x11, "_NET_WM_BYPASS_COMPOSITOR", 2);
            !kept)
            common::log::warn(GAME_LOG, "{}", client::app::window_hints::compositing_warning(kept.error()));
    // The window's creation may have been refused the saved waiting mode,
    // and a refused change later puts back what the driver really took.
    if (gl != nullptr) frame_records.graphics_in_force.vsync = vsync_in_force();
    // A scripted run draws what it asserts on whatever machine it runs on.
    bool tier_changed = false;
    if (!scenario && graphics != nullptr) {
        const client::app::auto_graphics::Hardware machine = client::app::auto_graphics::probe(*graphics);
        common::log::info(GAME_LOG, "this computer: {}", client::app::auto_graphics::describe(machine));
        tier_changed = client::app::auto_graphics::pick_tier(settings, machine,
                                                             frame_records.frame_driver.graphics_check);
    }
    // A record the renderer refuses leaves the one it has; the settings
    // apply again at their next change.
    if (graphics != nullptr && graphics->renderer)
        (void)graphics->renderer->set_quality_settings(client::app::startup_quality(settings));
    // A later graphics context keeps the HUD and the panel built over it.
    const bool first_hud = !hud_records.hud;
    client::app::build_hud(hud_records, inputs.window, settings.hud_scale, context);
    if (first_hud)
        client::app::build_tune_panel(tuning, hud_records, context.user_interfaces, inputs.window.screen_size,
                                      settings.hud_scale);
    if (tier_changed) apply_pref(client::settings::PrefTag::Graphics, context);
    // The shared textures start only now: a first start's tier may just
    // have turned pretty mode off, and a worker making the detail set for
    // nothing would hold up the first track on a weak machine.
    textures.ensure(client::app::pretty_mode_in_force(scenario, config, settings));
    frame_records.graphics_ready = true;
    return {};
}

Game::GameResult Game::on_ui_message(PluginContext& context, const kelvane_ui::UiMessage& message,
                                     kelvane_impl::engine::UserInterfaceHandle user_interface) {
    panel_message(game_records(*this), now, context.user_interfaces, message, user_interface);
    return {};
}

bool Game::on_game_error(PluginContext&, const kelvane_impl::engine::GameError&) {
    return false;
}

}  // namespace client::app
