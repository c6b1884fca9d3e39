#pragma once
// The record's fields in declared order, each with its key, handed to a
// visitor: the one list the file writer, the JSON value, the reader and the
// array form all walk, so no field can be forgotten by one of them.

#include "client/settings/game_settings.hpp"

namespace client::settings::detail {

inline constexpr std::size_t FIELD_COUNT = 120;

// Calls visit(key, field) for every field, in declared order. `Settings` is
// GameSettings or const GameSettings.
template <class Settings, class Visit>
void visit_fields(Settings& s, Visit&& visit) {
    visit("player_name", s.player_name);
    visit("updated_at", s.updated_at);
    visit("binds", s.binds);
    visit("steer_wind_up_secs", s.steer_wind_up_secs);
    visit("steer_return_secs", s.steer_return_secs);
    visit("stick_steer_secs", s.stick_steer_secs);
    visit("speed_steer", s.speed_steer);
    visit("wheel_speed_steer", s.wheel_speed_steer);
    visit("half_steer_speed", s.half_steer_speed);
    visit("top_speed_steer", s.top_speed_steer);
    visit("stick_linear", s.stick_linear);
    visit("pedal_ramp", s.pedal_ramp);
    visit("auto_clutch", s.auto_clutch);
    visit("handbrake_strength", s.handbrake_strength);
    visit("half_handbrake", s.half_handbrake);
    visit("gamepad_deadzone", s.gamepad_deadzone);
    visit("vibration", s.vibration);
    visit("pad_binds", s.pad_binds);
    visit("wheel_binds", s.wheel_binds);
    visit("wheel_lock", s.wheel_lock);
    visit("wheel_deadzone", s.wheel_deadzone);
    visit("pedal_deadzone", s.pedal_deadzone);
    visit("master_volume", s.master_volume);
    visit("engine_volume", s.engine_volume);
    visit("music_volume", s.music_volume);
    visit("ambience_volume", s.ambience_volume);
    visit("music_fx", s.music_fx);
    visit("mute_in_background", s.mute_in_background);
    visit("voice_volume", s.voice_volume);
    visit("resolution", s.resolution);
    visit("borderless", s.borderless);
    visit("vsync", s.vsync);
    visit("fps_cap", s.fps_cap);
    visit("graphics_card", s.graphics_card);
    visit("cars_shown", s.cars_shown);
    visit("fxaa", s.fxaa);
    visit("hud_scale", s.hud_scale);
    visit("fov_degrees", s.fov_degrees);
    visit("graphics_auto", s.graphics_auto);
    visit("graphics_tier", s.graphics_tier);
    visit("graphics_gpu", s.graphics_gpu);
    visit("pretty_mode", s.pretty_mode);
    visit("shadows", s.shadows);
    visit("retro_tv", s.retro_tv);
    visit("tv_curve", s.tv_curve);
    visit("tv_scanlines", s.tv_scanlines);
    visit("tv_lines", s.tv_lines);
    visit("tv_grille", s.tv_grille);
    visit("tv_glow", s.tv_glow);
    visit("tv_fringe", s.tv_fringe);
    visit("tv_vignette", s.tv_vignette);
    visit("tv_vignette_size", s.tv_vignette_size);
    visit("tv_black", s.tv_black);
    visit("tv_roll", s.tv_roll);
    visit("camera_shake", s.camera_shake);
    visit("speed_unit", s.speed_unit);
    visit("shift_hint_seen", s.shift_hint_seen);
    visit("camera", s.camera);
    visit("idle_camera", s.idle_camera);
    visit("show_ghost", s.show_ghost);
    visit("race_against", s.race_against);
    visit("body_color", s.body_color);
    visit("body_color_2", s.body_color_2);
    visit("body_color_3", s.body_color_3);
    visit("body_color_4", s.body_color_4);
    visit("paint_angle", s.paint_angle);
    visit("paint_spacing", s.paint_spacing);
    visit("paint_blend", s.paint_blend);
    visit("paint_finish", s.paint_finish);
    visit("shift_color", s.shift_color);
    visit("pattern", s.pattern);
    visit("pattern_color", s.pattern_color);
    visit("pattern_scale_percent", s.pattern_scale_percent);
    visit("lower_band_percent", s.lower_band_percent);
    visit("lower_band_color", s.lower_band_color);
    visit("spoiler_color", s.spoiler_color);
    visit("spoiler_mount_color", s.spoiler_mount_color);
    visit("intake_ring_color", s.intake_ring_color);
    visit("intake_inner_color", s.intake_inner_color);
    visit("fender_color", s.fender_color);
    visit("steering_wheel_color", s.steering_wheel_color);
    visit("front_fender_reach_cm", s.front_fender_reach_cm);
    visit("rear_fender_reach_cm", s.rear_fender_reach_cm);
    visit("fender_fade_percent", s.fender_fade_percent);
    visit("fender_finish", s.fender_finish);
    visit("spoiler_finish", s.spoiler_finish);
    visit("tach_colors", s.tach_colors);
    visit("upper_band_percent", s.upper_band_percent);
    visit("upper_band_color", s.upper_band_color);
    visit("pinstripe_color", s.pinstripe_color);
    visit("pinstripe_mm", s.pinstripe_mm);
    visit("decals", s.decals);
    visit("underglow_color", s.underglow_color);
    visit("underglow_style", s.underglow_style);
    visit("underglow_tubes", s.underglow_tubes);
    visit("car_flag", s.car_flag);
    visit("flag_side", s.flag_side);
    visit("flag_right", s.flag_right);
    visit("flag_left", s.flag_left);
    visit("flag_mast_color", s.flag_mast_color);
    visit("helmet_color", s.helmet_color);
    visit("visor_color", s.visor_color);
    visit("race_number", s.race_number);
    visit("spring_color", s.spring_color);
    visit("spring_gradient", s.spring_gradient);
    visit("strut_color", s.strut_color);
    visit("link_color", s.link_color);
    visit("rim_color", s.rim_color);
    visit("rim_finish", s.rim_finish);
    visit("rim_style", s.rim_style);
    visit("nut_color", s.nut_color);
    visit("tyre_color", s.tyre_color);
    visit("tyre_tread", s.tyre_tread);
    visit("tyre_wall", s.tyre_wall);
    visit("tyre_wall_color", s.tyre_wall_color);
    visit("tyre_brand", s.tyre_brand);
    visit("digit_color", s.digit_color);
    visit("flag", s.flag);
    visit("chat_shown", s.chat_shown);
    visit("muted", s.muted);
}

}  // namespace client::settings::detail
