// What is heard where the camera is, once per update step: the bed of the
// place, then the loudest sounding things around the listener kept in eight
// slots, each slot with a voice of its own for as long as its thing is heard.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "client/audio/ambience/ambience.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::audio::ambience {

namespace {

using tables::Trigger;

std::array<float, 3> minus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
float length_of(const std::array<float, 3>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

SourceCue empty_cue() {
    return SourceCue{};
}

void hand_over_bed(Ambience& a, const AmbienceLink& link, const SoundTune& tune) {
    if (a.ever_sent && a.sent == a.heard) return;
    std::vector<std::size_t> rows;
    if (a.heard) rows = tables::bed_rows(a.tables->scapes, *a.heard);
    for (const std::size_t row : rows)
        if (const auto* recording = std::get_if<tables::RecordingRef>(&a.tables->scapes[row].sound))
            a.fetch(recording->index);
    for (const std::size_t row : rows) {
        const auto* recording = std::get_if<tables::RecordingRef>(&a.tables->scapes[row].sound);
        // The old bed sounds on until every recording of the new one settled.
        if (recording && std::holds_alternative<Loading>(a.loads[recording->index])) return;
    }
    auto layers = a.pump(rows, link.rate(), tune);
    std::vector<std::string_view> names;
    for (const std::size_t row : rows) names.push_back(a.tables->scapes[row].layer);
    common::log::info(log_target, "ambience: a bed of {} layers ({})", layers.size(), fmt::join(names, ", "));
    a.bed_rows = rows;
    link.send(Beds{std::move(layers)});
    a.sent = a.heard;
    a.ever_sent = true;
}

}  // namespace

Ambience Ambience::make(std::string site, const tables::Tables* tables) {
    Ambience a;
    a.site = std::move(site);
    a.tables = tables ? tables : &tables::tables();
    a.loads.resize(a.tables->recordings.size());
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    a.rng = {ns >= 0 ? voices::spread(static_cast<std::uint64_t>(ns)) : voices::golden};
    return a;
}

std::string place_text(const tables::Scape& place) {
    return fmt::format("world {}, sea {}, theme {}, sky {} ({}), air {}", place.world, place.sea,
                       place.theme.empty() ? "none" : place.theme, place.sky, place.night ? "dusk" : "day",
                       place.air);
}

std::vector<Candidate> candidates(const tables::Tables& tables, const std::vector<SourceSpot>& spots,
                                  const Listener& listener, const SoundTune& tune) {
    const auto& f = listener.forward;
    std::array<float, 3> axis{-f[2], 0.0f, f[0]};
    const float axis_length = length_of(axis);
    if (axis_length > 0.000001f)
        for (auto& c : axis) c /= axis_length;
    std::vector<Candidate> found;
    for (const auto& spot : spots) {
        for (std::size_t r = 0; r < tables.sources.size(); ++r) {
            const auto& row = tables.sources[r];
            if (row.source != spot.key) continue;
            const auto offset = minus(spot.position, listener.position);
            const float d = length_of(offset);
            if (!(d < row.far_m)) continue;
            const float start = tune.ambience_far_fade * row.far_m;
            const float t = std::clamp((d - start) / std::max(row.far_m - start, 0.000001f), 0.0f, 1.0f);
            const float fade = 1.0f - (3.0f - 2.0f * t) * t * t;
            const float near = std::min(row.near_m / std::max(d, 0.001f), 1.0f);
            const bool moves = row.trigger == Trigger::banking || row.trigger == Trigger::moving;
            const float motion = moves ? std::clamp(spot.speed / row.full_at, 0.0f, 1.0f) : 1.0f;
            float pan = 0;
            if (axis_length > 0.000001f && d > 0.000001f) {
                const float along = (offset[0] * axis[0] + offset[1] * axis[1] + offset[2] * axis[2]) / d;
                pan = std::clamp(along, -1.0f, 1.0f);
            }
            const float muffle = std::clamp((d - row.near_m) / (row.far_m - row.near_m), 0.0f, 1.0f);
            found.push_back({r, spot.id, fade * near * motion, pan, muffle, spot.speed});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return std::strong_order(a.gain, b.gain) > 0;
    });
    return found;
}

namespace {

// Marks the slots whose thing is still heard, counts their slams and knocks
// and sets their cues; answers the heard things that hold no slot yet.
std::vector<const Candidate*> keep_matched(Ambience& a, const std::vector<Candidate>& heard, const SoundTune& tune,
                                           std::array<SourceCue, 8>& cues) {
    for (auto& slot : a.slots)
        if (slot.state != SlotState::free) slot.state = SlotState::unmatched;
    std::vector<const Candidate*> waiting;
    for (const auto& c : heard) {
        if (!(c.gain > 0)) continue;
        std::size_t i = 0;
        for (; i < a.slots.size(); ++i)
            if (a.slots[i].state != SlotState::free && a.slots[i].row == c.row && a.slots[i].spot == c.spot)
                break;
        if (i == a.slots.size()) {
            waiting.push_back(&c);
            continue;
        }
        auto& slot = a.slots[i];
        const auto& row = a.tables->sources[c.row];
        slot.state = SlotState::matched;
        if (row.trigger == Trigger::slam && slot.speed >= row.full_at &&
            c.speed < row.full_at * tune.ambience_slam_share)
            ++slot.count;
        if (row.trigger == Trigger::knock && std::fabs(c.speed - slot.speed) >= row.full_at) ++slot.count;
        slot.speed = c.speed;
        cues[i] = {slot.id, c.gain, c.pan, c.muffle, slot.count, static_cast<std::uint16_t>(c.row)};
    }
    return waiting;
}

}  // namespace

std::array<SourceCue, 8> hear(Ambience& a, const Surroundings& around, const Listener& listener,
                              const AmbienceLink* link, const SoundTune& tune) {
    // 1. The place.
    if (a.heard != around.place) {
        if (around.place) common::log::info(log_target, "ambience: {}", place_text(*around.place));
        a.heard = around.place;
    }
    // 2. Recordings arriving; 3. the bed.
    a.receive_recordings();
    if (link) hand_over_bed(a, *link, tune);

    // 4-6. The sounding things, loudest first.
    const auto heard = candidates(*a.tables, around.spots, listener, tune);

    // 7. Slots that keep their thing.
    std::array<SourceCue, 8> cues;
    cues.fill(empty_cue());
    const std::vector<const Candidate*> waiting = keep_matched(a, heard, tune, cues);

    // 8. Slots let go of, then filled.
    for (std::size_t i = 0; i < a.slots.size(); ++i) {
        if (a.slots[i].state != SlotState::unmatched) continue;
        a.slots[i].state = SlotState::free;
        if (link) link->send(Voice{i, std::nullopt});
    }
    if (!link) return cues;
    for (const Candidate* c : waiting) {
        std::size_t i = 0;
        while (i < a.slots.size() && a.slots[i].state != SlotState::free) ++i;
        if (i == a.slots.size()) break;
        const std::uint32_t id = ++a.voice_counter;
        auto voice = a.make_voice(c->row, id, link->rate(), tune);
        if (!voice) continue;
        link->send(Voice{i, std::move(voice)});
        a.slots[i] = {c->row, c->spot, id, c->speed, 0, SlotState::matched};
        cues[i] = {id, c->gain, c->pan, c->muffle, 0, static_cast<std::uint16_t>(c->row)};
    }
    return cues;
}

}  // namespace client::audio::ambience
