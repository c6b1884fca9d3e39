#pragma once
// What a ground surface gives off under a wheel: the dust, debris, clods and
// mud drops it throws, what skis raise on it, its tyre smoke, the emission
// rates, the tint of its tyre marks and whether it is hard. A few knobs of
// the sound tuning reach in, so snow puffs and roost can be tuned live. What
// a ski raises follows the ground's ski class, the table the car sound
// grinds by.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "client/audio/ski_class.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "game/track/surface_kind.hpp"

namespace client::effects::wheel_effects {

using Rgb = std::array<std::uint8_t, 3>;

// How to make a puff: diameters in m, lives in s, growth in m over a time
// constant, drag 1/s, rise m/s² (negative sinks).
struct PuffSpec {
    float size_min = 0, size_max = 0;
    float life_min = 0, life_max = 0;
    float opacity = 0;
    float grow = 0;
    float grow_secs = 0;
    float drag = 0;
    float rise = 0;
    Rgb color{};
    friend bool operator==(const PuffSpec&, const PuffSpec&) = default;
};

// How to make a bit: one of three colours picked at random per bit.
struct BitSpec {
    float size_min = 0, size_max = 0;
    float opacity = 0;
    float drag = 0;
    float bounce = 0;
    float skid = 0;
    float spin = 0;  // largest rotation speed, rad/s
    std::array<Rgb, 3> colors{};
    friend bool operator==(const BitSpec&, const BitSpec&) = default;
};

// What a ski raises. The variant's index is the surface's ski class
// (`audio::SkiClass`).
namespace ski {
struct Sparks {
    friend bool operator==(Sparks, Sparks) = default;
};
struct DirtSparks {
    friend bool operator==(DirtSparks, DirtSparks) = default;
};
struct Shavings {
    BitSpec bits;
    PuffSpec dust;
    friend bool operator==(const Shavings&, const Shavings&) = default;
};
struct IceSpray {
    friend bool operator==(IceSpray, IceSpray) = default;
};
struct None {
    friend bool operator==(None, None) = default;
};
}  // namespace ski
using SkiFx = std::variant<ski::Sparks, ski::DirtSparks, ski::Shavings, ski::IceSpray, ski::None>;
static_assert(std::variant_size_v<SkiFx> == static_cast<std::size_t>(client::audio::SkiClass::None) + 1);
static_assert(std::is_same_v<
              std::variant_alternative_t<static_cast<std::size_t>(client::audio::SkiClass::Shavings), SkiFx>,
              ski::Shavings>);

struct Clods {
    float share = 0;  // per metre slid
    BitSpec spec;
    friend bool operator==(const Clods&, const Clods&) = default;
};

struct Splatter {
    float glide_share = 0, slide_share = 0;
    BitSpec spec;
    friend bool operator==(const Splatter&, const Splatter&) = default;
};

struct SurfaceFx {
    std::optional<PuffSpec> dust;
    std::optional<BitSpec> bits;
    std::optional<Clods> clods;
    std::optional<Splatter> splatter;
    SkiFx ski = ski::None{};
    float smoke = 0;  // tyre smoke per metre slid
    PuffSpec smoke_spec;
    float roll_dust = 0;   // puffs per metre rolled
    float slide_dust = 0;  // puffs per metre slid
    float slide_bits = 0;
    float glide_bits = 0;
    float roost = 0;
    float spray = 0;
    float roll_mark = 0;  // opacity of a rolling tyre's mark
    float skid_mark = 0;  // of a sliding tyre's
    std::array<float, 3> mark_tint{};
    bool hard = false;
    bool water = false;
    friend bool operator==(const SurfaceFx&, const SurfaceFx&) = default;
};

SurfaceFx profile(game::track::SurfaceKind kind, const client::audio::SoundTune& tune);

// Used instead of a surface's profile for a wheel standing in water.
SurfaceFx water_fx();

// Specs that do not depend on the ground.
PuffSpec mist_spec(const client::audio::SoundTune& tune);
PuffSpec booster_spec();
PuffSpec exhaust_spec_small();
PuffSpec exhaust_spec_big();
BitSpec ice_spray_spec();

// A mark tint as the bytes of the mark's colour: half the tint, per channel.
Rgb mark_colour(const std::array<float, 3>& tint);

}  // namespace client::effects::wheel_effects
