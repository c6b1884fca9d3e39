#include "game/wire/style/car_style_binary.hpp"

namespace game::wire::style {
namespace {

void write_color(Writer& w, const Color& c) {
    w.option(c, [](Writer& w, const Rgb& rgb) {
        w.u8(rgb.red);
        w.u8(rgb.green);
        w.u8(rgb.blue);
    });
}

Color read_color(Reader& r) {
    return r.option([](Reader& r) {
        Rgb rgb;
        rgb.red = r.u8();
        rgb.green = r.u8();
        rgb.blue = r.u8();
        return rgb;
    });
}

}  // namespace

void encode(Writer& w, const CarDecal& d) {
    w.u8(d.shape);
    w.u8(d.projection);
    w.i16(d.along_permille);
    w.i16(d.up_permille);
    w.i16(d.across_permille);
    w.u16(d.size_permille);
    w.u8(d.stretch_up_percent);
    w.u8(d.stretch_across_percent);
    w.u16(d.angle_degrees);
    write_color(w, d.color);
    w.u16(d.logo);
    w.u8(d.font);
    w.u8(d.frame);
    write_color(w, d.accent);
    w.u8(d.frame_size_percent);
}

void decode(Reader& r, CarDecal& d) {
    d.shape = r.u8();
    d.projection = r.u8();
    d.along_permille = r.i16();
    d.up_permille = r.i16();
    d.across_permille = r.i16();
    d.size_permille = r.u16();
    d.stretch_up_percent = r.u8();
    d.stretch_across_percent = r.u8();
    d.angle_degrees = r.u16();
    d.color = read_color(r);
    d.logo = r.u16();
    d.font = r.u8();
    d.frame = r.u8();
    d.accent = read_color(r);
    d.frame_size_percent = r.u8();
}

void encode(Writer& w, const CarStyle& s) {
    write_color(w, s.body_color);
    write_color(w, s.body_color_2);
    write_color(w, s.body_color_3);
    write_color(w, s.body_color_4);
    w.u16(s.paint_angle_degrees);
    w.u8(s.paint_spacing_percent);
    w.u8(s.paint_blend_percent);
    w.text(s.paint_finish);
    write_color(w, s.shift_color);
    w.text(s.pattern);
    write_color(w, s.pattern_color);
    w.u8(s.pattern_scale_percent);
    w.u8(s.lower_band_percent);
    write_color(w, s.lower_band_color);
    write_color(w, s.spoiler_color);
    write_color(w, s.spoiler_mount_color);
    write_color(w, s.intake_ring_color);
    write_color(w, s.intake_inner_color);
    write_color(w, s.fender_color);
    w.u8(s.front_fender_reach_cm);
    w.u8(s.rear_fender_reach_cm);
    w.u8(s.fender_fade_percent);
    w.text(s.fender_finish);
    w.text(s.spoiler_finish);
    for (const Color& c : s.tach_colors) write_color(w, c);
    w.u8(s.upper_band_percent);
    write_color(w, s.upper_band_color);
    write_color(w, s.pinstripe_color);
    w.u8(s.pinstripe_mm);
    w.list(s.decals, [](Writer& w, const CarDecal& d) { encode(w, d); });
    w.option(s.race_number, [](Writer& w, std::uint8_t n) { w.u8(n); });
    write_color(w, s.underglow_color);
    w.text(s.underglow_style);
    w.boolean(s.underglow_tubes);
    write_color(w, s.helmet_color);
    write_color(w, s.visor_color);
    write_color(w, s.steering_wheel_color);
    w.text(s.car_flag);
    w.text(s.flag_side);
    w.text(s.flag_right);
    w.text(s.flag_left);
    write_color(w, s.flag_mast_color);
    write_color(w, s.spring_color);
    write_color(w, s.spring_gradient);
    write_color(w, s.strut_color);
    write_color(w, s.link_color);
    write_color(w, s.rim_color);
    w.text(s.rim_finish);
    w.text(s.rim_style);
    write_color(w, s.nut_color);
    write_color(w, s.tyre_color);
    w.text(s.tyre_tread);
    w.text(s.tyre_wall);
    write_color(w, s.tyre_wall_color);
    w.option(s.tyre_brand, [](Writer& w, std::uint16_t logo) { w.u16(logo); });
    write_color(w, s.digit_color);
}

void decode(Reader& r, CarStyle& s) {
    s.body_color = read_color(r);
    s.body_color_2 = read_color(r);
    s.body_color_3 = read_color(r);
    s.body_color_4 = read_color(r);
    s.paint_angle_degrees = r.u16();
    s.paint_spacing_percent = r.u8();
    s.paint_blend_percent = r.u8();
    s.paint_finish = r.text();
    s.shift_color = read_color(r);
    s.pattern = r.text();
    s.pattern_color = read_color(r);
    s.pattern_scale_percent = r.u8();
    s.lower_band_percent = r.u8();
    s.lower_band_color = read_color(r);
    s.spoiler_color = read_color(r);
    s.spoiler_mount_color = read_color(r);
    s.intake_ring_color = read_color(r);
    s.intake_inner_color = read_color(r);
    s.fender_color = read_color(r);
    s.front_fender_reach_cm = r.u8();
    s.rear_fender_reach_cm = r.u8();
    s.fender_fade_percent = r.u8();
    s.fender_finish = r.text();
    s.spoiler_finish = r.text();
    for (Color& c : s.tach_colors) c = read_color(r);
    s.upper_band_percent = r.u8();
    s.upper_band_color = read_color(r);
    s.pinstripe_color = read_color(r);
    s.pinstripe_mm = r.u8();
    s.decals = r.list(MIN_DECAL_BYTES, [](Reader& r) {
        CarDecal d;
        decode(r, d);
        return d;
    });
    s.race_number = r.option([](Reader& r) { return r.u8(); });
    s.underglow_color = read_color(r);
    s.underglow_style = r.text();
    s.underglow_tubes = r.boolean();
    s.helmet_color = read_color(r);
    s.visor_color = read_color(r);
    s.steering_wheel_color = read_color(r);
    s.car_flag = r.text();
    s.flag_side = r.text();
    s.flag_right = r.text();
    s.flag_left = r.text();
    s.flag_mast_color = read_color(r);
    s.spring_color = read_color(r);
    s.spring_gradient = read_color(r);
    s.strut_color = read_color(r);
    s.link_color = read_color(r);
    s.rim_color = read_color(r);
    s.rim_finish = r.text();
    s.rim_style = r.text();
    s.nut_color = read_color(r);
    s.tyre_color = read_color(r);
    s.tyre_tread = r.text();
    s.tyre_wall = r.text();
    s.tyre_wall_color = read_color(r);
    s.tyre_brand = r.option([](Reader& r) { return r.u16(); });
    s.digit_color = read_color(r);
}

}  // namespace game::wire::style
