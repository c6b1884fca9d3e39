#pragma once
// One view over the three kinds of tuning knob, as the tuning panel shows
// them: the car's physics knobs, the sound knobs and the look knobs. Values
// are handed over as doubles; a sound or look knob keeps a float.
//
//   for (const KnobRef knob : all_knobs())
//       if (!knob.is_stock(params, sound)) show knob.name() with format_value(knob.value(...), knob.unit());

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/audio/tune/sound_tune.hpp"
#include "common/own_text.hpp"
#include "game/sim/car/params.hpp"

namespace client::settings::tune_panel {

enum class KnobKind : std::uint8_t { physics, sound, look };

// A word of the knob tables (a knob's short name, its group, its unit): the
// game's own, so the panel's texts are own text made of them
// (common/own_text.hpp). Only the tables and a literal of the game's make one.
class KnobWord {
public:
    template <std::size_t N>
    consteval KnobWord(const char (&literal)[N])  // NOLINT: a literal is the game's word
        : text_(literal, N - 1) {
        if (!common::own_text_detail::fit_literal(text_))
            common::own_text_detail::literal_holds_a_control_or_broken_utf8();
    }
    std::string_view text() const { return text_; }

private:
    constexpr explicit KnobWord(std::string_view text) : text_(text) {}
    friend struct KnobRef;
    friend KnobWord group_word(std::size_t index);
    std::string_view text_;
};

struct KnobRef {
    KnobKind kind = KnobKind::physics;
    std::size_t index = 0;  // the knob's row in its own table

    std::string_view name() const;  // dotted: "wheels.front.spring_rate", "look.fog_height"
    std::string_view group() const;
    std::string_view unit() const;
    // The same words as the panel shows them: the name after its last dot,
    // the group and the unit.
    KnobWord short_name() const;
    KnobWord group_word() const { return KnobWord(group()); }
    KnobWord unit_word() const { return KnobWord(unit()); }
    double min() const;
    double max() const;
    double stock() const;
    bool logarithmic() const;  // look knobs move linearly

    double value(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound) const;
    // Equal to the stock value; a value that is not a number never is.
    bool is_stock(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound) const;
    double slider_position(const game::sim::car::CarParams& params,
                           const client::audio::SoundTune& sound) const;
    void set_from_slider(game::sim::car::CarParams& params, client::audio::SoundTune& sound,
                         double position) const;
    // Writes `value` kept within the knob's range (a look knob under the
    // look store's write lock).
    void set(game::sim::car::CarParams& params, client::audio::SoundTune& sound, double value) const;
    void reset(game::sim::car::CarParams& params, client::audio::SoundTune& sound) const;

    bool operator==(const KnobRef&) const = default;
};

// Every physics knob in table order, then every sound knob, then every look
// knob.
const std::vector<KnobRef>& all_knobs();
// The distinct groups of `all_knobs` in order of first appearance.
const std::vector<std::string_view>& groups();
// The group at `index` of `groups()` (the last for an index past the end).
KnobWord group_word(std::size_t index);

// The slider of `knob` reported `position`. The slider's own echo of a
// position the panel moved it to (within 1e-6 of where the knob sits) is no
// change and gives false; otherwise the knob follows the slider: true.
bool take_slider(const KnobRef& knob, game::sim::car::CarParams& params, client::audio::SoundTune& sound,
                 double position);

// The panel's header: "TUNING   {group}   {counts}", the counts being
// "{} physics and {} sound knobs changed", or "stock" when both are 0.
common::OwnText header_text(KnobWord group, std::uint32_t physics, std::uint32_t sound);

// Where a value sits on a slider from `lo` to `hi`, 0..1. On a logarithmic
// slider a value below `lo` (or not a number) sits at 0.
double slider_position(double value, double lo, double hi, bool logarithmic);
// The value a position stands for, the position first kept in 0..1.
double slider_value(double position, double lo, double hi, bool logarithmic);

// The value with decimals by its size (none from 10000, one from 100, two
// from 10, three from 1, else four), then a space and the unit if any:
// 0.008333334 "s" → "0.0083 s".
common::OwnText format_value(double value, KnobWord unit);

}  // namespace client::settings::tune_panel

template <>
inline constexpr bool common::own_argument<client::settings::tune_panel::KnobWord> = true;

template <>
struct fmt::formatter<client::settings::tune_panel::KnobWord> : fmt::formatter<std::string_view> {
    template <class Context>
    auto format(const client::settings::tune_panel::KnobWord& word, Context& context) const {
        return fmt::formatter<std::string_view>::format(word.text(), context);
    }
};
