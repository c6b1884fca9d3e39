#include "client/audio/tune/sound_knobs.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "client/audio/ambience/tables/tables.hpp"
#include "common/panic.hpp"

namespace client::audio {

float SoundKnob::get(const SoundTune& t) const {
    return getter(t, index);
}
void SoundKnob::set(SoundTune& t, float v) const {
    setter(t, index, v);
}

double SoundKnob::slider_position(const SoundTune& t) const {
    const double v = get(t), lo = min, hi = max;
    double p;
    if (logarithmic) {
        const double m = std::isnan(v) ? lo : std::max(v, lo);
        p = std::log(m / lo) / std::log(hi / lo);
    } else {
        p = (v - lo) / (hi - lo);
    }
    if (std::isnan(p)) p = 0;
    return std::clamp(p, 0.0, 1.0);
}

float SoundKnob::value_at(double position) const {
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const double lo = min, hi = max;
    const double v = logarithmic ? lo * std::pow(hi / lo, p) : lo + p * (hi - lo);
    return std::clamp(static_cast<float>(v), min, max);
}

void SoundKnob::set_from_slider(SoundTune& t, double position) const {
    set(t, value_at(position));
}

void SoundKnobBuilder::add(std::string key, std::string_view section, std::string_view unit, float min,
                           float max, bool logarithmic, SoundKnob::Getter get, SoundKnob::Setter set,
                           std::uint32_t index) {
    if (!(max > min)) common::panic(fmt::format("sound knob {} has an empty range", key));
    if (logarithmic && !(min > 0))
        common::panic(fmt::format("sound knob {} is logarithmic with a non-positive minimum", key));
    const float stock = get(stock_, index);
    if (!(stock >= min && stock <= max))
        common::panic(
            fmt::format("sound knob {} has its stock value {} outside {}..{}", key, stock, min, max));
    if (!keys_.insert(key).second) common::panic(fmt::format("sound knob {} is listed twice", key));
    knobs_.push_back(SoundKnob{std::move(key), section, unit, get, set, index, min, max, stock, logarithmic});
}

namespace knob_list {

void ambience_rows(SoundKnobBuilder& b) {
    namespace t = client::audio::ambience::tables;
    const t::Tables& tables = t::tables();
    for (std::uint32_t i = 0; i < tables.scapes.size(); ++i) {
        const t::BedRow& r = tables.scapes[i];
        b.add(
            fmt::format("sound.ambience.bed.{}.{}.{}", t::word(r.scope.kind), r.scope.name, r.layer),
            "Sound: ambience beds", "dB", -40.0f, 20.0f, false,
            [](const SoundTune& s, std::uint32_t at) { return s.bed_db[at]; },
            [](SoundTune& s, std::uint32_t at, float v) { s.bed_db[at] = v; }, i);
    }
    for (std::uint32_t i = 0; i < tables.sources.size(); ++i) {
        const t::SourceRow& r = tables.sources[i];
        std::string source = r.source;
        std::replace(source.begin(), source.end(), ':', '.');
        b.add(
            fmt::format("sound.ambience.source.{}.{}", source, tables.sound_name(r.sound)),
            "Sound: ambience sources", "dB", -40.0f, 20.0f, false,
            [](const SoundTune& s, std::uint32_t at) { return s.source_db[at]; },
            [](SoundTune& s, std::uint32_t at, float v) { s.source_db[at] = v; }, i);
    }
}

void surfaces(SoundKnobBuilder& b) {
    static constexpr std::array<std::string_view, 15> names{
        "asphalt", "concrete", "kerb",  "dirt", "gravel",  "grass", "turf", "sand",
        "ice",     "snow",     "metal", "wood", "plastic", "wall",  "mud"};
    for (std::uint32_t s = 0; s < names.size(); ++s) {
        b.add(
            fmt::format("sound.surfaces.{}.sing", names[s]), "Sound: surfaces", "share", 0.0f, 1.0f, false,
            [](const SoundTune& t, std::uint32_t at) { return t.surface_sing[at]; },
            [](SoundTune& t, std::uint32_t at, float v) { t.surface_sing[at] = v; }, s);
        b.add(
            fmt::format("sound.surfaces.{}.scrape", names[s]), "Sound: surfaces", "share", 0.0f, 1.0f, false,
            [](const SoundTune& t, std::uint32_t at) { return t.surface_scrape[at]; },
            [](SoundTune& t, std::uint32_t at, float v) { t.surface_scrape[at] = v; }, s);
    }
}

#define K(name, section, unit, lo, hi, log)                       \
    b.add(                                                        \
        "sound." #name, section, unit, lo, hi, log,               \
        [](const SoundTune& t, std::uint32_t) { return t.name; }, \
        [](SoundTune& t, std::uint32_t, float v) { t.name = v; })

std::vector<SoundKnob> build() {
    SoundKnobBuilder b;
    K(squeal_start, "Sound: tires", "of grip", 0.0f, 1.0f, false);
    K(slip_quiet, "Sound: tires", "m/s", 0.0f, 5.0f, false);
    K(slip_full, "Sound: tires", "m/s", 0.1f, 15.0f, false);
    K(squeal_hz, "Sound: tires", "Hz", 300.0f, 5000.0f, true);
    K(squeal_harmonic, "Sound: tires", "of the one below", 0.0f, 1.0f, false);
    K(squeal_q, "Sound: tires", "Q", 0.5f, 30.0f, true);
    K(squeal_rough, "Sound: tires", "depth", 0.0f, 1.0f, false);
    K(squeal_rough_hz, "Sound: tires", "Hz", 2.0f, 120.0f, true);
    K(squeal_rise, "Sound: tires", "of the note", 0.0f, 0.5f, false);
    K(squeal_smear, "Sound: tires", "of the tuning", 0.0f, 0.9f, false);
    K(squeal_level, "Sound: tires", "gain", 0.0f, 2.0f, false);
    K(scrape_hz, "Sound: tires", "Hz", 100.0f, 3000.0f, true);
    K(scrape_top_hz, "Sound: tires", "Hz", 500.0f, 12000.0f, true);
    K(scrape_level, "Sound: tires", "gain", 0.0f, 2.0f, false);
    K(tyre_env_hz, "Sound: tires", "Hz", 1.0f, 100.0f, true);
    K(rumble_scale, "Sound: tires", "/m", 0.0f, 1000.0f, false);
    K(rumble_level, "Sound: tires", "gain", 0.0f, 2.0f, false);
    K(wash_hz, "Sound: water", "Hz", 200.0f, 6000.0f, true);
    K(wash_level, "Sound: water", "gain", 0.0f, 2.0f, false);
    K(wash_full_depth, "Sound: water", "m", 0.05f, 1.0f, false);
    K(wash_full_ms, "Sound: water", "m/s", 5.0f, 100.0f, false);
    K(mud_full_ms, "Sound: mud", "m/s", 1.0f, 100.0f, false);
    K(mud_sunk, "Sound: mud", "louder sunk", 0.0f, 2.0f, false);
    K(mud_slide, "Sound: mud", "of the whole", 0.0f, 2.0f, false);
    K(mud_squelch_per_m, "Sound: mud", "a meter", 0.05f, 10.0f, true);
    K(mud_squelch_max_hz, "Sound: mud", "Hz", 1.0f, 100.0f, true);
    K(mud_hz, "Sound: mud", "Hz", 60.0f, 4000.0f, true);
    K(mud_q, "Sound: mud", "Q", 0.3f, 20.0f, true);
    K(mud_sweep, "Sound: mud", "times", 1.0f, 6.0f, false);
    K(mud_decay_ms, "Sound: mud", "ms", 5.0f, 400.0f, true);
    K(mud_bed, "Sound: mud", "of the band", 0.0f, 1.0f, false);
    K(mud_level, "Sound: mud", "gain", 0.0f, 2.0f, false);
    K(ski_full_ms, "Sound: skis", "m/s", 5.0f, 100.0f, false);
    K(ski_glide, "Sound: skis", "of the hiss", 0.0f, 1.0f, false);
    K(ski_edge_start, "Sound: skis", "of grip", 0.0f, 0.95f, false);
    K(ski_hz, "Sound: skis", "Hz", 500.0f, 12000.0f, true);
    K(ski_edge_hz, "Sound: skis", "Hz", 300.0f, 12000.0f, true);
    K(ski_q, "Sound: skis", "Q", 0.3f, 10.0f, true);
    K(ski_level, "Sound: skis", "gain", 0.0f, 2.0f, false);
    K(ski_grind_run, "Sound: skis", "of the grind", 0.0f, 1.0f, false);
    K(ski_grind_full_ms, "Sound: skis", "m/s", 2.0f, 100.0f, false);
    K(ski_grind_hz, "Sound: skis", "Hz", 300.0f, 12000.0f, true);
    K(ski_grind_q, "Sound: skis", "Q", 0.3f, 10.0f, true);
    K(ski_grind_rough_hz, "Sound: skis", "Hz", 2.0f, 200.0f, true);
    K(ski_grind_rough, "Sound: skis", "depth", 0.0f, 1.0f, false);
    K(ski_grind_level, "Sound: skis", "gain", 0.0f, 2.0f, false);
    K(ski_fx_from_ms, "Wheel effects: skis", "m/s", 0.0f, 20.0f, false);
    K(ski_fx_full_ms, "Wheel effects: skis", "m/s", 1.0f, 80.0f, false);
    K(ski_sparks_run, "Wheel effects: skis", "a meter", 0.0f, 30.0f, false);
    K(ski_sparks_edge, "Wheel effects: skis", "a meter slid", 0.0f, 150.0f, false);
    K(ski_sparks_dirt, "Wheel effects: skis", "of a road's", 0.0f, 1.0f, false);
    K(ski_spark_keep, "Wheel effects: skis", "of the speed", 0.0f, 1.0f, false);
    K(ski_spark_rise, "Wheel effects: skis", "m/s", 0.0f, 10.0f, false);
    K(ski_spark_life, "Wheel effects: skis", "s", 0.05f, 2.0f, false);
    K(ski_shavings_run, "Wheel effects: skis", "a meter", 0.0f, 20.0f, false);
    K(ski_shavings_edge, "Wheel effects: skis", "a meter slid", 0.0f, 100.0f, false);
    K(ski_scuff_edge, "Wheel effects: skis", "a meter slid", 0.0f, 20.0f, false);
    K(ski_ice_spray_run, "Wheel effects: skis", "a meter", 0.0f, 20.0f, false);
    K(ski_ice_spray_edge, "Wheel effects: skis", "a meter slid", 0.0f, 100.0f, false);
    K(spark_exposure, "Wheel effects: sparks", "s", 0.002f, 0.2f, true);
    K(spark_pixels, "Wheel effects: sparks", "px", 0.3f, 4.0f, false);
    K(spark_glow, "Wheel effects: sparks", "times white", 0.5f, 40.0f, true);
    K(spark_burst, "Wheel effects: sparks", "of the sparks", 0.0f, 1.0f, false);
    K(spark_burst_count, "Wheel effects: sparks", "forks", 1.0f, 8.0f, false);
    K(spark_burst_speed, "Wheel effects: sparks", "m/s", 0.2f, 15.0f, false);
    K(spark_bounce, "Wheel effects: sparks", "of the speed", 0.0f, 1.0f, false);
    K(spark_skid, "Wheel effects: sparks", "of the speed", 0.0f, 1.0f, false);
    K(spark_contact_glow, "Wheel effects: sparks", "brightness", 0.0f, 4.0f, false);
    K(spark_contact_size, "Wheel effects: sparks", "m", 0.01f, 0.5f, true);
    K(haze_settle, "Wheel effects: haze", "m/s²", 0.0f, 3.0f, false);
    K(mist_settle, "Wheel effects: haze", "m/s²", 0.0f, 3.0f, false);
    K(coat_fling_puffs, "Wheel effects: thrown ground", "a whole coat", 0.0f, 300.0f, false);
    K(coat_fling_bits, "Wheel effects: thrown ground", "a whole coat", 0.0f, 200.0f, false);
    K(coat_road_puffs, "Wheel effects: thrown ground", "a meter shed", 0.0f, 10.0f, false);
    K(coat_road_bits, "Wheel effects: thrown ground", "a meter shed", 0.0f, 1.0f, false);
    K(coat_fling_speed, "Wheel effects: thrown ground", "of the tread", 0.0f, 1.5f, false);
    K(coat_fling_out, "Wheel effects: thrown ground", "of the tread", 0.0f, 1.0f, false);
    K(coat_fling_most, "Wheel effects: thrown ground", "m/s", 1.0f, 40.0f, false);
    K(roost_mud, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_snow, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_sand, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_gravel, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_dirt, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_grass, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_turf, "Wheel effects: thrown ground", "of a roost", 0.0f, 4.0f, false);
    K(roost_bits, "Wheel effects: thrown ground", "a meter", 0.0f, 4.0f, false);
    K(roost_puffs, "Wheel effects: thrown ground", "a meter", 0.0f, 10.0f, false);
    K(roost_spin, "Wheel effects: thrown ground", "times rolled", 0.0f, 20.0f, false);
    K(roost_from_ms, "Wheel effects: thrown ground", "m/s", 0.0f, 20.0f, false);
    K(roost_full_ms, "Wheel effects: thrown ground", "m/s", 1.0f, 60.0f, false);
    K(roost_speed, "Wheel effects: thrown ground", "of the tread", 0.0f, 1.5f, false);
    K(roost_out, "Wheel effects: thrown ground", "of the throw", 0.0f, 1.0f, false);
    K(roost_most, "Wheel effects: thrown ground", "m/s", 1.0f, 40.0f, false);
    K(roost_from_deg, "Wheel effects: thrown ground", "degrees", 0.0f, 180.0f, false);
    K(roost_to_deg, "Wheel effects: thrown ground", "degrees", 0.0f, 180.0f, false);
    K(landed_fade, "Wheel effects: thrown ground", "s", 0.1f, 10.0f, false);
    K(snow_puffs, "Wheel effects: thrown ground", "of stock", 0.0f, 2.0f, false);
    K(snow_puff_size, "Wheel effects: thrown ground", "of stock", 0.05f, 2.0f, false);
    K(snow_puff_life, "Wheel effects: thrown ground", "of stock", 0.05f, 2.0f, false);
    K(snow_puff_opacity, "Wheel effects: thrown ground", "opacity", 0.0f, 1.0f, false);
    K(tread_puff_speed, "Wheel effects: thrown ground", "of the throw", 0.0f, 1.0f, false);
    K(wind_lull_ms, "Sound: wind and walls", "m/s", 0.0f, 30.0f, false);
    K(wind_town_level, "Sound: wind and walls", "gain", 0.0f, 1.0f, false);
    K(wind_town_ref_ms, "Sound: wind and walls", "m/s", 20.0f, 200.0f, false);
    K(wind_fast_level, "Sound: wind and walls", "gain", 0.0f, 1.0f, false);
    K(wind_fast_ms, "Sound: wind and walls", "m/s", 20.0f, 120.0f, false);
    K(wind_fast_power, "Sound: wind and walls", "power", 0.1f, 2.0f, false);
    K(wind_handover_ms, "Sound: wind and walls", "m/s", 10.0f, 100.0f, false);
    K(wind_handover_sharpness, "Sound: wind and walls", "power", 1.0f, 20.0f, false);
    K(wind_lift_from_ms, "Sound: wind and walls", "m/s", 10.0f, 100.0f, false);
    K(wind_lift_to_ms, "Sound: wind and walls", "m/s", 10.0f, 120.0f, false);
    K(wind_lift_db, "Sound: wind and walls", "dB", 0.0f, 18.0f, false);
    K(wind_top_ms, "Sound: wind and walls", "m/s", 60.0f, 300.0f, false);
    K(wind_fall_s, "Sound: wind and walls", "s", 0.0f, 2.0f, false);
    K(wind_hp_hz, "Sound: wind and walls", "Hz", 20.0f, 2000.0f, true);
    K(wind_dark_hz, "Sound: wind and walls", "Hz", 100.0f, 3000.0f, true);
    K(wind_bright_from_ms, "Sound: wind and walls", "m/s", 5.0f, 120.0f, false);
    K(wind_brighten, "Sound: wind and walls", "power", 0.0f, 2.0f, false);
    K(wind_top_cut_hz, "Sound: wind and walls", "Hz", 500.0f, 12000.0f, true);
    K(air_drive, "Sound: wind and walls", "gain", 0.1f, 4.0f, false);
    K(pitch_scale, "Sound: engine burn", "x", 0.25f, 2.0f, true);
    K(cycle_jitter, "Sound: engine burn", "share", 0.0f, 0.2f, false);
    K(breathe, "Sound: engine burn", "share", 0.0f, 1.0f, false);
    K(burn_start, "Sound: engine burn", "stroke", 0.0f, 0.5f, false);
    K(burn_idle, "Sound: engine burn", "stroke", 0.02f, 0.8f, false);
    K(burn_load, "Sound: engine burn", "stroke", 0.02f, 0.8f, false);
    K(wiebe_m, "Sound: engine burn", "shape", 0.5f, 5.0f, false);
    K(expansion, "Sound: engine burn", "stroke", 0.05f, 1.0f, false);
    K(blowdown_at, "Sound: engine burn", "stroke", 0.2f, 0.95f, false);
    K(blowdown_open_idle, "Sound: engine burn", "stroke", 0.002f, 0.5f, true);
    K(blowdown_open_load, "Sound: engine burn", "stroke", 0.002f, 0.5f, true);
    K(blowdown_decay, "Sound: engine burn", "stroke", 0.02f, 1.0f, true);
    K(intake_at, "Sound: engine burn", "stroke", 0.0f, 0.5f, false);
    K(exhaust_c, "Sound: exhaust and intake", "m/s", 300.0f, 700.0f, false);
    K(primary_m, "Sound: exhaust and intake", "m", 0.1f, 2.0f, true);
    K(collector_m, "Sound: exhaust and intake", "m", 0.05f, 2.0f, true);
    K(tailpipe_m, "Sound: exhaust and intake", "m", 0.2f, 4.0f, true);
    K(primary_feedback, "Sound: exhaust and intake", "gain", -0.95f, 0.95f, false);
    K(collector_feedback, "Sound: exhaust and intake", "gain", -0.95f, 0.95f, false);
    K(tailpipe_feedback, "Sound: exhaust and intake", "gain", -0.95f, 0.95f, false);
    K(junction, "Sound: exhaust and intake", "gain", 0.0f, 1.0f, false);
    K(pipe_damp_hz, "Sound: exhaust and intake", "Hz", 500.0f, 12000.0f, true);
    K(radiation_hz, "Sound: exhaust and intake", "Hz", 20.0f, 2000.0f, true);
    K(runner_m, "Sound: exhaust and intake", "m", 0.05f, 1.5f, true);
    K(runner_feedback, "Sound: exhaust and intake", "gain", -0.95f, 0.95f, false);
    K(airbox_hz, "Sound: exhaust and intake", "Hz", 30.0f, 1000.0f, true);
    K(airbox_q, "Sound: exhaust and intake", "Q", 0.5f, 20.0f, true);
    K(intake_top_hz, "Sound: exhaust and intake", "Hz", 300.0f, 12000.0f, true);
    K(valve_tick, "Sound: engine feel", "gain", 0.0f, 2.0f, false);
    K(mesh_order, "Sound: engine feel", "order", 1.0f, 40.0f, false);
    K(mesh_level, "Sound: engine feel", "gain", 0.0f, 0.05f, false);
    K(bark_crack, "Sound: engine feel", "gain", 0.0f, 6.0f, false);
    K(blip_rpm_per_s, "Sound: engine feel", "rpm/s", 500.0f, 20000.0f, true);
    K(blip_full_rpm_per_s, "Sound: engine feel", "rpm/s", 1000.0f, 40000.0f, true);
    K(flow_noise, "Sound: engine feel", "gain", 0.0f, 2.0f, false);
    K(limiter_stutter_hz, "Sound: engine feel", "Hz", 4.0f, 80.0f, true);
    K(limiter_cut, "Sound: engine feel", "share", 0.0f, 1.0f, false);
    K(splutter, "Sound: engine feel", "share", 0.0f, 1.0f, false);
    K(limiter_hold_s, "Sound: engine feel", "s", 0.0f, 0.5f, false);
    K(limiter_duck_ground_db, "Sound: engine feel", "dB", 0.0f, 12.0f, false);
    K(limiter_duck_air_db, "Sound: engine feel", "dB", 0.0f, 12.0f, false);
    K(limiter_duck_in_s, "Sound: engine feel", "s", 0.01f, 2.0f, true);
    K(limiter_duck_out_s, "Sound: engine feel", "s", 0.01f, 2.0f, true);
    K(engine_lp_hz, "Sound: mix", "Hz", 800.0f, 16000.0f, true);
    K(model_lp_hz, "Sound: mix", "Hz", 100.0f, 8000.0f, true);
    K(model_lp_mix, "Sound: mix", "share", 0.0f, 1.0f, false);
    K(annoyance_dip_db, "Sound: mix", "dB", -12.0f, 6.0f, false);
    K(exhaust_mix, "Sound: mix", "gain", 0.0f, 3.0f, false);
    K(crack_mix, "Sound: mix", "gain", 0.0f, 3.0f, false);
    K(intake_mix, "Sound: mix", "gain", 0.0f, 3.0f, false);
    K(tick_mix, "Sound: mix", "gain", 0.0f, 0.5f, false);
    K(old_exhaust_mix, "Sound: mix", "gain", 0.0f, 2.0f, false);
    K(old_crack_mix, "Sound: mix", "gain", 0.0f, 2.0f, false);
    K(old_tone_mix, "Sound: mix", "gain", 0.0f, 1.0f, false);
    K(old_intake_mix, "Sound: mix", "gain", 0.0f, 1.0f, false);
    K(old_valves_mix, "Sound: mix", "gain", 0.0f, 0.5f, false);
    K(new_blend, "Sound: mix", "share", 0.0f, 1.0f, false);
    K(engine_drive, "Sound: mix", "gain", 0.1f, 5.0f, false);
    K(rest_drive, "Sound: mix", "gain", 0.1f, 5.0f, false);
    K(engine_level, "Sound: mix", "gain", 0.0f, 2.0f, false);
    K(turbo_whine, "Sound: mix", "gain", 0.0f, 1.0f, false);
    K(turbo_rush, "Sound: mix", "gain", 0.0f, 0.3f, false);
    K(turbo_vent, "Sound: mix", "gain", 0.0f, 3.0f, false);
    K(vent_top_hz, "Sound: mix", "Hz", 1000.0f, 16000.0f, true);
    K(gear_whine, "Sound: mix", "gain", 0.0f, 0.05f, false);
    K(impact_thud, "Sound: mix", "gain", 0.0f, 5.0f, false);
    K(impact_body, "Sound: mix", "gain", 0.0f, 5.0f, false);
    K(landing_level, "Sound: mix", "gain", 0.0f, 3.0f, false);
    K(landing_lp_hz, "Sound: mix", "Hz", 100.0f, 8000.0f, true);
    K(landing_slap, "Sound: mix", "gain", 0.0f, 5.0f, false);
    K(landing_slap_hz, "Sound: mix", "Hz", 200.0f, 6000.0f, true);
    K(landing_slap_q, "Sound: mix", "Q", 0.3f, 10.0f, true);
    K(landing_decay, "Sound: mix", "/s", 5.0f, 500.0f, true);
    K(landing_push_ms, "Sound: mix", "ms", 0.5f, 20.0f, true);
    K(landing_body, "Sound: mix", "gain", 0.0f, 5.0f, false);
    K(landing_body_hz, "Sound: mix", "Hz", 40.0f, 400.0f, true);
    K(landing_body_q, "Sound: mix", "Q", 0.5f, 30.0f, true);
    K(landing_cavity, "Sound: mix", "gain", 0.0f, 5.0f, false);
    K(landing_cavity_hz, "Sound: mix", "Hz", 100.0f, 600.0f, true);
    K(landing_cavity_q, "Sound: mix", "Q", 0.5f, 40.0f, true);
    K(ghost_level, "Sound: mix", "gain", 0.0f, 2.0f, false);
    K(ghost_lp_far_hz, "Sound: mix", "Hz", 200.0f, 8000.0f, true);
    K(ghost_lp_near_hz, "Sound: mix", "Hz", 1000.0f, 16000.0f, true);
    K(stop_knock_hz, "Sound: suspension", "Hz", 60.0f, 600.0f, true);
    K(stop_knock, "Sound: suspension", "gain", 0.0f, 5.0f, false);
    K(music_flight_muffle, "Sound: music", "share", 0.0f, 1.0f, false);
    K(music_height_clear, "Sound: music", "m", 0.0f, 10.0f, false);
    K(music_height_full, "Sound: music", "m", 2.0f, 60.0f, true);
    K(music_height_glide_s, "Sound: music", "s", 0.01f, 2.0f, true);
    K(music_height_fall, "Sound: music", "m/s", 1.0f, 100.0f, true);
    K(music_landing_clear_s, "Sound: music", "s", 0.005f, 1.0f, true);
    K(music_muffled_hz, "Sound: music", "Hz", 100.0f, 5000.0f, true);
    K(music_kick_db, "Sound: music", "dB", 0.0f, 12.0f, false);
    K(music_go_kick, "Sound: music", "share", 0.0f, 1.0f, false);
    K(music_rise_to_hz, "Sound: music", "Hz", 100.0f, 8000.0f, true);
    K(music_rise_q, "Sound: music", "Q", 0.5f, 10.0f, true);
    K(music_speed_from_kmh, "Sound: music", "km/h", 0.0f, 300.0f, false);
    K(music_speed_full_kmh, "Sound: music", "km/h", 100.0f, 500.0f, false);
    K(music_speed_db, "Sound: music", "dB", 0.0f, 6.0f, false);
    K(music_pause_muffle, "Sound: music", "share", 0.0f, 1.0f, false);
    K(music_pause_dip_db, "Sound: music", "dB", -24.0f, 0.0f, false);
    K(music_duck_db, "Sound: music", "dB", -24.0f, 0.0f, false);
    K(music_pump_db, "Sound: music", "dB", -12.0f, 0.0f, false);
    K(ambience_level_db, "Sound: ambience", "dB", -30.0f, 12.0f, false);
    K(ambience_duck_db, "Sound: ambience", "dB", -24.0f, 0.0f, false);
    K(ambience_duck_attack_s, "Sound: ambience", "s", 0.005f, 1.0f, true);
    K(ambience_duck_release_s, "Sound: ambience", "s", 0.05f, 4.0f, true);
    K(ambience_pause_db, "Sound: ambience", "dB", -40.0f, 0.0f, false);
    K(ambience_fade_s, "Sound: ambience", "s", 0.1f, 10.0f, true);
    K(ambience_piece_fade_s, "Sound: ambience", "s", 0.05f, 5.0f, true);
    K(ambience_far_fade, "Sound: ambience", "share", 0.0f, 0.99f, false);
    K(ambience_open_hz, "Sound: ambience", "Hz", 2000.0f, 20000.0f, true);
    K(ambience_muffle_hz, "Sound: ambience", "Hz", 100.0f, 8000.0f, true);
    K(ambience_glide_s, "Sound: ambience", "s", 0.01f, 2.0f, true);
    K(ambience_slam_share, "Sound: ambience", "share", 0.01f, 0.9f, false);
    K(ambience_stadium_db, "Sound: ambience", "dB", -40.0f, 0.0f, false);
    K(ambience_stadium_hz, "Sound: ambience", "Hz", 200.0f, 16000.0f, true);
    K(ambience_stadium_rim_m, "Sound: ambience", "m", 0.0f, 300.0f, false);
    K(ambience_stadium_top_m, "Sound: ambience", "m", 0.0f, 200.0f, false);
    K(ambience_stadium_open_m, "Sound: ambience", "m", 5.0f, 400.0f, false);
    K(ambience_stadium_glide_s, "Sound: ambience", "s", 0.05f, 5.0f, true);
    ambience_rows(b);
    K(voice_crush_hz, "Sound: voice", "Hz", 2000.0f, 48000.0f, true);
    K(voice_crush_bits, "Sound: voice", "bits", 2.0f, 16.0f, false);
    K(menu_level, "Sound: menu", "gain", 0.0f, 2.0f, false);
    K(menu_attack_ms, "Sound: menu", "ms", 0.1f, 10.0f, true);
    K(menu_pitch_drop, "Sound: menu", "share", 0.0f, 0.6f, false);
    K(menu_move_hz, "Sound: menu", "Hz", 200.0f, 5000.0f, true);
    K(menu_move_ms, "Sound: menu", "ms", 5.0f, 200.0f, true);
    K(menu_move_level, "Sound: menu", "gain", 0.0f, 1.0f, false);
    K(menu_select_hz, "Sound: menu", "Hz", 200.0f, 5000.0f, true);
    K(menu_select_ms, "Sound: menu", "ms", 5.0f, 200.0f, true);
    K(menu_select_fifth, "Sound: menu", "share", 0.0f, 1.0f, false);
    K(menu_select_level, "Sound: menu", "gain", 0.0f, 1.0f, false);
    K(menu_back_hz, "Sound: menu", "Hz", 200.0f, 5000.0f, true);
    K(menu_back_ms, "Sound: menu", "ms", 5.0f, 200.0f, true);
    K(menu_back_level, "Sound: menu", "gain", 0.0f, 1.0f, false);
    K(bumper_level, "Sound: bumpers", "gain", 0.0f, 2.0f, false);
    K(bumper_quiet_ms, "Sound: bumpers", "m/s", 0.0f, 20.0f, false);
    K(bumper_full_ms, "Sound: bumpers", "m/s", 1.0f, 60.0f, false);
    K(bumper_least, "Sound: bumpers", "share", 0.0f, 1.0f, false);
    K(bumper_curve, "Sound: bumpers", "power", 0.2f, 3.0f, false);
    K(bumper_attack_ms, "Sound: bumpers", "ms", 0.05f, 5.0f, true);
    K(bumper_thock_hz, "Sound: bumpers", "Hz", 40.0f, 800.0f, true);
    K(bumper_thock_drop, "Sound: bumpers", "share", 0.0f, 0.9f, false);
    K(bumper_thock_ms, "Sound: bumpers", "ms", 10.0f, 400.0f, true);
    K(bumper_thock_grow, "Sound: bumpers", "share", 0.0f, 3.0f, false);
    K(bumper_thock_level, "Sound: bumpers", "gain", 0.0f, 2.0f, false);
    K(bumper_click_hz, "Sound: bumpers", "Hz", 300.0f, 9000.0f, true);
    K(bumper_click_q, "Sound: bumpers", "Q", 0.3f, 20.0f, true);
    K(bumper_click_ms, "Sound: bumpers", "ms", 1.0f, 40.0f, true);
    K(bumper_click_level, "Sound: bumpers", "gain", 0.0f, 6.0f, false);
    K(bumper_ding_hz, "Sound: bumpers", "Hz", 200.0f, 6000.0f, true);
    K(bumper_ding_delay_ms, "Sound: bumpers", "ms", 0.0f, 100.0f, false);
    K(bumper_ding_ms, "Sound: bumpers", "ms", 30.0f, 2000.0f, true);
    K(bumper_ding_fifth, "Sound: bumpers", "share", 0.0f, 1.0f, false);
    K(bumper_ding_level, "Sound: bumpers", "gain", 0.0f, 1.0f, false);
    K(bumper_shine_ratio, "Sound: bumpers", "ratio", 1.0f, 6.0f, false);
    K(bumper_shine_level, "Sound: bumpers", "share", 0.0f, 1.0f, false);
    K(cannon_level, "Sound: cannons", "gain", 0.0f, 2.0f, false);
    K(cannon_near_m, "Sound: cannons", "m", 0.0f, 100.0f, false);
    K(cannon_earshot_m, "Sound: cannons", "m", 50.0f, 1000.0f, true);
    K(cannon_falloff, "Sound: cannons", "power", 0.2f, 3.0f, false);
    K(cannon_attack_ms, "Sound: cannons", "ms", 0.1f, 20.0f, true);
    K(cannon_thump_hz, "Sound: cannons", "Hz", 20.0f, 200.0f, true);
    K(cannon_thump_drop, "Sound: cannons", "share", 0.0f, 0.9f, false);
    K(cannon_thump_ms, "Sound: cannons", "ms", 50.0f, 2000.0f, true);
    K(cannon_thump_level, "Sound: cannons", "gain", 0.0f, 3.0f, false);
    K(cannon_blast_hz, "Sound: cannons", "Hz", 100.0f, 6000.0f, true);
    K(cannon_blast_ms, "Sound: cannons", "ms", 20.0f, 1000.0f, true);
    K(cannon_blast_level, "Sound: cannons", "gain", 0.0f, 2.0f, false);
    K(cannon_rumble_hz, "Sound: cannons", "Hz", 20.0f, 600.0f, true);
    K(cannon_rumble_rise_ms, "Sound: cannons", "ms", 1.0f, 500.0f, true);
    K(cannon_rumble_ms, "Sound: cannons", "ms", 200.0f, 5000.0f, true);
    K(cannon_rumble_level, "Sound: cannons", "gain", 0.0f, 3.0f, false);
    K(cannon_drive, "Sound: cannons", "gain", 0.2f, 6.0f, true);
    K(cannon_high_pass_hz, "Sound: cannons", "Hz", 20.0f, 1000.0f, true);
    K(ball_hit_level, "Sound: cannons", "gain", 0.0f, 2.0f, false);
    K(ball_hit_from, "Sound: cannons", "m/s", 0.5f, 20.0f, false);
    K(ball_hit_full, "Sound: cannons", "m/s", 5.0f, 80.0f, false);
    K(ball_hit_hz, "Sound: cannons", "Hz", 100.0f, 6000.0f, true);
    K(ball_hit_ms, "Sound: cannons", "ms", 10.0f, 500.0f, true);
    K(ball_hit_thump_hz, "Sound: cannons", "Hz", 20.0f, 200.0f, true);
    K(ball_hit_thump_ms, "Sound: cannons", "ms", 20.0f, 800.0f, true);
    K(ball_hit_thump_level, "Sound: cannons", "gain", 0.0f, 3.0f, false);
    K(flipper_level, "Sound: flippers", "gain", 0.0f, 2.0f, false);
    K(flipper_attack_ms, "Sound: flippers", "ms", 0.05f, 5.0f, true);
    K(flipper_clack_hz, "Sound: flippers", "Hz", 300.0f, 9000.0f, true);
    K(flipper_clack_q, "Sound: flippers", "Q", 0.3f, 20.0f, true);
    K(flipper_clack_ms, "Sound: flippers", "ms", 1.0f, 40.0f, true);
    K(flipper_clack_level, "Sound: flippers", "gain", 0.0f, 8.0f, false);
    K(flipper_ring_hz, "Sound: flippers", "Hz", 200.0f, 6000.0f, true);
    K(flipper_ring_ratio, "Sound: flippers", "ratio", 1.0f, 6.0f, false);
    K(flipper_ring_upper, "Sound: flippers", "share", 0.0f, 1.0f, false);
    K(flipper_ring_ms, "Sound: flippers", "ms", 5.0f, 400.0f, true);
    K(flipper_ring_level, "Sound: flippers", "gain", 0.0f, 1.0f, false);
    K(flipper_thwack_hz, "Sound: flippers", "Hz", 40.0f, 800.0f, true);
    K(flipper_thwack_drop, "Sound: flippers", "share", 0.0f, 0.9f, false);
    K(flipper_thwack_ms, "Sound: flippers", "ms", 10.0f, 400.0f, true);
    K(flipper_thwack_level, "Sound: flippers", "gain", 0.0f, 2.0f, false);
    K(flipper_drive, "Sound: flippers", "gain", 0.2f, 6.0f, true);
    surfaces(b);
    return std::move(b).take();
}

#undef K

}  // namespace knob_list

const std::vector<SoundKnob>& sound_knobs() {
    static const std::vector<SoundKnob> list = knob_list::build();
    return list;
}

std::vector<const SoundKnob*> changed_sound(const SoundTune& tune) {
    std::vector<const SoundKnob*> out;
    for (const auto& k : sound_knobs()) {
        const float v = k.get(tune);
        if (!(v == k.stock)) out.push_back(&k);
    }
    return out;
}

}  // namespace client::audio
