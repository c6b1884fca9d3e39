#pragma once
// The client: the engine's one plug-in. `Game` owns what the running game
// keeps between frames, each subsystem's record from its own folder, and
// its steps are tables of rows of those subsystems' duties in their order,
// each row naming the records its duty takes (`common/step_rows.hpp`; the
// tables in update.cpp, frame.cpp, tick_rows.hpp and session_flow.cpp).
//
//   auto game = Game::create(std::move(config), hosted_port);  // before the window
//   executor.add_plugin(std::move(game));
//
// Nothing here needs the window, the GPU or the audio device until `init`
// (the scene, its camera, the audio output, the first connection) and
// `on_graphics_context_initialized` (the graphics are ready; the update
// step does nothing but a screenshot hand-off before that).
//
// The client's running time `now` and every time kept against it are
// 64-bit seconds, so timers stay exact however long the game runs. The
// three connection time-outs count real time on the monotonic clock, which
// tests replace through `GameHooks`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include <glm/vec2.hpp>

#include "client/account/account_records.hpp"
#include "client/account/token_file.hpp"
#include "client/app/asked.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/graphics_apply.hpp"
#include "client/app/screenshot.hpp"
#include "client/app/shared_textures.hpp"
#include "client/app/start/config.hpp"
#include "client/app/track_arrival.hpp"
#include "client/app/upkeep.hpp"
#include "client/audio/game_audio.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/track_store.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/game_pads.hpp"
#include "client/input/gamepads.hpp"
#include "client/input/input_records.hpp"
#include "client/input/input_state.hpp"
#include "client/input/rumble.hpp"
#include "client/input/session_links.hpp"
#include "client/input/window_input.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/account_events.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/flow.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/saving.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace client::app {

using GameSettings = client::settings::GameSettings;

enum class GameState : std::uint8_t { MainMenu = 0, Handshaking = 1, Loading = 2, Playing = 3 };

std::string_view name(GameState state);

// What the client reads of the outside world that tests replace: the
// monotonic clock and the end of the process (which never returns in a run).
struct GameHooks {
    std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
        return std::chrono::steady_clock::now();
    };
    std::function<void(int status)> exit_process;  // empty: flush and end the process
    // Starts the installed build and ends this one; returns only with the
    // reason it could not. Empty: the updater's own relaunch.
    std::function<std::string(const std::filesystem::path& root)> relaunch;
    // The job of the shared textures' workers; the program's start hands in
    // `app::make_textures`. Empty: no worker runs, and each texture is made
    // where the track build first asks for it, as tests that step a track's
    // loading by frames want it.
    client::app::SharedTextures::Job texture_work;
};

// Ends the process with `status` through `hooks` (a test's hook returns),
// else after flushing the standard streams.
void exit_process(const GameHooks& hooks, int status);

// The connection time-outs are the room link's (net/room_link.hpp).
using client::net::SILENT_LOAD_LIMIT_S;

class Game final : public kelvane_impl::engine::Plugin {
public:
    // Builds the client before the window exists. Bad clock options, an
    // unknown scenario, an unreadable replay and an unknown --camera end the
    // process.
    static std::unique_ptr<Game> create(ClientConfig config, std::optional<std::uint16_t> hosted_port,
                                        GameHooks hooks = {});
    ~Game() override;

    using GameResult = kelvane_impl::engine::GameResult;
    using PluginContext = kelvane_impl::engine::PluginContext;

    GameResult init(std::optional<std::string_view> scene_path, PluginContext& context) override;
    GameResult update(PluginContext& context) override;
    // Once per drawn frame: the due ticks of play, held through the start
    // (`run_frame`, each tick `run_tick`: flows.hpp).
    GameResult before_rendering(PluginContext& context) override;
    // One 5 ms tick of play (`run_tick` over the game's records).
    void tick();
    GameResult on_os_event(const kelvane_impl::engine::OsEvent& event, PluginContext& context) override;
    GameResult on_graphics_context_initialized(PluginContext& context) override;
    GameResult on_ui_message(PluginContext& context, const kelvane_ui::UiMessage& message,
                             kelvane_impl::engine::UserInterfaceHandle user_interface) override;
    bool on_game_error(PluginContext& context, const kelvane_impl::engine::GameError& error) override;
    std::string_view assembly_name() const override { return "client"; }

    // ---- the main menu (key_flows.hpp's flows on the game's records) ----
    // One menu key: the menu's answer is carried out at once (`carry_out`).
    void menu_key(::client::menu::MenuKey key, PluginContext& context);
    // Carries out what the menu asked for.
    void menu_action(const ::client::menu::MenuAction& action, PluginContext& context);

    // ---- session flow, the network link and track loading ----
    void leave(kelvane_impl::scene::SceneContainer& scenes);
    void start_solo(PluginContext& context, std::size_t campaign_index);
    // The next track of the finished campaign track's cup, driven solo;
    // nothing while the run races, in a room, or on a cup's last track.
    void next_track(PluginContext& context);
    // The room's track: its map path as the room gave it, the drive hash the
    // room plays, and whether the room runs a circuit of some seconds.
    void enter_room_track(const kelvane_resource::ResourceManager& manager, std::string path,
                          const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given);
    // A run from the start line.
    void start_run();
    // The menu over the track, the session kept as it is.
    void pause();
    // Back to the track from the menu; a run not yet finished starts again.
    void resume();
    void start_connect();
    // One message of the room server; never fails.
    void handle_message(game::wire::messages::ServerMessage message,
                        kelvane_impl::engine::PluginContext& context);
    // The account's events of this step, each carried out in its order.
    void pump_account(PluginContext& context);

    // ---- resources, in the order they are released ----
    ClientConfig config;
    GameSettings settings;
    // The car's parameters in force and the stock ones, the knobs off stock
    // and their file, and the tuning panel.
    client::settings::tune_panel::TuningRecords tuning;
    // The HUD, the interface it is built in and what the HUD reads that has no other keeper yet.
    client::hud::HudRecords hud_records;
    // The audio output, the music, voice and ambience, the menu sounds and the sound knobs.
    client::audio::GameAudio sound;
    std::optional<session::Session> session;
    std::optional<scenario::ScenarioRunner> scenario;
    // The menu, its notice, the finish menu, what the menus show of the
    // account, the campaign and the votes, the settings' status line and
    // the tab screen's page.
    ::client::menu::MenuRecords menus;
    // The account's link, what its answers left (the card, the session's
    // flags, the ranked standing, the boards) and the self-updater.
    client::account::AccountRecords account_records;
    // The room kind, hosted port, ticket, menu link, noted builds and the room as the link learned it.
    client::net::RoomLink room_link;
    // The player's car's look, a record run the account pump handed over,
    // the menu's backdrop, the next solo start's choices and the replay watched.
    client::session::SessionRecords session_records;
    client::session::TrackArrival arrival;  // the track download in progress and a landed map read again
    // The graphics flags, the frame cap, the frame driver and what a frame measures.
    client::app::FrameRecords frame_records;

    // ---- plain values ----
    GameState state = GameState::MainMenu;
    session::camera::CameraRecords cameras;  // the view chosen, the chase camera and the camera node
    std::optional<kelvane_impl::scene::SceneHandle> scene;
    double now = 0.0;                         // s, the client's running time
    client::settings::SettingsSaving saving;  // when the settings are written next
    std::chrono::steady_clock::time_point started_at;

    // ---- input ----
    // The controls held, the rumble, the pads and the window's input.
    client::input::InputRecords inputs;
    GameHooks hooks;

    // ---- graphics settings in the running game (graphics_apply.cpp) ----
    // Makes the game follow a changed preference at once: each one's
    // keeper told, the graphics ones through graphics_apply.hpp
    // (`client::app::apply_pref` on the game's records).
    void apply_pref(client::settings::Pref pref, PluginContext& context);

    // ---- shared textures (textures_in_game.cpp) ----
    client::app::TextureRecords textures;  // the shared textures and the last track's needs of them

    // ---- screenshots (screenshot.cpp) ----
    client::app::Screenshots screenshots;

    // ---- what the game's dispatchers asked for (carry_out.hpp) ----
    client::app::Asked asked;
    // The asks carried out, each by its narrow flow, in their order; every
    // entry point that can ask ends with it.
    void carry_out(PluginContext& context);

    // Ends the process (a scripted run's verdict, an unknown scenario).
    void exit_process(int status);

private:
    Game() = default;
};

// "Game { state: MainMenu }": debug output shows the app state only.
std::string debug(GameState state);

}  // namespace client::app
