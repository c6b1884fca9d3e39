// The render of a map's bumper pops: a car coasting into each of the first
// round pinball bumpers at three speeds, heard 9 m beside its run-up through
// the game's bumper mix.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "client/audio/bumper.hpp"
#include "client/audio/render/render.hpp"
#include "common/atomic_file.hpp"
#include "common/panic.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/track/track.hpp"

namespace client::audio::render {

namespace {

using game::sim::Fixed;
using game::sim::Vec3;

constexpr std::size_t most_posts = 3;
constexpr std::size_t steps_per_speed = 500;  // 2.5 s
constexpr std::uint32_t frames_per_step = 240;

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
}

Vec3 vec(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

struct RunUp {
    double theta = 0.0;
    Vec3 d;
    Vec3 ground;  // where the car starts
};

// The first of 16 directions from which a level road runs 14 m up to the
// post with nothing in the way.
std::optional<RunUp> run_up(const game::track::Track& track, glm::vec3 p) {
    for (int i = 0; i < 16; ++i) {
        const double theta = i * std::numbers::pi / 8.0;
        const double sx = std::sin(theta), cz = std::cos(theta);
        const Vec3 d = vec(sx, 0.0, cz);
        const Vec3 above = vec(p.x - 14.0 * sx, static_cast<double>(p.y) + 6.0, p.z - 14.0 * cz);
        const auto down = track.collision.raycast(above, vec(0, -1, 0), Fixed(12.0));
        if (!down) continue;
        const auto ahead = track.collision.raycast(down->point + vec(0, 0.4, 0), d, Fixed(11.5));
        const double up = down->normal.y.to_f64();
        if (up > 0.97 && !ahead) return RunUp{theta, d, down->point};
    }
    return std::nullopt;
}

// Values past 0.8 bend towards 1, as the live output's limiter does.
float soft_limit(float x) {
    const float k = 1.0f - 0.8f;
    const float a = std::fabs(x);
    if (a <= 0.8f) return x;
    return std::copysign(0.8f + k * std::tanh((a - 0.8f) / k), x);
}

}  // namespace

void run_bumpers(const std::filesystem::path& map, const RoundBumpers& round_bumpers,
                 const std::filesystem::path& wav) {
    auto loaded = game::track::Track::load(map);
    if (!loaded) common::panic(loaded.error().message);
    const game::track::Track& track = *loaded;
    const std::vector<glm::vec3> centres = round_bumpers(track.collision.surface_zones);
    if (centres.empty()) common::panic(fmt::format("{} has no round pinball bumper to render", map.string()));

    const SoundTune tune{};
    auto [link, mix] = bumper::make_mix(48000.0f);
    const auto car = game::sim::car::CarParams::gt_v10();
    std::vector<std::int16_t> samples;
    float peak = 0.0f;
    std::uint64_t clipped = 0, hits = 0;

    const auto frames = [&] {
        mix.begin_block(tune, 1.0f);
        for (std::uint32_t f = 0; f < frames_per_step; ++f) {
            const piece::Frame frame = mix.frame();
            const float l = soft_limit(frame.left), r = soft_limit(frame.right);
            peak = std::max({peak, std::fabs(l), std::fabs(r)});
            if (std::fabs(l) >= 1.0f || std::fabs(r) >= 1.0f) ++clipped;
            for (const float x : {l, r})
                samples.push_back(
                    static_cast<std::int16_t>(std::trunc(std::clamp(x * 32767.0f, -32768.0f, 32767.0f))));
        }
    };

    for (std::size_t i = 0; i < std::min(centres.size(), most_posts); ++i) {
        const std::size_t n = i + 1;
        const glm::vec3 p = centres[i];
        const std::optional<RunUp> way = run_up(track, p);
        if (!way) {
            say(fmt::format("[BUMPER] bumper {}: no level road runs up to it, skipped\n", n));
            continue;
        }
        const glm::vec3 ear = p +
                              9.0f * glm::vec3(-static_cast<float>(std::cos(way->theta)), 0.0f,
                                               static_cast<float>(std::sin(way->theta))) +
                              glm::vec3(0.0f, 2.5f, 0.0f);
        const glm::vec3 along(static_cast<float>(std::sin(way->theta)), 0.0f,
                              static_cast<float>(std::cos(way->theta)));
        for (const double v : {6.0, 14.0, 25.0}) {
            check_fits(samples.size() / 480 + steps_per_speed);
            auto state = game::sim::car::CarState::spawn_on_ground(car, track.collision, way->ground, way->d);
            state.velocity = way->d * Fixed(v);
            for (std::size_t w = 0; w < state.wheels.size(); ++w)
                state.wheels[w].omega = Fixed(v) / car.wheels[w].radius;
            bool met = false;
            for (std::size_t s = 0; s < steps_per_speed; ++s) {
                const game::sim::car::step::Surroundings around{track.collision, track.movers,
                                                                track.air_zones, s};
                game::sim::car::step::step_among(car, state, game::sim::CarInput{}, around,
                                                 game::sim::Modifiers{}, nullptr);
                if (const auto& hit = state.impact.bumper) {
                    met = true;
                    ++hits;
                    const float closing = static_cast<float>(hit->closing.to_f64());
                    const float thrown = static_cast<float>(hit->thrown.to_f64());
                    const glm::vec3 at(static_cast<float>(state.position.x.to_f64()),
                                       static_cast<float>(state.position.y.to_f64()),
                                       static_cast<float>(state.position.z.to_f64()));
                    const glm::vec3 to = at - ear;
                    const float distance = std::sqrt(glm::dot(to, to));
                    const float strength = std::clamp((closing - 1.0f) / 24.0f, 0.0f, 1.0f);
                    const float heard = bumper::heard_level(distance);
                    const float pan =
                        distance < 0.000001f ? 0.0f : std::clamp(glm::dot(to / distance, along), -1.0f, 1.0f);
                    say(fmt::format(
                        "[BUMPER] bumper {} at {:4.1f} m/s: hit {:.2f} s in, closing at {:4.1f} m/s, "
                        "thrown {:4.1f} m/s faster, strength {:.2f}, heard {:.2f}, pan {:+.2f}\n",
                        n, v, static_cast<double>(s) / 200.0, closing, thrown, strength, heard, pan));
                    link.play({strength, heard, pan});
                }
                frames();
            }
            if (!met) say(fmt::format("[BUMPER] bumper {} at {:4.1f} m/s: the car never met it\n", n, v));
        }
    }
    if (hits == 0) common::panic(fmt::format("no car met a bumper of {}", map.string()));
    const auto bytes = wav_bytes(samples);
    if (auto written = common::write_file_atomic(wav, std::as_bytes(std::span(bytes))); !written)
        common::panic(fmt::format("cannot write {}: {}", wav.string(), written.error().message));
    say(fmt::format("rendered {} bumper hits on {} to {}: {:.1f} s, peak {:.3f}, {} clipped samples\n", hits,
                    map.string(), wav.string(), static_cast<double>(samples.size()) / 2.0 / 48000.0, peak,
                    clipped));
    std::fflush(stdout);
}

}  // namespace client::audio::render
