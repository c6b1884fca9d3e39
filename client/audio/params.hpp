#pragma once
// The one record through which the game tells the audio side about the car,
// the run and the mix. One shared instance sits behind a mutex between the
// game and the audio thread; the render's and other owners' copies are plain
// values. `follow_run` derives the car and ground fields from a run.

#include <array>
#include <cstdint>
#include <optional>

#include "client/audio/tune/sound_tune.hpp"

namespace game::race {
struct RunState;
}
namespace game::sim::car {
struct CarParams;
struct WheelState;
}  // namespace game::sim::car

namespace client::audio {

// One heard ambience source slot, as the ambience selection publishes it.
struct SourceCue {
    std::uint32_t id = 0;
    float gain = 0;
    float pan = 0;
    float muffle = 0;
    std::uint32_t count = 0;
    std::uint16_t row = 0xFFFF;  // 0xFFFF: the slot is empty
};

// How the music reacts to the drive.
struct MusicReaction {
    float muffle = 0;
    float level_db = 0;
    float kick = 0;
    float rise = 0;
    float pump = 0;
};

struct WheelHistory {
    float last_travel_velocity = 0;
    std::uint8_t air_ticks = 0;  // calls in a row off the ground, saturating
    bool at_stop = false;
};

struct AudioParams {
    std::array<WheelHistory, 4> wheels{};
    std::array<double, 3> last_velocity{};
    std::array<double, 3> last_angular_velocity{};
    std::array<SourceCue, 8> ambience_scene{};
    SoundTune tune{};
    float rpm = 0;
    float effective_throttle = 0;
    float throttle_input = 0;
    float squeal = 0;
    float scrape = 0;
    float slip_speed = 0;
    float speed = 0;
    float master = 0.7f;
    float car_level = 0.8f;
    float car_near = 1.0f;
    // One-shot events: writers only raise or add to them; whoever takes the
    // record for a block clears them, so each reaches the synthesizer once.
    float impact = 0;
    float landing = 0;
    float landing_sing = 0;
    float knock = 0;
    float music_level = 0;
    MusicReaction music_shape{};
    float voice_level = 0;
    float ambience_level = 0;
    float ambience_share = 0;
    std::array<float, 3> remote_rpm{};
    std::array<float, 3> remote_near{};
    float rumble = 0;
    float wash = 0;
    float ski_hiss = 0;
    float ski_edge = 0;
    float ski_grind = 0;
    float mud = 0;
    float idle_rpm = 2300;
    float limiter_rpm = 20000;
    bool limiter_active = false;
    bool finished = false;
    bool airborne = false;
    bool clutch_locked = true;
    bool muted = false;  // the car is silent

    // Once per tick of the heard car: its run and ground into the record.
    void follow_run(const game::race::RunState& run, const game::sim::car::CarParams& params);

    void clear_events() { impact = landing = landing_sing = knock = 0; }
};

// Engine speed in rpm from the crankshaft's rad/s.
inline constexpr double rpm_per_rad_s = 9.5492965855137211;

// The listener's hearing of a car d metres away: whole within 8 m, gone at 90.
float nearness(double distance_m);

struct TyreSlide {
    float amount = 0;      // 0..1
    float slip_speed = 0;  // m/s at which the contact patch slides
};
// How audibly one tyre slides; nothing when it does not.
std::optional<TyreSlide> tyre_slide(const game::sim::car::WheelState& wheel, const SoundTune& tune);

}  // namespace client::audio
