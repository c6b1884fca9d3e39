#include "client/settings/tune_panel/knob_ref.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client/audio/tune/sound_knobs.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "game/sim/tuning/knobs.hpp"

namespace client::settings::tune_panel {
namespace {

const game::sim::tuning::Knob& physics(std::size_t i) {
    return game::sim::tuning::knobs()[i];
}
const client::audio::SoundKnob& sound_knob(std::size_t i) {
    return client::audio::sound_knobs()[i];
}
const look_tune::LookKnob& look(std::size_t i) {
    return look_tune::look_knobs()[i];
}

// A double narrowed to a float knob within its float range.
float narrowed(double value, float lo, float hi) {
    return std::clamp(static_cast<float>(value), lo, hi);
}

}  // namespace

std::string_view KnobRef::name() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).name;
        case KnobKind::sound:
            return sound_knob(index).key;
        case KnobKind::look:
            return look(index).name;
    }
    return {};
}

std::string_view KnobRef::group() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).section;
        case KnobKind::sound:
            return sound_knob(index).section;
        case KnobKind::look:
            return look(index).group;
    }
    return {};
}

std::string_view KnobRef::unit() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).unit;
        case KnobKind::sound:
            return sound_knob(index).unit;
        case KnobKind::look:
            return look(index).unit;
    }
    return {};
}

KnobWord KnobRef::short_name() const {
    const std::string_view full = name();
    const std::size_t dot = full.rfind('.');
    return KnobWord(dot == std::string_view::npos ? full : full.substr(dot + 1));
}

double KnobRef::min() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).min.to_f64();
        case KnobKind::sound:
            return sound_knob(index).min;
        case KnobKind::look:
            return look(index).minimum;
    }
    return 0.0;
}

double KnobRef::max() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).max.to_f64();
        case KnobKind::sound:
            return sound_knob(index).max;
        case KnobKind::look:
            return look(index).maximum;
    }
    return 0.0;
}

double KnobRef::stock() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).stock.to_f64();
        case KnobKind::sound:
            return sound_knob(index).stock;
        case KnobKind::look:
            return look(index).stock;
    }
    return 0.0;
}

bool KnobRef::logarithmic() const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).log;
        case KnobKind::sound:
            return sound_knob(index).logarithmic;
        case KnobKind::look:
            return false;
    }
    return false;
}

double KnobRef::value(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound) const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).get(params).to_f64();
        case KnobKind::sound:
            return sound_knob(index).get(sound);
        case KnobKind::look: {
            const look_tune::LookTune now = look_tune::look();
            return look(index).get(now);
        }
    }
    return 0.0;
}

bool KnobRef::is_stock(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound) const {
    switch (kind) {
        case KnobKind::physics:
            return physics(index).get(params) == physics(index).stock;
        case KnobKind::sound:
            return sound_knob(index).is_stock(sound);
        case KnobKind::look:
            return !look(index).differs_from_stock(look_tune::look());
    }
    return true;
}

double KnobRef::slider_position(const game::sim::car::CarParams& params,
                                const client::audio::SoundTune& sound) const {
    return tune_panel::slider_position(value(params, sound), min(), max(), logarithmic());
}

void KnobRef::set_from_slider(game::sim::car::CarParams& params, client::audio::SoundTune& sound,
                              double position) const {
    set(params, sound, slider_value(position, min(), max(), logarithmic()));
}

void KnobRef::set(game::sim::car::CarParams& params, client::audio::SoundTune& sound, double value) const {
    if (std::isnan(value)) value = stock();
    switch (kind) {
        case KnobKind::physics: {
            const auto& knob = physics(index);
            knob.set(params, game::sim::Fixed(std::clamp(value, knob.min.to_f64(), knob.max.to_f64())));
            return;
        }
        case KnobKind::sound: {
            const auto& knob = sound_knob(index);
            knob.set(sound, narrowed(value, knob.min, knob.max));
            return;
        }
        case KnobKind::look: {
            const auto& knob = look(index);
            look_tune::set_knob(knob, narrowed(value, knob.minimum, knob.maximum));
            return;
        }
    }
}

void KnobRef::reset(game::sim::car::CarParams& params, client::audio::SoundTune& sound) const {
    switch (kind) {
        case KnobKind::physics:
            physics(index).set(params, physics(index).stock);
            return;
        case KnobKind::sound:
            sound_knob(index).reset(sound);
            return;
        case KnobKind::look:
            look_tune::reset_knob(look(index));
            return;
    }
}

const std::vector<KnobRef>& all_knobs() {
    static const std::vector<KnobRef> knobs = [] {
        std::vector<KnobRef> all;
        for (std::size_t i = 0; i < game::sim::tuning::knobs().size(); ++i)
            all.push_back({KnobKind::physics, i});
        for (std::size_t i = 0; i < client::audio::sound_knobs().size(); ++i)
            all.push_back({KnobKind::sound, i});
        for (std::size_t i = 0; i < look_tune::look_knobs().size(); ++i) all.push_back({KnobKind::look, i});
        return all;
    }();
    return knobs;
}

const std::vector<std::string_view>& groups() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> seen;
        for (const KnobRef& knob : all_knobs())
            if (std::find(seen.begin(), seen.end(), knob.group()) == seen.end()) seen.push_back(knob.group());
        return seen;
    }();
    return names;
}

KnobWord group_word(std::size_t index) {
    const std::vector<std::string_view>& names = groups();
    return KnobWord(names.empty() ? std::string_view() : names[std::min(index, names.size() - 1)]);
}

bool take_slider(const KnobRef& knob, game::sim::car::CarParams& params, client::audio::SoundTune& sound,
                 double position) {
    if (std::fabs(position - knob.slider_position(params, sound)) <= 1e-6) return false;
    knob.set_from_slider(params, sound, position);
    return true;
}

common::OwnText header_text(KnobWord group, std::uint32_t physics, std::uint32_t sound) {
    const common::OwnText counts =
        physics == 0 && sound == 0 ? common::OwnText("stock")
                                   : common::OwnText::format("{} physics and {} sound knobs changed", physics, sound);
    return common::OwnText::format("TUNING   {}   {}", group, counts);
}

double slider_position(double value, double lo, double hi, bool logarithmic) {
    double p = 0.0;
    if (logarithmic) {
        const double v = std::isnan(value) ? lo : std::max(value, lo);
        p = std::log(v / lo) / std::log(hi / lo);
    } else {
        p = (value - lo) / (hi - lo);
    }
    if (std::isnan(p)) return 0.0;
    return std::clamp(p, 0.0, 1.0);
}

double slider_value(double position, double lo, double hi, bool logarithmic) {
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const double v = logarithmic ? lo * std::pow(hi / lo, p) : lo + p * (hi - lo);
    return std::clamp(v, lo, hi);
}

common::OwnText format_value(double value, KnobWord unit) {
    const double size = std::fabs(value);
    const int decimals = size >= 10000 ? 0 : size >= 100 ? 1 : size >= 10 ? 2 : size >= 1 ? 3 : 4;
    const common::OwnText number = common::OwnText::format("{:.{}f}", value, decimals);
    if (unit.text().empty()) return number;
    return common::OwnText::format("{} {}", number, unit);
}

}  // namespace client::settings::tune_panel
