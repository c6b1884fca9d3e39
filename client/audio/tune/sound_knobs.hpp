#pragma once
// The sound knobs: every adjustable value of `SoundTune` once, with its key,
// the section the tuning panel shows it under, its unit text, its range and
// whether its slider moves geometrically. Built once on first use over the
// fixed table and the two ambience tables, read-only afterwards.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/audio/tune/sound_tune.hpp"

namespace client::audio {

struct SoundKnob {
    using Getter = float (*)(const SoundTune&, std::uint32_t);
    using Setter = void (*)(SoundTune&, std::uint32_t, float);

    std::string key;  // also the knob's label
    std::string_view section;
    std::string_view unit;  // a label only: values are stored as shown
    Getter getter;
    Setter setter;
    std::uint32_t index = 0;  // the array entry a generated knob is bound to
    float min = 0, max = 1, stock = 0;
    bool logarithmic = false;

    float get(const SoundTune& tune) const;
    void set(SoundTune& tune, float value) const;
    bool is_stock(const SoundTune& tune) const { return get(tune) == stock; }
    void reset(SoundTune& tune) const { set(tune, stock); }
    // Where the value sits on the slider, 0..1 (below the range at 0, above
    // it and a NaN on a logarithmic slider at the ends).
    double slider_position(const SoundTune& tune) const;
    // The value a slider position stands for, within the range.
    float value_at(double position) const;
    void set_from_slider(SoundTune& tune, double position) const;
};

// Checks each knob as it is added and stops the program on the first that
// breaks a rule: an empty range, a logarithmic slider from 0 or below, a
// stock value outside the range, a key listed twice.
class SoundKnobBuilder {
public:
    void add(std::string key, std::string_view section, std::string_view unit, float min, float max,
             bool logarithmic, SoundKnob::Getter get, SoundKnob::Setter set, std::uint32_t index = 0);
    std::vector<SoundKnob> take() && { return std::move(knobs_); }

private:
    SoundTune stock_{};
    std::vector<SoundKnob> knobs_;
    std::set<std::string, std::less<>> keys_;
};

// The 605 knobs in 24 sections, built on the first call from any thread.
const std::vector<SoundKnob>& sound_knobs();
// The knobs whose value in `tune` is not their stock, in list order; a NaN
// counts as changed.
std::vector<const SoundKnob*> changed_sound(const SoundTune& tune);

}  // namespace client::audio
