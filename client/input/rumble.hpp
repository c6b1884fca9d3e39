#pragma once
// Shaking the gamepads while the player drives their own run: each tick
// turns the run into a steady level and short pulses for the strong and the
// weak motor; each update step lets the pulses fade, makes the two
// force-feedback effects once, keeps them aimed at the pads that can shake
// and sets their gains.
//
//   rumble.follow(run, run_id, params, tune, track.effect_zones);  // per tick
//   rumble.apply(dt, playing, settings.vibration, pads);            // per step

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/audio/params.hpp"
#include "common/error.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/effect_zone.hpp"

namespace client::input {

enum class Motor : std::uint8_t { strong, weak };

// The force-feedback side of the gamepad library.
class RumblePads {
public:
    using Effect = std::uint32_t;
    using PadId = std::uint32_t;

    virtual ~RumblePads() = default;
    // The connected pads that can shake, in the library's order.
    virtual std::vector<PadId> pads() const = 0;
    // One endless effect on the motor at full magnitude, not yet started.
    virtual common::Result<Effect> make(std::span<const PadId> pads, Motor motor) = 0;
    virtual void drop(Effect effect) = 0;
    virtual common::Result<void> play(Effect effect) = 0;
    virtual common::Result<void> aim(Effect effect, std::span<const PadId> pads) = 0;
    // 0..1; whether it arrived is not checked.
    virtual void gain(Effect effect, float gain) = 0;
};

struct Rumble {
    struct Snapshot {
        std::vector<game::race::ZoneState> zones;
        std::uint64_t tick = 0;
        std::uint64_t checkpoints = 0;
        std::uint32_t run_id = 0;
        bool wet = false;
        game::race::Phase phase = game::race::Phase::Countdown;
        std::int8_t gear = 0;
    };

    std::optional<std::array<RumblePads::Effect, 2>> effects;  // strong, weak
    std::vector<RumblePads::PadId> ff_pads;
    bool unavailable = false;
    client::audio::AudioParams follower;
    std::optional<Snapshot> last;
    std::array<float, 2> pulses{};  // strong, weak
    std::array<float, 2> peaks{};
    std::array<float, 2> continuous{};

    // One tick of the player's own run.
    void follow(const game::race::RunState& run, std::uint32_t run_id,
                const game::sim::car::CarParams& params, const client::audio::SoundTune& tune,
                std::span<const game::track::EffectZone> zones);
    // Every level to 0; the effects stay made.
    void rest();
    // The update step's pass: outside play everything rests first.
    void apply(float dt, bool playing, float vibration, RumblePads& pads);
};

}  // namespace client::input
