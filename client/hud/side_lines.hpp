#pragma once
// The lines beside the race: the camera's help in the "hint" line, the
// circuit of the day, the debug overlay, the scoreboard's row count and
// size, the watching line of a spectator and the announcer's banner and
// notice, as pure functions of plain values. The HUD update gathers the
// game's state into these records each step.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hud/race_texts.hpp"
#include "common/shown_text.hpp"

namespace client::hud {

// ---- the camera's help ----

// The keys the free camera's help names, keyboard or pad labels as in use.
struct FreeCameraKeys {
    common::OwnText throttle;
    common::OwnText steer_left;
    common::OwnText brake;
    common::OwnText steer_right;
    common::OwnText shift_down;
    common::OwnText shift_up;
    common::OwnText fast;
    common::OwnText free_camera;
};
common::OwnText free_camera_hint(bool gamepad, const FreeCameraKeys& keys);

// What a finished run offers before the idle camera's words: the next
// track and driving again, driving again alone, or nothing while a replay
// is watched.
common::OwnText finished_prefix(bool next_track, bool watching, const common::OwnText& next_key,
                                const common::OwnText& restart_key);
// The idle camera's help: "Press any key to drive, …", or after the finish
// the prefix and "any other key returns to the car, …".
common::OwnText idle_camera_hint(bool finished, const common::OwnText& prefix,
                                 const common::OwnText& free_camera_key);

// ---- the circuit of the day ----

// The tiers' votes of one track, easy to extreme.
using TierVotes = std::array<std::uint32_t, 5>;
// The heading's rows, at most this wide.
inline constexpr std::size_t CIRCUIT_ROW_LETTERS = 64;
// The heading, then one row a track of the circuit: a marker (">" on the
// current one), the track's tier and its title.
Colored circuit_block(std::span<const common::ShownText> tracks, const std::optional<std::string>& current,
                      const common::OwnText& heading, const std::map<std::string, TierVotes>* votes);

// ---- the debug overlay ----

struct DebugFrame {
    float frame_ms = 0.0f;
    float fps = 0.0f;
    float worst_ms = 0.0f;
    std::uint32_t hitches = 0;
    float physics_ms = 0.0f;
    std::uint32_t physics_steps = 0;
    float draw_ms = 0.0f;
    float gpu_ms = 0.0f;
    float ui_ms = 0.0f;
    float plugin_ms = 0.0f;
    std::uint32_t draws = 0;
    std::optional<float> load;
};
struct DebugNet {
    std::uint64_t tick = 0;
    std::uint32_t run = 0;
    std::uint64_t acked_lag = 0;  // ticks
    std::uint32_t ping_ms = 0;
    std::size_t players = 0;
    std::uint64_t bytes_in = 0;
    std::uint64_t bytes_out = 0;
};
struct DebugWheel {
    std::uint8_t surface = 0;  // the track's surface kind
    float load = 0.0f;         // N
    float slip_ratio = 0.0f;
    float slip_angle = 0.0f;  // rad
    float grip_use = 0.0f;
    float fx = 0.0f;           // N
    float fy = 0.0f;           // N
    float travel = 0.0f;       // m
    float wheel_speed = 0.0f;  // rad/s
    bool on_ground = false;
};
struct DebugCar {
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    bool clutch_locked = false;
    float torque = 0.0f;  // N m
    float shift = 0.0f;
    float downforce = 0.0f;  // N
    float impact = 0.0f;
    std::array<DebugWheel, 4> wheels{};
};
// Every figure line of the overlay, each ending with a line feed.
common::OwnText debug_text(const DebugFrame& frame, const DebugNet& net, const DebugCar& car);

// ---- the scoreboard ----

// Rows of the scoreboard on a window h pixels high at scale s: what fits
// under its heading less nine, and 2 when fewer than 3 fit.
std::size_t tab_rows(float window_height, float s);
// The scoreboard's own hint, naming the mute key.
common::OwnText tab_hint(bool gamepad, const common::OwnText& mute_key);
// The scoreboard's text size: the factor (at most 1) that fits its longest
// line inside the window, and the width unit it was measured by.
struct TabSize {
    float size = 1.0f;
    float unit = 1.0f;
};
TabSize tab_size(std::string_view text, float window_width, float s);

// ---- the announcer ----

// How the line the announcer is speaking shows: 2 its words being spoken
// as the countdown banner, 3 its words on the notice line, else not at all.
struct VoiceShown {
    std::uint8_t graphic = 0;
    common::OwnText chunk;  // the words being spoken at this point of the line
    common::OwnText words;  // the whole line
};
struct VoiceTexts {
    common::OwnText countdown;
    std::optional<common::OwnText> notice;
};
// The countdown text after the announcer: a spoken chunk in capitals takes
// the banner only when the countdown has none.
VoiceTexts voice_texts(common::OwnText countdown, const std::optional<VoiceShown>& voice);

}  // namespace client::hud
