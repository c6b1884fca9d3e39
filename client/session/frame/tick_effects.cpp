#include "client/session/frame/tick_effects.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "client/audio/params.hpp"

namespace client::session::frame {

namespace tick_effects_detail {

constexpr float TICK_SECONDS = 0.005f;
// Air shorter than this is a bump, not a flight: no muffle.
constexpr float MUFFLE_AFTER_S = 0.25f;
// A landing kicks only after this much air.
constexpr float KICK_AFTER_S = 0.35f;
constexpr float KICK_FULL_AFTER_S = 0.55f;  // more air than the threshold before the kick is whole
constexpr float RING_EVERY_S = 0.1f;

float smooth(float x) {
    return x * x * (3.0f - 2.0f * x);
}

}  // namespace tick_effects_detail

void step_music_cues(MusicCues& cues, const CueFacts& facts, const client::audio::SoundTune& tune) {
    using namespace tick_effects_detail;
    float level = 0.0f;
    if (facts.in_countdown) {
        float t = static_cast<float>(facts.tick) / 200.0f;
        float divisor = 1.2f;
        if (facts.counting_down) {
            const float left = facts.rate * static_cast<float>(std::max(facts.countdown_left_s, 0.0));
            t += std::min(std::max(0.0f, 1.8f - left), 1.8f);
            divisor = 3.0f;
        }
        level = std::clamp(t / divisor, 0.0f, 1.0f);
    }

    cues.speed = facts.speed_ms * 3.6f;
    cues.kick = std::max(cues.kick - 1.0f / 70.0f, 0.0f);
    cues.airborne = facts.airborne;
    cues.height = facts.airborne ? facts.height : 0.0f;

    if (facts.airborne) {
        // The first tick in the air starts the flight's peak.
        if (cues.air_time == 0.0f || facts.height > cues.peak)
            cues.peak = facts.height;
        else
            cues.peak = std::max(facts.height, cues.peak - tune.music_height_fall * TICK_SECONDS);
        cues.air_time += TICK_SECONDS;
        float target = 0.0f;
        if (cues.air_time >= MUFFLE_AFTER_S) {
            const float span = tune.music_height_full - tune.music_height_clear;
            const float x =
                std::clamp(span != 0.0f ? (cues.peak - tune.music_height_clear) / span : 1.0f, 0.0f, 1.0f);
            target = tune.music_flight_muffle * smooth(x);
        }
        const float glide = tune.music_height_glide_s > 0.0f ? tune.music_height_glide_s : TICK_SECONDS;
        cues.muffle += (target - cues.muffle) * (1.0f - std::exp(-TICK_SECONDS / glide));
    } else {
        if (cues.air_time >= KICK_AFTER_S) {
            const float more = std::clamp((cues.air_time - KICK_AFTER_S) / KICK_FULL_AFTER_S, 0.0f, 1.0f);
            cues.kick = std::max(cues.kick, 0.4f + 0.6f * more);
        }
        cues.air_time = 0.0f;
        const float clear = tune.music_landing_clear_s > 0.0f ? tune.music_landing_clear_s : TICK_SECONDS;
        cues.muffle = std::max(cues.muffle - tune.music_flight_muffle * TICK_SECONDS / clear, 0.0f);
    }

    if (facts.in_countdown) {
        cues.countdown = level;
    } else if (cues.countdown > 0.0f) {
        // The green light.
        cues.countdown = 0.0f;
        cues.kick = std::max(cues.kick, tune.music_go_kick);
    }
}

float heard_at(glm::dvec3 listener, glm::dvec3 source) {
    return client::audio::nearness(glm::distance(listener, source));
}

void follow_heard_car(client::audio::AudioParams& params, const client::audio::SoundTune& tune,
                      const game::race::RunState& run, const game::sim::car::CarParams& car, float throttle,
                      float gain, float level) {
    params.tune = tune;
    params.follow_run(run, car);
    params.throttle_input = throttle;
    params.master = level * gain;
    params.car_near = gain;
}

std::vector<WaterRing> water_rings(WaterWatch& watch, const std::array<WheelInWater, 4>& wheels,
                                   float speed_ms, double now) {
    using namespace tick_effects_detail;
    std::vector<WaterRing> rings;
    const float strength = std::clamp(speed_ms / 20.0f, 0.3f, 1.5f);
    glm::dvec2 wet_sum{0.0};
    int wet = 0;
    for (std::size_t w = 0; w < wheels.size(); ++w) {
        const WheelInWater& wheel = wheels[w];
        const glm::dvec2 at{wheel.centre.x, wheel.centre.z};
        if (wheel.in_water && !watch.wheels_in_water[w]) {
            rings.push_back({at, now, strength});
            watch.last_ring_at = now;
        }
        watch.wheels_in_water[w] = wheel.in_water;
        if (wheel.in_water) {
            wet_sum += at;
            wet += 1;
        }
    }
    if (wet > 0 && speed_ms > 1.0f && (!watch.last_ring_at || now - *watch.last_ring_at >= RING_EVERY_S)) {
        watch.last_ring_at = now;
        rings.push_back({wet_sum / static_cast<double>(wet), now, std::clamp(speed_ms / 30.0f, 0.15f, 0.8f)});
    }
    return rings;
}

}  // namespace client::session::frame
