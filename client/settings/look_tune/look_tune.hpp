#pragma once
// The look knobs: 85 named numbers that shape how the game's pictures are
// drawn (wheel and trail blur, the lowest sun, far shadow and cloud refresh,
// reflections, fog, bumpers, LED screens and turntable arrows, padded
// pieces, the life in the sky, the underglow). One process-wide record holds
// their current values behind a read-write lock; the visual subsystems copy
// it once per frame or build step:
//
//     const LookTune look = look_tune::look();  // one read lock, 85 floats, no allocation
//
// Only the tuning panel writes, one knob at a time, through the table of
// knobs (`look_knobs`), which gives each its dotted name, group, unit, range
// and stock value.

#include <array>
#include <cstddef>
#include <shared_mutex>
#include <string_view>

namespace client::settings::look_tune {

struct LookTune {
    float least_sun_degrees = 15.0f;
    float shadow_far_every = 2.0f;
    float cloud_refresh_secs = 0.25f;
    float reflection_shade = 0.35f;
    float follow_faces_per_second = 30.0f;
    float fog_height = 0.0f;      // from the stock fog shape
    float fog_air_height = 0.0f;  // from the stock fog shape
    float fog_air_depth = 0.0f;   // from the stock fog shape
    float tyre_blur_exposure = 1.0f / 120.0f;
    float tyre_blur_cap = 1.0f;
    float rim_blur_from_kmh = 15.0f;
    float rim_blur_full_kmh = 50.0f;
    float particle_trail_fade = 2.0f;
    float particle_trail_spacing = 1.2f;
    float particle_trail_most = 24.0f;
    float bumper_kick_drop = 0.12f;
    float bumper_kick_squeeze = 0.06f;
    float bumper_kick_snap_ms = 22.0f;
    float bumper_kick_return_ms = 170.0f;
    float bumper_flash = 3.0f;
    float bumper_flash_fade_ms = 650.0f;
    float bumper_glow = 2.4f;
    float bumper_idle = 0.35f;
    float bumper_rail_kick = 0.06f;
    float led_pitch = 0.075f;
    float led_fill = 0.7f;
    float led_core = 0.3f;
    float led_coat_depth = 0.02f;
    float led_coat_roughness = 0.12f;
    float led_sheen_roughness = 0.3f;
    float led_sheen = 0.15f;
    float led_mirror = 0.11f;
    float turntable_arrow_length = 18.0f;
    float turntable_arrow_width = 4.0f;
    float turntable_arrow_head = 5.0f;
    float turntable_arrow_in = 6.0f;
    float turntable_glow = 2.4f;
    float padded_band = 1.2f;
    float padded_seam_dip = 0.06f;
    float padded_wedges = 8.0f;
    float padded_roughness = 0.45f;
    float holo_height = 70.0f;
    float holo_ahead = 40.0f;
    float holo_ahead_secs = 1.0f;
    float holo_spread_across = 90.0f;
    float holo_spread_up = 50.0f;
    float holo_spread_along = 120.0f;
    float holo_seek = 0.15f;
    float holo_steer = 1.2f;
    float holo_separation = 40.0f;
    float holo_pace_least = 0.75f;
    float holo_pace_most = 1.25f;
    float holo_shuffle_secs = 30.0f;
    float holo_cruise_least = 6.0f;
    float holo_cruise_most = 14.0f;
    float holo_fastest = 130.0f;
    float holo_agility_least = 10.0f;
    float holo_agility_most = 35.0f;
    float holo_turn_lag = 0.35f;
    float holo_bank = 0.6f;
    float holo_over_car = 25.0f;
    float holo_over_ground = 20.0f;
    float holo_look_ahead = 1.5f;
    float holo_cushion = 30.0f;
    float holo_still_speed = 3.0f;
    float holo_still_secs = 3.0f;
    float holo_wander = 0.7f;
    float holo_wander_height = 110.0f;
    float holo_wander_pace = 3.0f;
    float holo_heading_lag = 0.6f;
    float starling_size = 1.0f;
    float starling_spacing = 6.0f;
    float starling_cruise = 13.0f;
    float starling_reaction = 0.2f;
    float starling_roll = 70.0f;
    float starling_wave_every = 6.0f;
    float contrail_gap = 40.0f;
    float contrail_form = 160.0f;
    float contrail_length = 2600.0f;
    float contrail_cover = 0.75f;
    float contrail_width = 5.0f;
    float contrail_spread = 90.0f;
    float contrail_merge = 400.0f;
    float contrail_far = 0.7f;
    float underglow_relief = 0.15f;

    // Every knob at its stock value; the fog knobs from the stock fog shape.
    static LookTune stock();

    bool operator==(const LookTune&) const = default;
};

inline constexpr std::size_t LOOK_KNOB_COUNT = 85;

// One knob of the table.
struct LookKnob {
    std::string_view name;   // "look." and the field's name
    std::string_view group;  // the tuning panel's group
    std::string_view unit;   // shown after the value; never empty
    float LookTune::*field = nullptr;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float stock = 0.0f;  // the field of the stock record

    float get(const LookTune& tune) const { return tune.*field; }
    // Stores the value as given: callers keep it within the range.
    void set(LookTune& tune, float value) const { tune.*field = value; }
    // Not equal to its stock value (not-a-number counts as different).
    bool differs_from_stock(const LookTune& tune) const { return !(get(tune) == stock); }
};

// The lock and the record it guards. Readers that need one field may take
// the shared lock themselves; writers take it alone.
struct LookStore {
    std::shared_mutex lock;
    LookTune tune = LookTune::stock();
};

// The one store, made from the stock record on first use from any thread.
LookStore& store();

// A copy of the current record.
LookTune look();

// The table, in panel order, built once on first use.
const std::array<LookKnob, LOOK_KNOB_COUNT>& look_knobs();

// Builds the table over a given stock record; stops the program with "look
// knob {name} has its stock value {v} outside {min}..{max}" when a stock
// value lies outside its range or is not a number.
std::array<LookKnob, LOOK_KNOB_COUNT> build_look_knobs(const LookTune& stock);

// Stores one knob's value under the write lock; `reset` stores its stock.
void set_knob(const LookKnob& knob, float value);
void reset_knob(const LookKnob& knob);

}  // namespace client::settings::look_tune
