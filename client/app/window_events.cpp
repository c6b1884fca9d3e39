#include "client/app/window_events.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/input/window_events.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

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

client::input::WindowSteps window_steps(const WindowEvents& r, Now now,
                                        kelvane_impl::engine::PluginContext& context) {
    using ::client::menu::MenuKey;
    client::settings::tune_panel::TuningRecords& tuning =
        r.get<client::settings::tune_panel::TuningRecords>();
    client::hud::HudRecords& hud_records = r.get<client::hud::HudRecords>();
    Screenshots& screenshots = r.get<Screenshots>();
    return {.leave = [r, &context] { leave(r, context.scenes); },
            .menu_env = [r] { return menu_env(r); },
            .menu_key = [r, now, &context](MenuKey key) { menu_key(r, key, now, context); },
            .menu_action =
                [r, now, &context](const ::client::menu::MenuAction& action) {
                    menu_action(r, action, now, context);
                },
            .finish_menu_up = [r] { return finish_menu_up(r); },
            .finish_menu_key = [r, now, &context](MenuKey key) { finish_menu_key(r, key, now, context); },
            .tune_panel_shown = [&tuning] { return tuning.shown(); },
            .toggle_tune_panel = [r, now, &context] { toggle_tune_panel(r, now, context.user_interfaces); },
            .place_tune_panel =
                [&tuning, &hud_records, &context](glm::vec2 size) {
                    client::app::place_tune_panel(tuning, hud_records, context.user_interfaces, size);
                },
            .scroll_tune_panel =
                [&tuning, &hud_records, &context](float lines) {
                    return client::app::scroll_tune_panel(tuning, hud_records, context.user_interfaces,
                                                          lines);
                },
            // The game scene's own frame into the debug folder.
            .debug_shot =
                [&screenshots, &scene = r.get<SceneSlot>(), &config = r.get<ClientConfig>(), &context] {
                    screenshots.capture(context.graphics_context, scene, config.debug_output_dir, "manual");
                },
            // The frame is read back as the next one is drawn; without a window
            // there is none to take.
            .screenshot =
                [&screenshots, &context] {
                    if (kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer()) {
                        renderer->capture_requested = true;
                        screenshots.screenshot_wanted = true;
                    }
                },
            .after_key = [r, now](std::span<const client::settings::Action> actions,
                                  bool pressed) { after_key(r, actions, pressed, now); },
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
        window_steps(r, now, context));
}

}  // namespace client::app
