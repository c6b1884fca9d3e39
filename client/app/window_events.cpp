#include "client/app/window_events.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/input/window_events.hpp"

namespace client::app {

namespace {

client::input::Stage window_stage(GameState state) {
    switch (state) {
        case GameState::MainMenu:
            return client::input::Stage::MainMenu;
        case GameState::Handshaking:
        case GameState::Loading:
            return client::input::Stage::Connecting;
        case GameState::Playing:
            return client::input::Stage::Playing;
    }
    return client::input::Stage::MainMenu;
}

// What the window's events ask of the game: the menu's view and the
// tuning panel's place read at once, everything that reaches across the
// game asked for and carried out after the event.
client::input::WindowSteps window_steps(const WindowEvents& r, kelvane_impl::engine::PluginContext& context) {
    using ::client::menu::MenuKey;
    client::settings::tune_panel::TuningRecords& tuning =
        r.get<client::settings::tune_panel::TuningRecords>();
    client::hud::HudRecords& hud_records = r.get<client::hud::HudRecords>();
    Asked& asked = r.get<Asked>();
    return {.leave = [&asked] { asked.ask(asks::Leave{}); },
            .menu_env = [r] { return menu_env(r); },
            .menu_key = [&asked](MenuKey key) { asked.ask(asks::MenuKey{key}); },
            .menu_action = [&asked](const ::client::menu::MenuAction& action) { asked.ask(action); },
            .finish_menu_up = [r] { return finish_menu_up(r); },
            .finish_menu_key = [&asked](MenuKey key) { asked.ask(asks::FinishKey{key}); },
            .tune_panel_shown = [&tuning] { return tuning.shown(); },
            .toggle_tune_panel = [&asked] { asked.ask(asks::TunePanel{}); },
            .place_tune_panel =
                [&tuning, &hud_records, &context](glm::vec2 size) {
                    client::app::place_tune_panel(tuning, hud_records, context.user_interfaces, size);
                },
            .scroll_tune_panel =
                [&tuning, &hud_records, &context](float lines) {
                    return client::app::scroll_tune_panel(tuning, hud_records, context.user_interfaces,
                                                          lines);
                },
            .debug_shot = [&asked] { asked.ask(asks::DebugShot{}); },
            .screenshot = [&asked] { asked.ask(asks::Screenshot{}); },
            .after_key =
                [&asked](std::span<const client::settings::Action> actions, bool pressed) {
                    asked.ask(asks::AfterKey{{actions.begin(), actions.end()}, pressed});
                },
            .end_loop = [&context] { context.loop_controller.exit(); }};
}

}  // namespace

void on_os_event(const WindowEvents& r, const kelvane_impl::engine::OsEvent& event, Now now,
                 kelvane_impl::engine::PluginContext& context) {
    client::input::on_os_event(
        event,
        {r.get<client::input::InputRecords>(), r.get<client::menu::MenuRecords>(),
         r.get<client::hud::HudRecords>(), client::session::room_of(r.get<SessionSlot>()),
         r.get<client::settings::GameSettings>(), context.user_interfaces},
        {.stage = window_stage(r.get<GameState>()),
         .scripted = r.get<ScenarioSlot>().has_value(),
         .now = now.s,
         .loading_cover = r.get<FrameRecords>().settle_frames},
        window_steps(r, context));
}

}  // namespace client::app
