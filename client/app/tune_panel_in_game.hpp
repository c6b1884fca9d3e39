#pragma once
// The tuning panel in the running game. A source build (one whose build
// time is 0) builds the panel, hidden, in the HUD's interface once the
// graphics are up; F10 opens it over solo practice, a hosted map or a room
// on this machine, and closes it again. While it is shown it takes the
// interface's messages of its widgets, the window's resizes and the mouse
// wheel; every knob it moves marks the tuning changed, so the file follows
// half a second later.
//
//   build_tune_panel(game.tuning, game.hud_records, uis, window, hud_scale);  // after the HUD
//   toggle_tune_panel(game.tuning, ui, allowed, ...);         // F10
//   tune_panel_message(game.tuning, sound_tune, hud_records, uis, session, room_link, now, message, handle);

#include <string_view>

#include <glm/vec2.hpp>

#include "client/app/game_fwd.hpp"
#include "common/own_text.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "client/hud/hud_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/session.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-ui/widget/message.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::app {

// A build made from the source tree carries no build time.
inline constexpr bool SOURCE_BUILD = VELARKIN_BUILD_TIME == 0;

inline constexpr common::OwnText SOLO_ONLY_NOTICE =
    "Tuning is for solo practice, a hosted map or a server on this machine";
inline constexpr double SOLO_ONLY_NOTICE_S = 4.0;

// The interface the panel lives in (the HUD's); null before it exists.
kelvane_ui::UserInterface* panel_ui(const client::hud::HudRecords& hud_records,
                                    kelvane_impl::engine::UserInterfaceContainer& interfaces);

// Builds the panel, hidden, in the HUD's interface when `source_build`
// (again after the HUD was built anew), sized for the window and the HUD
// scale setting; otherwise there is none.
void build_tune_panel(settings::tune_panel::TuningRecords& tuning, client::hud::HudRecords& hud_records,
                      kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 screen_size,
                      float hud_scale, bool source_build = SOURCE_BUILD);

// Whether the knobs may move now: no room, or the game's own hosted room, or
// a room server on this machine. A room elsewhere races others for real.
// `room` is the session's room side, none without a session.
bool tuning_allowed(const client::session::RoomSide* room, const client::net::RoomLink& room_link);

// The panel's key (`tuning.toggle`) in the game: a refusal shows why on
// the session's notice line (`notices`, none without a session) from
// `now`, and the HUD notes whether the panel shows.
void toggle_tune_panel(settings::tune_panel::TuningRecords& tuning, kelvane_ui::UserInterface* ui,
                       bool allowed, client::audio::SoundTune& sound, client::hud::HudRecords& hud_records,
                       client::session::Notices* notices, double now);

// The same key on the panel in the HUD's interface among `interfaces`,
// allowed as `tuning_allowed` tells for `room` and `room_link`; `room` and
// `notices` are the session's, none without a session.
void toggle_tune_panel(settings::tune_panel::TuningRecords& tuning, client::audio::SoundTune& sound,
                       client::hud::HudRecords& hud_records,
                       kelvane_impl::engine::UserInterfaceContainer& interfaces,
                       const client::session::RoomSide* room, client::session::Notices* notices,
                       const client::net::RoomLink& room_link, double now);

// One message of an interface; true when it was the open panel's. A knob
// it moves is noted at `now`.
bool tune_panel_message(settings::tune_panel::TuningRecords& tuning, client::audio::SoundTune& sound,
                        client::hud::HudRecords& hud_records,
                        kelvane_impl::engine::UserInterfaceContainer& interfaces,
                        const client::session::RoomSide* room, client::session::Notices* notices,
                        const client::net::RoomLink& room_link, double now,
                        const kelvane_ui::UiMessage& message, kelvane_impl::engine::UserInterfaceHandle from);

// The window was resized: the panel keeps to its right edge and height.
void place_tune_panel(settings::tune_panel::TuningRecords& tuning, const client::hud::HudRecords& hud_records,
                      kelvane_impl::engine::UserInterfaceContainer& interfaces, glm::vec2 window);

// The wheel over the open panel scrolls its rows, one row a notch (`lines`
// up is positive); true when the panel took it.
bool scroll_tune_panel(settings::tune_panel::TuningRecords& tuning,
                       const client::hud::HudRecords& hud_records,
                       kelvane_impl::engine::UserInterfaceContainer& interfaces, float lines);

}  // namespace client::app
