#include "client/settings/look_tune/look_tune.hpp"

#include <mutex>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/scenery/fog_shape.hpp"

namespace client::settings::look_tune {

LookTune LookTune::stock() {
    LookTune tune;
    const game::scenery::FogShape fog = game::scenery::FogShape::stock();
    tune.fog_height = static_cast<float>(fog.height);
    tune.fog_air_height = static_cast<float>(fog.air_height);
    tune.fog_air_depth = static_cast<float>(fog.air_depth);
    return tune;
}

std::array<LookKnob, LOOK_KNOB_COUNT> build_look_knobs(const LookTune& stock) {
    std::array<LookKnob, LOOK_KNOB_COUNT> knobs = {{
        {"look.tyre_blur_exposure", "Picture: wheel and trail blur", "s", &LookTune::tyre_blur_exposure, 0.0f,
         0.05f, 0.0f},
        {"look.tyre_blur_cap", "Picture: wheel and trail blur", "share", &LookTune::tyre_blur_cap, 0.0f, 4.0f,
         0.0f},
        {"look.rim_blur_from_kmh", "Picture: wheel and trail blur", "km/h", &LookTune::rim_blur_from_kmh,
         0.0f, 200.0f, 0.0f},
        {"look.rim_blur_full_kmh", "Picture: wheel and trail blur", "km/h", &LookTune::rim_blur_full_kmh,
         0.0f, 200.0f, 0.0f},
        {"look.particle_trail_fade", "Picture: wheel and trail blur", "power", &LookTune::particle_trail_fade,
         0.25f, 6.0f, 0.0f},
        {"look.particle_trail_spacing", "Picture: wheel and trail blur", "widths",
         &LookTune::particle_trail_spacing, 0.5f, 2.0f, 0.0f},
        {"look.particle_trail_most", "Picture: wheel and trail blur", "radii", &LookTune::particle_trail_most,
         1.0f, 64.0f, 0.0f},
        {"look.least_sun_degrees", "Picture: sunlight", "degrees", &LookTune::least_sun_degrees, 0.0f, 60.0f,
         0.0f},
        {"look.shadow_far_every", "Picture: sunlight", "frames", &LookTune::shadow_far_every, 1.0f, 4.0f,
         0.0f},
        {"look.cloud_refresh_secs", "Picture: sky", "s", &LookTune::cloud_refresh_secs, 0.05f, 2.0f, 0.0f},
        {"look.reflection_shade", "Picture: reflections", "share", &LookTune::reflection_shade, 0.0f, 1.0f,
         0.0f},
        {"look.follow_faces_per_second", "Picture: reflections", "/s", &LookTune::follow_faces_per_second,
         6.0f, 120.0f, 0.0f},
        {"look.fog_height", "Picture: fog", "m", &LookTune::fog_height, 1.0f, 400.0f, 0.0f},
        {"look.fog_air_height", "Picture: fog", "m", &LookTune::fog_air_height, 50.0f, 8000.0f, 0.0f},
        {"look.fog_air_depth", "Picture: fog", "x", &LookTune::fog_air_depth, 0.0f, 4.0f, 0.0f},
        {"look.bumper_kick_drop", "Picture: bumpers", "m", &LookTune::bumper_kick_drop, 0.0f, 0.5f, 0.0f},
        {"look.bumper_kick_squeeze", "Picture: bumpers", "share", &LookTune::bumper_kick_squeeze, 0.0f, 0.3f,
         0.0f},
        {"look.bumper_kick_snap_ms", "Picture: bumpers", "ms", &LookTune::bumper_kick_snap_ms, 1.0f, 200.0f,
         0.0f},
        {"look.bumper_kick_return_ms", "Picture: bumpers", "ms", &LookTune::bumper_kick_return_ms, 10.0f,
         1000.0f, 0.0f},
        {"look.bumper_flash", "Picture: bumpers", "x", &LookTune::bumper_flash, 0.0f, 10.0f, 0.0f},
        {"look.bumper_flash_fade_ms", "Picture: bumpers", "ms", &LookTune::bumper_flash_fade_ms, 30.0f,
         3000.0f, 0.0f},
        {"look.bumper_glow", "Picture: bumpers", "x", &LookTune::bumper_glow, 0.0f, 10.0f, 0.0f},
        {"look.bumper_idle", "Picture: bumpers", "share", &LookTune::bumper_idle, 0.0f, 1.0f, 0.0f},
        {"look.bumper_rail_kick", "Picture: bumpers", "m", &LookTune::bumper_rail_kick, 0.0f, 0.5f, 0.0f},
        {"look.led_pitch", "Picture: LED screens", "m", &LookTune::led_pitch, 0.01f, 0.5f, 0.0f},
        {"look.led_fill", "Picture: LED screens", "share", &LookTune::led_fill, 0.2f, 1.0f, 0.0f},
        {"look.led_core", "Picture: LED screens", "share", &LookTune::led_core, 0.0f, 1.0f, 0.0f},
        {"look.led_coat_depth", "Picture: LED screens", "m", &LookTune::led_coat_depth, 0.0f, 0.1f, 0.0f},
        {"look.led_coat_roughness", "Picture: LED screens", "share", &LookTune::led_coat_roughness, 0.02f,
         1.0f, 0.0f},
        {"look.led_sheen_roughness", "Picture: LED screens", "share", &LookTune::led_sheen_roughness, 0.02f,
         1.0f, 0.0f},
        {"look.led_sheen", "Picture: LED screens", "x", &LookTune::led_sheen, 0.0f, 2.0f, 0.0f},
        {"look.led_mirror", "Picture: LED screens", "share", &LookTune::led_mirror, 0.0f, 1.0f, 0.0f},
        {"look.turntable_arrow_length", "Picture: LED screens", "m", &LookTune::turntable_arrow_length, 1.0f,
         60.0f, 0.0f},
        {"look.turntable_arrow_width", "Picture: LED screens", "m", &LookTune::turntable_arrow_width, 0.5f,
         12.0f, 0.0f},
        {"look.turntable_arrow_head", "Picture: LED screens", "m", &LookTune::turntable_arrow_head, 0.5f,
         20.0f, 0.0f},
        {"look.turntable_arrow_in", "Picture: LED screens", "m", &LookTune::turntable_arrow_in, 1.0f, 30.0f,
         0.0f},
        {"look.turntable_glow", "Picture: LED screens", "x", &LookTune::turntable_glow, 0.0f, 10.0f, 0.0f},
        {"look.padded_band", "Picture: pieces", "m", &LookTune::padded_band, 0.2f, 5.0f, 0.0f},
        {"look.padded_seam_dip", "Picture: pieces", "share", &LookTune::padded_seam_dip, 0.0f, 0.3f, 0.0f},
        {"look.padded_wedges", "Picture: pieces", "wedges", &LookTune::padded_wedges, 2.0f, 24.0f, 0.0f},
        {"look.padded_roughness", "Picture: pieces", "share", &LookTune::padded_roughness, 0.02f, 1.0f, 0.0f},
        {"look.holo_height", "Picture: sky life", "m", &LookTune::holo_height, 0.0f, 400.0f, 0.0f},
        {"look.holo_ahead", "Picture: sky life", "m", &LookTune::holo_ahead, -200.0f, 400.0f, 0.0f},
        {"look.holo_ahead_secs", "Picture: sky life", "s", &LookTune::holo_ahead_secs, 0.0f, 5.0f, 0.0f},
        {"look.holo_spread_across", "Picture: sky life", "m", &LookTune::holo_spread_across, 0.0f, 400.0f,
         0.0f},
        {"look.holo_spread_up", "Picture: sky life", "m", &LookTune::holo_spread_up, 0.0f, 300.0f, 0.0f},
        {"look.holo_spread_along", "Picture: sky life", "m", &LookTune::holo_spread_along, 0.0f, 500.0f,
         0.0f},
        {"look.holo_seek", "Picture: sky life", "/s", &LookTune::holo_seek, 0.0f, 2.0f, 0.0f},
        {"look.holo_steer", "Picture: sky life", "/s", &LookTune::holo_steer, 0.05f, 10.0f, 0.0f},
        {"look.holo_separation", "Picture: sky life", "m/s²", &LookTune::holo_separation, 0.0f, 200.0f, 0.0f},
        {"look.holo_pace_least", "Picture: sky life", "x", &LookTune::holo_pace_least, 0.0f, 2.0f, 0.0f},
        {"look.holo_pace_most", "Picture: sky life", "x", &LookTune::holo_pace_most, 0.0f, 3.0f, 0.0f},
        {"look.holo_shuffle_secs", "Picture: sky life", "s", &LookTune::holo_shuffle_secs, 1.0f, 300.0f,
         0.0f},
        {"look.holo_cruise_least", "Picture: sky life", "m/s", &LookTune::holo_cruise_least, 3.0f, 60.0f,
         0.0f},
        {"look.holo_cruise_most", "Picture: sky life", "m/s", &LookTune::holo_cruise_most, 3.0f, 60.0f, 0.0f},
        {"look.holo_fastest", "Picture: sky life", "m/s", &LookTune::holo_fastest, 10.0f, 300.0f, 0.0f},
        {"look.holo_agility_least", "Picture: sky life", "m/s²", &LookTune::holo_agility_least, 1.0f, 150.0f,
         0.0f},
        {"look.holo_agility_most", "Picture: sky life", "m/s²", &LookTune::holo_agility_most, 1.0f, 150.0f,
         0.0f},
        {"look.holo_turn_lag", "Picture: sky life", "s", &LookTune::holo_turn_lag, 0.01f, 3.0f, 0.0f},
        {"look.holo_bank", "Picture: sky life", "share", &LookTune::holo_bank, 0.0f, 2.0f, 0.0f},
        {"look.holo_over_car", "Picture: sky life", "m", &LookTune::holo_over_car, 0.0f, 300.0f, 0.0f},
        {"look.holo_over_ground", "Picture: sky life", "m", &LookTune::holo_over_ground, 0.0f, 300.0f, 0.0f},
        {"look.holo_look_ahead", "Picture: sky life", "s", &LookTune::holo_look_ahead, 0.0f, 5.0f, 0.0f},
        {"look.holo_cushion", "Picture: sky life", "m", &LookTune::holo_cushion, 0.0f, 200.0f, 0.0f},
        {"look.holo_still_speed", "Picture: sky life", "m/s", &LookTune::holo_still_speed, 0.0f, 20.0f, 0.0f},
        {"look.holo_still_secs", "Picture: sky life", "s", &LookTune::holo_still_secs, 0.0f, 60.0f, 0.0f},
        {"look.holo_wander", "Picture: sky life", "share", &LookTune::holo_wander, 0.0f, 2.0f, 0.0f},
        {"look.holo_wander_height", "Picture: sky life", "m", &LookTune::holo_wander_height, 0.0f, 500.0f,
         0.0f},
        {"look.holo_wander_pace", "Picture: sky life", "x", &LookTune::holo_wander_pace, 0.0f, 10.0f, 0.0f},
        {"look.holo_heading_lag", "Picture: sky life", "s", &LookTune::holo_heading_lag, 0.01f, 5.0f, 0.0f},
        {"look.starling_size", "Picture: sky life", "m", &LookTune::starling_size, 0.05f, 3.0f, 0.0f},
        {"look.starling_spacing", "Picture: sky life", "m", &LookTune::starling_spacing, 0.5f, 30.0f, 0.0f},
        {"look.starling_cruise", "Picture: sky life", "m/s", &LookTune::starling_cruise, 3.0f, 30.0f, 0.0f},
        {"look.starling_reaction", "Picture: sky life", "s", &LookTune::starling_reaction, 0.02f, 1.0f, 0.0f},
        {"look.starling_roll", "Picture: sky life", "deg", &LookTune::starling_roll, 0.0f, 90.0f, 0.0f},
        {"look.starling_wave_every", "Picture: sky life", "s", &LookTune::starling_wave_every, 0.5f, 60.0f,
         0.0f},
        {"look.contrail_gap", "Picture: sky life", "m", &LookTune::contrail_gap, 0.0f, 500.0f, 0.0f},
        {"look.contrail_form", "Picture: sky life", "m", &LookTune::contrail_form, 1.0f, 1000.0f, 0.0f},
        {"look.contrail_length", "Picture: sky life", "m", &LookTune::contrail_length, 100.0f, 8000.0f, 0.0f},
        {"look.contrail_cover", "Picture: sky life", "share", &LookTune::contrail_cover, 0.0f, 1.0f, 0.0f},
        {"look.contrail_width", "Picture: sky life", "m", &LookTune::contrail_width, 0.5f, 60.0f, 0.0f},
        {"look.contrail_spread", "Picture: sky life", "m", &LookTune::contrail_spread, 5.0f, 600.0f, 0.0f},
        {"look.contrail_merge", "Picture: sky life", "m", &LookTune::contrail_merge, 1.0f, 4000.0f, 0.0f},
        {"look.contrail_far", "Picture: sky life", "share", &LookTune::contrail_far, 0.1f, 0.99f, 0.0f},
        {"look.underglow_relief", "Picture: underglow", "share", &LookTune::underglow_relief, 0.0f, 1.0f,
         0.0f},
    }};
    for (LookKnob& knob : knobs) {
        knob.stock = knob.get(stock);
        if (!(knob.stock >= knob.minimum && knob.stock <= knob.maximum)) {
            common::panic(fmt::format("look knob {} has its stock value {} outside {}..{}", knob.name,
                                      common::display_f32(knob.stock), common::display_f32(knob.minimum),
                                      common::display_f32(knob.maximum)));
        }
    }
    return knobs;
}

LookStore& store() {
    static LookStore the_store;
    return the_store;
}

LookTune look() {
    LookStore& s = store();
    std::shared_lock reading(s.lock);
    return s.tune;
}

const std::array<LookKnob, LOOK_KNOB_COUNT>& look_knobs() {
    static const std::array<LookKnob, LOOK_KNOB_COUNT> knobs = build_look_knobs(LookTune::stock());
    return knobs;
}

void set_knob(const LookKnob& knob, float value) {
    LookStore& s = store();
    std::unique_lock writing(s.lock);
    knob.set(s.tune, value);
}

void reset_knob(const LookKnob& knob) {
    set_knob(knob, knob.stock);
}

}  // namespace client::settings::look_tune
