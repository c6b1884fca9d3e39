#pragma once
// The particle world of one car's wheel and body effects: dust, smoke,
// thrown ground, spray and sparks, and the two tyre-mark layers. It is
// stepped right after every 5 ms tick of the car's run and only reads the
// run: nothing here feeds back into the race. Seeded once and never
// reseeded, so the effects of a run depend only on the runs the world saw.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/audio/tune/sound_tune.hpp"
#include "client/effects/wheel_effects/marks.hpp"
#include "client/effects/wheel_effects/profile.hpp"
#include "client/effects/wheel_effects/stats.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::effects::wheel_effects {

inline constexpr float tick_s = 0.005f;
inline constexpr std::size_t max_puffs = 1800;
inline constexpr std::size_t max_bits = 2500;
inline constexpr std::size_t max_sparks = 500;
inline constexpr std::uint64_t world_seed = 0x9E3779B97F4A7C15ull;

struct GroundPlane {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
};

struct Puff {
    GroundPlane ground;
    glm::vec3 pos{0.0f}, vel{0.0f};
    float age = 0, life = 0, radius = 0, grow = 0, grow_secs = 0, angle = 0, spin = 0, opacity = 0, drag = 0,
          rise = 0;
    Rgb color{};
    // The radius at its age.
    float current_radius() const;
};

struct Bit {
    std::uint32_t landed = 0;
    float landed_at = 0;
    glm::vec3 pos{0.0f}, vel{0.0f};
    float age = 0, radius = 0, angle = 0, spin = 0, opacity = 0, drag = 0, bounce = 0, skid = 0;
    GroundPlane ground;
    Rgb color{};
};

struct Spark {
    std::uint8_t forks = 0;
    float fork_at = 0;
    glm::vec3 pos{0.0f}, vel{0.0f};
    float age = 0, life = 0;
    GroundPlane ground;
    float cooled = 0;
};

struct Glow {
    std::uint32_t on = 0;
    glm::vec3 pos{0.0f};
    float strength = 0;
};

// What one wheel stands on this step: 0 the track (or nothing), 1 a mover,
// 2 a loose body, with the carrier's pose.
struct Underfoot {
    std::uint64_t kind = 0;
    std::uint64_t index = 0;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    glm::vec3 position{0.0f};

    // The point in the carrier's own frame.
    MarkPoint carry(const MarkPoint& point) const;
};

// Emitter slots of a wheel's fractional counts.
enum Slot : std::size_t {
    SmokeSlot,
    DustSlot,
    BitsSlot,
    ClodsSlot,
    SplatterSlot,
    SkiSparksSlot,
    FlingPuffs,
    FlingBits,
    FlingClods,
    FlingSplatter,
    RoostPuffs,
    RoostBits,
    RoostClods,
    RoostSplatter,
    SlotCount
};

struct WheelFx {
    double coat_seen = 0.0;
    game::track::SurfaceKind coat_kind = game::track::SurfaceKind::Asphalt;
    std::array<float, SlotCount> carries{};
    bool grounded = false;
};

struct Exhaust {
    glm::vec3 pos{0.0f}, dir{0.0f, 1.0f, 0.0f};
    float length = 0, rate = 0;
    glm::vec3 ground{0.0f};
    bool big = false;
};

struct FxWorld {
    Marks marks{0.0f};
    Marks ruts{0.0007f};
    std::array<Underfoot, 4> underfoot{};
    std::vector<Puff> puffs;
    std::vector<Bit> bits;
    std::vector<Spark> sparks;
    std::vector<Exhaust> exhausts;
    std::optional<glm::vec3> last_car_pos;
    bool booster_on = false;
    float booster_throttle = 0;
    std::array<WheelFx, 4> wheels{};
    std::uint64_t rng = world_seed;
    client::audio::SoundTune tune{};
    std::array<Glow, 5> glows{};
    std::array<bool, 4> skis{};
    float scrape_carry = 0, wake_carry = 0;
    glm::vec3 car_vel{0.0f};
    float booster_carry = 0;
    FxStats stats{};
    bool show_booster = false;
    // The mud caked on the car's body, 0 clean to 1 covered: thrown up by
    // wheels turning on mud, washed off in water, cleared by a restart.
    float body_mud = 0;

    // One draw of the generator: a unit float in [0, 1), and the raw output.
    std::uint64_t next();
    float unit();
    float uniform(float a, float b) { return a + unit() * (b - a); }
    glm::vec3 jitter(float k);

    void puff(const PuffSpec& spec, glm::vec3 pos, glm::vec3 vel, const GroundPlane& ground, float t0);
    void bit(const BitSpec& spec, glm::vec3 pos, glm::vec3 vel, const GroundPlane& ground, float t0);
    // Moves every particle by one tick; the sparks that split, in order.
    std::vector<Spark> advance();
    void burst(const std::vector<Spark>& splitting);

    // One step after the car's tick.
    void step_run(const game::race::RunState& run, const game::track::Track& track,
                  const game::sim::car::CarParams& params, const client::audio::SoundTune& knobs);
    // Empties the world for a restarted run; the generator, the exhausts,
    // glows, statistics and the booster choice stay.
    void reset();
    // Drops the oldest particles beyond the caps.
    void cap();
    // Cakes or washes the body's mud for one tick of the run.
    void cake_body(const game::race::RunState& run, const game::sim::car::CarParams& params);
};

// Emitter counting: the carry and the amount, at most 8 a tick; the carry
// keeps the fraction and loses what the cap cut.
std::uint32_t count(float& carry, float amount);

// smoothstep over clamp(x, 0, 1).
float smooth01(float x);

}  // namespace client::effects::wheel_effects
