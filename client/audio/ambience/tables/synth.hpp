#pragma once
// The 33 kinds of synthesized ambience voice, by the names the ambience
// tables write in their `sound` cells. Kinds from `siren` on are events: one
// sound of limited length each time one is started; the others sound on and
// on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace client::audio::ambience::tables {

enum class Synth : std::uint8_t {
    wind,
    leaves,
    rain,
    surf,
    hum,
    traffic,
    drone,
    crickets,
    clock,
    stamp,
    whoosh,
    rotor,
    jet,
    prop,
    motor,
    whir,
    hiss,
    burner,
    crackle,
    bubbles,
    frogs,
    chimes,
    siren,
    thunder,
    beeper,
    clank,
    bell,
    boom,
    hoot,
    cry,
    splash,
    horn,
    drip,
};

inline constexpr std::size_t synth_count = 33;

inline constexpr std::array<std::string_view, synth_count> synth_names{
    "wind",    "leaves",  "rain",  "surf",   "hum",   "traffic", "drone",  "crickets", "clock",
    "stamp",   "whoosh",  "rotor", "jet",    "prop",  "motor",   "whir",   "hiss",     "burner",
    "crackle", "bubbles", "frogs", "chimes", "siren", "thunder", "beeper", "clank",    "bell",
    "boom",    "hoot",    "cry",   "splash", "horn",  "drip"};

constexpr std::string_view name(Synth kind) {
    return synth_names[static_cast<std::size_t>(kind)];
}

constexpr bool is_event(Synth kind) {
    return kind >= Synth::siren;
}

// The kind a `sound` cell names, if it names one.
constexpr std::optional<Synth> synth_named(std::string_view text) {
    for (std::size_t i = 0; i < synth_count; ++i)
        if (synth_names[i] == text) return static_cast<Synth>(i);
    return std::nullopt;
}

}  // namespace client::audio::ambience::tables
