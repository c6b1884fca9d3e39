// A running scenario's rows of the drawn frame.
#include "client/scenario/frame_rows.hpp"

#include "client/session/session_view.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/session_flow.hpp"

namespace client::scenario {

void mirror_box(std::optional<ScenarioRunner>& scenario, const client::session::frame::FrameScene& scene,
                std::optional<client::session::Session>& session,
                const client::settings::tune_panel::TuningRecords& tuning, const TimelineStart& timeline,
                client::settings::GameSettings& settings, client::session::SessionRecords& records,
                const client::account::AccountRecords& account_records) {
    kelvane_impl::scene::Scene* drawn = scene.scene();
    if (!scenario || drawn == nullptr || !session) return;
    scenario->before_rendering(
        *drawn, client::session::view_of(*session), tuning.car_params, timeline.clock(), settings, [&] {
            client::session::repaint_local_car(session, records, settings, account_records.account, *drawn,
                                               tuning.car_params);
        });
}

void surfaces_drawn(client::session::TrackDrawing& drawing, const client::session::frame::FrameScene& scene,
                    std::optional<ScenarioRunner>& scenario) {
    kelvane_impl::scene::Scene* drawn = scene.scene();
    if (drawn != nullptr && client::session::frame::watch_drawn(drawing, drawn->graph) && scenario)
        scenario->facts.surfaces.drawn(drawing.drawn->last);
}

}  // namespace client::scenario
