#pragma once
// A running scenario's rows of the drawn frame (the frame's table is in
// app/frame.cpp): the mirror box hung before the camera is placed, and the
// surfaces the frame drew counted for a scenario that judges them. Without
// a scenario each does only what the frame does for itself.
//
//   row<&scenario::mirror_box>

#include <chrono>
#include <functional>
#include <optional>

#include "client/account/account_records.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/frame/frame_rows.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"

namespace client::scenario {

// Where the scenarios' own timelines start: the monotonic clock (the tests'
// to replace) and the client's start on it.
struct TimelineStart {
    const std::function<std::chrono::steady_clock::time_point()>& monotonic;
    std::chrono::steady_clock::time_point started_at;

    // The timeline's clock now (`timeline_clock`).
    float clock() const { return timeline_clock(monotonic(), started_at); }
};

// The mirror box hangs its ball before the camera is placed, which it may
// take over; the player's car repainted white when it asks, in the game's
// scene. Nothing without a scenario or the game's scene.
void mirror_box(std::optional<ScenarioRunner>& scenario, const client::session::frame::FrameScene& scene,
                std::optional<client::session::Session>& session,
                const client::settings::tune_panel::TuningRecords& tuning, const TimelineStart& timeline,
                client::settings::GameSettings& settings, client::session::SessionRecords& records,
                const client::account::AccountRecords& account_records);

// The session's drawn surfaces watched this frame, and a changed count
// told to a running scenario; nothing without the game's scene.
void surfaces_drawn(client::session::TrackDrawing& drawing, const client::session::frame::FrameScene& scene,
                    std::optional<ScenarioRunner>& scenario);

}  // namespace client::scenario
