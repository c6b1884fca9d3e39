#pragma once
// The tuning overrides: the knobs that differ from stock, kept in the
// tuning file (`--tuning-file`, else `tuning.json` in the settings folder)
// half a second of game clock after the last change. The game never reads
// the file back at start: every start drives the stock car. `read_back`
// takes a written file up again, which is how its round trip is checked.
//
//   Tuning tuning{.path = game.tuning_path};
//   tuning.read_back(params, sound);            // a written file taken up again
//   tuning.changed(now);                         // a knob moved
//   tuning.tick(now, params, sound, car_name);   // every update step
//   tuning.flush(params, sound, car_name);       // leaving the track

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "client/audio/tune/sound_tune.hpp"
#include "common/error.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/tuning/tuning_file.hpp"

namespace client::settings::tune_panel {

// The quiet time after the last change before the file is written.
inline constexpr float SAVE_AFTER_SECS = 0.5f;
// How long a failed write waits before it is tried again.
inline constexpr float RETRY_AFTER_SECS = 5.0f;

struct Tuning {
    std::filesystem::path path{};
    // The game clock of the latest unsaved change; the save is due half a
    // second after it.
    std::optional<float> pending{};
    // The file at the path did not parse: it is the developer's to mend, and
    // is never written over this session.
    bool keep_file = false;

    // Reads the file back onto the knobs: "exact" onto the physics knobs,
    // "value" onto the sound and look knobs, each found by "path" and kept
    // within its range. A missing file changes nothing; a path no knob has
    // is warned about and skipped; a file that does not parse changes
    // nothing and is kept as it is.
    void read_back(game::sim::car::CarParams& params, client::audio::SoundTune& sound);

    // A knob changed at game clock `now`.
    void changed(float now);

    // Saves when a change has stood still for half a second.
    void tick(float now, const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
              std::string_view car);
    // Saves at once when a change is waiting (leaving a track or room).
    void flush(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
               std::string_view car);

    // Writes the knobs that differ from stock, or removes the file when none
    // does; logs what it saved. A failure is logged and returned, and the
    // change stays pending.
    common::Result<void> save(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
                              std::string_view car);

    // The physics and the sound knobs that differ from stock.
    static std::pair<std::uint32_t, std::uint32_t> counts(const game::sim::car::CarParams& params,
                                                          const client::audio::SoundTune& sound);
    // The same counts, taken again only when a knob moved since the last
    // call: the HUD asks every update, and walking every knob each time
    // costs more than the rest of its lines. The knobs are compared whole
    // with those last counted, so a change made any way at all (a slider,
    // a reset, the file read back, a plain assignment) is seen.
    std::pair<std::uint32_t, std::uint32_t> changed_counts(const game::sim::car::CarParams& params,
                                                           const client::audio::SoundTune& sound);

    // The knobs the last `changed_counts` were taken on, and what they gave.
    struct Counted {
        game::sim::car::CarParams params;
        client::audio::SoundTune sound;
        std::pair<std::uint32_t, std::uint32_t> counts;
    };
    std::optional<Counted> counted{};
};

// The record of the knobs that differ from stock, in table order.
game::sim::tuning::TuningFile overrides(const game::sim::car::CarParams& params,
                                        const client::audio::SoundTune& sound, std::string_view car);

}  // namespace client::settings::tune_panel
