#pragma once
// What each 5 ms tick hands the ears: the music's cues of the drive (the
// countdown's rise, flight muffling the music, the kick of a landing and of
// the green light), the water rings of wheels dipping in, and how loud a
// car is heard from the listener. Per tick rather than per drawn frame, so a
// frame that runs several ticks misses no landing and no splash.
//
//   step_music_cues(cues, facts, tune);          // once per tick of the run
//   auto rings = water_rings(watch, wheels, speed, now);
//   float gain = heard_at(listener, car);

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"

namespace client::session::frame {

// The music's view of the drive, refreshed every tick.
struct MusicCues {
    bool airborne = false;
    float height = 0.0f;    // m above the ground under the car
    float air_time = 0.0f;  // s of this flight
    float peak = 0.0f;      // m, the flight's highest, falling slowly
    float muffle = 0.0f;
    float kick = 0.0f;
    float countdown = 0.0f;  // 0..1 through the start countdown
    float speed = 0.0f;      // km/h
};

// The run's tick as the cues need it.
struct CueFacts {
    bool in_countdown = false;
    std::uint64_t tick = 0;
    bool counting_down = false;     // a countdown the room or the start shows
    float rate = 1.0f;              // the game clock's rate
    double countdown_left_s = 0.0;  // until the countdown ends, on the client's clock
    bool airborne = false;          // no wheel touches the ground
    float height = 0.0f;            // m, when airborne
    float speed_ms = 0.0f;          // m/s
};

// Steps the cues one tick.
void step_music_cues(MusicCues& cues, const CueFacts& facts, const client::audio::SoundTune& tune);

// A source's gain at the listener: whole within 8 m, fading to nothing at 90.
float heard_at(glm::dvec3 listener, glm::dvec3 source);

// The heard car into the car sound's record: the knobs, its run, this
// tick's throttle, how near it is (`heard_at`) and how loud it is set.
void follow_heard_car(client::audio::AudioParams& params, const client::audio::SoundTune& tune,
                      const game::race::RunState& run, const game::sim::car::CarParams& car, float throttle,
                      float gain, float level);

// The player's wheels against the water, between ticks.
struct WaterWatch {
    std::array<bool, 4> wheels_in_water{};
    std::optional<double> last_ring_at;  // s of the client's clock
};

struct WaterRing {
    glm::dvec2 at{0.0};  // horizontal position, m (x and z)
    double time = 0.0;   // s of the client's clock
    float strength = 0.0f;
};

struct WheelInWater {
    glm::dvec3 centre{0.0};
    bool in_water = false;
};

// The rings of this tick: one for each wheel that has just dipped in, and
// while any wheel stays in water at more than 1 m/s one more, at most every
// 0.1 s, where the wet wheels are. A splash counts as the last ring, so the
// wake follows 0.1 s after it rather than on top of it.
std::vector<WaterRing> water_rings(WaterWatch& watch, const std::array<WheelInWater, 4>& wheels,
                                   float speed_ms, double now);

}  // namespace client::session::frame
