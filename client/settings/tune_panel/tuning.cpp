#include "client/settings/tune_panel/tuning.hpp"

#include <cstring>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/audio/tune/sound_knobs.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "client/settings/tune_panel/knob_ref.hpp"
#include "common/log.hpp"
#include "common/whole_file.hpp"
#include "game/sim/tuning/knobs.hpp"

namespace client::settings::tune_panel {
namespace {

constexpr std::string_view LOG = "velarkin_client::tune_panel";
// A tuning file lists a few hundred knobs at most.
constexpr std::uint64_t TUNING_FILE_MAX_BYTES = std::uint64_t{4} << 20;

using game::sim::tuning::FloatOverride;
using game::sim::tuning::Override;
using game::sim::tuning::TuningFile;

// One entry of a list: its knob path and the number to apply.
struct Entry {
    std::string path;
    double value = 0.0;
};

// The entries of one list; an error names what is wrong.
common::Result<std::vector<Entry>> entries(const nlohmann::json& document, std::string_view list,
                                           std::string_view number) {
    std::vector<Entry> out;
    const auto found = document.find(list);
    if (found == document.end()) return out;
    if (!found->is_array()) return common::fail(fmt::format("\"{}\" is not a list", list));
    for (const nlohmann::json& item : *found) {
        if (!item.is_object()) return common::fail(fmt::format("an entry of \"{}\" is not an object", list));
        const auto path = item.find("path");
        const auto value = item.find(number);
        if (path == item.end() || !path->is_string())
            return common::fail(fmt::format("an entry of \"{}\" has no text \"path\"", list));
        if (value == item.end() || !value->is_number())
            return common::fail(
                fmt::format("{} in \"{}\" has no number \"{}\"", path->get<std::string>(), list, number));
        out.push_back({path->get<std::string>(), value->get<double>()});
    }
    return out;
}

struct ReadBack {
    std::vector<Entry> physics, sound, look;
};

common::Result<ReadBack> parse(const std::string& text) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return common::fail(error.what());
    }
    if (!document.is_object()) return common::fail("the file is not a JSON object");
    ReadBack read;
    auto physics = entries(document, "physics", "exact");
    if (!physics) return std::unexpected(physics.error());
    auto sound = entries(document, "sound", "value");
    if (!sound) return std::unexpected(sound.error());
    auto look = entries(document, "look", "value");
    if (!look) return std::unexpected(look.error());
    return ReadBack{std::move(*physics), std::move(*sound), std::move(*look)};
}

// The knob of that kind called `name`.
std::optional<KnobRef> knob_called(KnobKind kind, std::string_view name) {
    for (const KnobRef& knob : all_knobs())
        if (knob.kind == kind && knob.name() == name) return knob;
    return std::nullopt;
}

}  // namespace

void Tuning::read_back(game::sim::car::CarParams& params, client::audio::SoundTune& sound) {
    const auto text = common::read_named_text(path, common::NamedFile{"tuning file", TUNING_FILE_MAX_BYTES});
    if (!text) {
        // No file yet is the usual start; anything else there is kept as it is.
        if (common::is_missing_file(text.error())) return;
        keep_file = true;
        common::log::warn(LOG, "{}; it is not written this session", text.error().message);
        return;
    }
    const auto read = parse(*text);
    if (!read) {
        keep_file = true;
        common::log::warn(LOG, "tuning file {} does not parse ({}); it is not written this session",
                          path.string(), read.error().message);
        return;
    }
    const auto apply = [&](KnobKind kind, const std::vector<Entry>& list) {
        for (const Entry& entry : list) {
            const auto knob = knob_called(kind, entry.path);
            if (!knob) {
                common::log::warn(LOG, "tuning file {}: no knob {}", path.string(), entry.path);
                continue;
            }
            knob->set(params, sound, entry.value);
        }
    };
    apply(KnobKind::physics, read->physics);
    apply(KnobKind::sound, read->sound);
    apply(KnobKind::look, read->look);
}

void Tuning::changed(float now) {
    pending = now;
}

void Tuning::tick(float now, const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
                  std::string_view car) {
    if (!pending || now - *pending < SAVE_AFTER_SECS) return;
    if (!save(params, sound, car)) pending = now + RETRY_AFTER_SECS - SAVE_AFTER_SECS;
}

void Tuning::flush(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
                   std::string_view car) {
    if (pending) (void)save(params, sound, car);
}

common::Result<void> Tuning::save(const game::sim::car::CarParams& params,
                                  const client::audio::SoundTune& sound, std::string_view car) {
    const std::optional<float> was = pending;
    pending.reset();
    const TuningFile file = overrides(params, sound, car);
    if (keep_file) {
        common::log::info(LOG, "tuning not saved: {} did not parse and is left as it is", path.string());
        return {};
    }
    const bool nothing = file.physics.empty() && file.sound.empty() && file.look.empty();
    std::error_code ignored;
    // With nothing changed only a file of ours goes; a folder in its place stays.
    if (!nothing || std::filesystem::is_regular_file(path, ignored)) {
        if (auto saved = file.try_save(path); !saved) {
            pending = was;
            common::log::error(LOG, "{}", saved.error().message);
            return saved;
        }
    }
    common::log::info(LOG, "tuning saved to {}: {} physics, {} sound and {} picture knobs changed",
                      path.string(), file.physics.size(), file.sound.size(), file.look.size());
    return {};
}

std::pair<std::uint32_t, std::uint32_t> Tuning::counts(const game::sim::car::CarParams& params,
                                                       const client::audio::SoundTune& sound) {
    return {static_cast<std::uint32_t>(game::sim::tuning::changed(params).size()),
            static_cast<std::uint32_t>(client::audio::changed_sound(sound).size())};
}

std::pair<std::uint32_t, std::uint32_t> Tuning::changed_counts(const game::sim::car::CarParams& params,
                                                               const client::audio::SoundTune& sound) {
    // The sound knobs are compared bit for bit: a knob holding a NaN is the
    // same knob as last time, where `==` would count afresh every call.
    if (counted && std::memcmp(&counted->sound, &sound, sizeof sound) == 0 && counted->params == params)
        return counted->counts;
    counted = Counted{params, sound, counts(params, sound)};
    return counted->counts;
}

TuningFile overrides(const game::sim::car::CarParams& params, const client::audio::SoundTune& sound,
                     std::string_view car) {
    TuningFile file;
    file.car = std::string(car);
    for (const game::sim::tuning::Knob& knob : game::sim::tuning::changed(params))
        file.physics.push_back(Override::of(knob.name, knob.get(params), knob.stock));
    for (const client::audio::SoundKnob* knob : client::audio::changed_sound(sound))
        file.sound.push_back(FloatOverride{knob->key, knob->get(sound), knob->stock});
    const look_tune::LookTune look = look_tune::look();
    for (const look_tune::LookKnob& knob : look_tune::look_knobs())
        if (knob.differs_from_stock(look))
            file.look.push_back(FloatOverride{std::string(knob.name), knob.get(look), knob.stock});
    return file;
}

}  // namespace client::settings::tune_panel
