// Table rows into what the mix plays: a bed row into a `Layer`, a source row
// into an `EmitterVoice`, each with its sound (a recording or one or two
// generators), its cached calibration, its seeds, its first wait and its
// slow swell.

#include <bit>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include "client/audio/ambience/ambience.hpp"
#include "common/panic.hpp"

namespace client::audio::ambience {

namespace {

using tables::RecordingRef;
using tables::Trigger;

// The seed of a layer or voice: `high` above a float drawn from the state.
std::uint64_t seed_of(std::uint64_t high, voices::Stream& rng) {
    return (high << 32) | std::bit_cast<std::uint32_t>(rng.u());
}

bool source_plays_events(const tables::SourceRow& row) {
    return row.trigger == Trigger::now_and_then || row.trigger == Trigger::slam ||
           row.trigger == Trigger::knock;
}

Body recorded_body(const std::shared_ptr<const Clip>& clip, const VoiceParams& voice, std::uint64_t seed,
                   bool events, float rate, const SoundTune& tune) {
    ClipPlayer player = ClipPlayer::of(clip, voice, rate, tune.ambience_piece_fade_s);
    player.rng = {voices::spread(seed)};
    const double frames = static_cast<double>(clip->frames.size());
    if (!events)
        player.first = {std::max(frames - player.piece, 0.0) * player.rng.u(), player.piece, player.piece,
                        true};
    player.events = events;
    return Body{Recorded{StereoBand::of(voice.low_hz, voice.high_hz, rate), std::move(player)}};
}

}  // namespace

float cached_gain(const tables::Tables& tables, Table table, std::size_t row, std::uint32_t rate,
                  const SoundTune& tune, const std::shared_ptr<const Clip>& clip) {
    // The tables are part of the key: the program has one set, its tests more.
    using Key = std::tuple<const tables::Tables*, Table, std::uint64_t, std::uint32_t>;
    static std::mutex mutex;
    static std::map<Key, float> gains;
    const Key key{&tables, table, row, rate};
    {
        const std::lock_guard lock(mutex);
        if (const auto found = gains.find(key); found != gains.end()) return found->second;
    }
    const bool bed = table == Table::scapes;
    const VoiceParams& voice = bed ? tables.scapes[row].voice : tables.sources[row].voice;
    const auto& sound = bed ? tables.scapes[row].sound : tables.sources[row].sound;
    const bool events = bed ? tables.scapes[row].every.has_value() : source_plays_events(tables.sources[row]);
    const float r = static_cast<float>(rate);
    float gain = 0;
    if (const auto* kind = std::get_if<tables::Synth>(&sound))
        gain = calibrate(*kind, voice, events, r);
    else
        gain = clip_gain(clip, voice, r, tune.ambience_piece_fade_s);
    const std::lock_guard lock(mutex);
    gains[key] = gain;
    return gain;
}

std::vector<Layer> Ambience::pump(const std::vector<std::size_t>& rows, std::uint32_t rate,
                                  const SoundTune& tune) {
    std::vector<Layer> layers;
    const float r = static_cast<float>(rate);
    for (const std::size_t index : rows) {
        const auto& row = tables->scapes.at(index);
        const std::uint64_t seed = seed_of(index, rng);
        const bool events = row.every.has_value();
        std::shared_ptr<const Clip> clip;
        if (const auto* recording = std::get_if<RecordingRef>(&row.sound)) {
            const auto* ready = std::get_if<Ready>(&loads.at(recording->index));
            if (!ready) continue;
            clip = ready->clip;
        }
        Layer layer;
        layer.calibration = cached_gain(*tables, Table::scapes, index, rate, tune, clip);
        if (clip) {
            layer.body = recorded_body(clip, row.voice, seed, events, r, tune);
        } else {
            const auto kind = std::get<tables::Synth>(row.sound);
            if (row.voice.width > 0 && !events)
                layer.body = Body{Pair{generator(kind, row.voice, seed, false, r),
                                       generator(kind, row.voice, seed ^ 0xA5A55A5AULL, false, r)}};
            else
                layer.body = Body{Mono{generator(kind, row.voice, seed, events, r)}};
        }
        voices::Stream s{voices::spread(seed ^ 0x51DEULL)};
        if (row.voice.sway_db > 0 && row.voice.sway_secs > 0) {
            layer.sway_value = 2.0f * s.u() - 1.0f;
            layer.sway_target = 2.0f * s.u() - 1.0f;
            layer.sway_period = std::max(row.voice.sway_secs, 0.05f);
            layer.sway_coef = 1.0f - std::exp(-1.0f / (r * layer.sway_period * 0.5f));
            layer.sway_on = true;
            layer.sway_db = row.voice.sway_db;
        }
        if (row.every) layer.wait = (0.8f * s.u() + 0.2f) * row.every->min_secs;
        if (index >= tables::max_bed_rows) common::panic("an ambience bed row is below 256");
        layer.row = index;
        layer.rng = s;
        layer.width = row.voice.width;
        layer.pan = 0;
        layer.knob_gain = gain_of_db(tune.bed_db[index]);
        layer.every = row.every;
        layer.nature = row.nature;
        layers.push_back(std::move(layer));
    }
    return layers;
}

std::optional<EmitterVoice> Ambience::make_voice(std::size_t index, std::uint32_t id, std::uint32_t rate,
                                                 const SoundTune& tune) {
    const auto& row = tables->sources.at(index);
    const std::uint64_t seed = seed_of(id, rng);
    const bool events = source_plays_events(row);
    const float r = static_cast<float>(rate);
    std::shared_ptr<const Clip> clip;
    if (const auto* recording = std::get_if<RecordingRef>(&row.sound)) {
        fetch(recording->index);
        const auto* ready = std::get_if<Ready>(&loads.at(recording->index));
        if (!ready) return std::nullopt;
        clip = ready->clip;
    }
    EmitterVoice v;
    v.calibration = cached_gain(*tables, Table::sources, index, rate, tune, clip);
    if (clip)
        v.body = recorded_body(clip, row.voice, seed, events, r, tune);
    else
        v.body = Body{Mono{generator(std::get<tables::Synth>(row.sound), row.voice, seed, events, r)}};
    voices::Stream s{voices::spread(seed ^ 0xB0BULL)};
    if (row.every) v.wait = s.u() * row.every->max_secs;
    if (index >= tables::max_source_rows) common::panic("an ambience source row is below 128");
    v.row = index;
    v.rng = s;
    v.id = id;
    v.count = 0;
    v.gain = 0;
    v.pan = 0;
    v.smoothed = 0;
    v.muffle_coef = 1;
    v.knob_gain = gain_of_db(tune.source_db[index]);
    v.every = row.every;
    v.trigger = row.trigger;
    return v;
}

}  // namespace client::audio::ambience
