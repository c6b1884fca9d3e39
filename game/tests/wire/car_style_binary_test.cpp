#include "game/wire/style/car_style_binary.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "game/wire/network_socket.hpp"
#include "game/wire/style/style_check.hpp"

namespace {

using namespace game::wire::style;
using game::wire::Reader;
using game::wire::Writer;
using Bytes = std::vector<std::uint8_t>;

std::size_t encoded_size(const CarStyle& style) {
    return game::wire::encoded_size(style);
}

Bytes encode(const CarStyle& style) {
    Writer w(encoded_size(style));
    game::wire::style::encode(w, style);
    return std::move(w).take();
}

common::Result<CarStyle> decode(const Bytes& bytes) {
    Reader r(bytes);
    CarStyle style;
    game::wire::style::decode(r, style);
    return r.finish(std::move(style));
}

// Builds expected bytes piece by piece, in the style's field order.
struct Expect {
    Bytes out;
    Expect& none() { return raw({0}); }
    Expect& raw(std::initializer_list<std::uint8_t> b) {
        out.insert(out.end(), b);
        return *this;
    }
    Expect& text(std::string_view t) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(t.size() >> (8 * i)));
        out.insert(out.end(), t.begin(), t.end());
        return *this;
    }
    Expect& nones(int n) {
        for (int i = 0; i < n; ++i) none();
        return *this;
    }
};

TEST(CarStyleBinary, DefaultStyleIs209BytesInFieldOrderAndReadsBack) {
    const CarStyle style;
    Expect e;
    e.nones(4).raw({0, 0, 100, 100}).text("gloss").none().text("off").none().raw({100, 35});
    e.nones(6).raw({55, 55, 0}).text("body").text("body").nones(3).raw({0}).nones(2).raw({10});
    e.raw({0, 0, 0, 0, 0, 0, 0, 0}).none().none().text("steady").raw({0}).nones(3);
    e.text("off").text("right").text("").text("").nones(6).text("plastic").text("race").nones(2);
    e.text("grooved").text("ring").none().none().none();

    const Bytes bytes = encode(style);
    EXPECT_EQ(bytes, e.out);
    EXPECT_EQ(bytes.size(), 209u);
    EXPECT_EQ(encoded_size(style), 209u);
    EXPECT_EQ(check(style), std::nullopt);
    EXPECT_EQ(decode(bytes), style);
}

CarDecal sample_decal() {
    CarDecal d;
    d.shape = 16;
    d.projection = 2;
    d.along_permille = -1;
    d.up_permille = 2;
    d.across_permille = -500;
    d.size_permille = 1000;
    d.stretch_up_percent = 10;
    d.stretch_across_percent = 250;
    d.angle_degrees = 359;
    d.color = Rgb{1, 2, 3};
    d.logo = 0x0102;
    d.font = 4;
    d.frame = 3;
    d.frame_size_percent = 100;
    return d;
}

TEST(CarStyleBinary, DecalIsItsFifteenFieldsLittleEndian) {
    CarDecal d = sample_decal();
    Writer w;
    game::wire::style::encode(w, d);
    const Bytes expected = {16,   2,    0xFF, 0xFF, 2, 0, 0x0C, 0xFE, 0xE8, 0x03, 10, 250,
                            0x67, 0x01, 1,    1,    2, 3, 0x02, 0x01, 4,    3,    0,  100};
    EXPECT_EQ(Bytes(w.written().begin(), w.written().end()), expected);

    const std::pair<CarDecal, std::size_t> sizes[] = {
        {CarDecal{}, 21},
        {d, 24},
        {[&] {
             CarDecal both = d;
             both.accent = Rgb{9, 9, 9};
             return both;
         }(),
         27},
    };
    for (const auto& [decal, size] : sizes) {
        Writer sized;
        game::wire::style::encode(sized, decal);
        EXPECT_EQ(sized.size(), size);
        Reader r(sized.written());
        CarDecal back;
        game::wire::style::decode(r, back);
        EXPECT_EQ(r.finish(back), decal);
    }
}

CarStyle every_field_present() {
    CarStyle s;
    Color c = Rgb{10, 20, 30};
    for (Color* slot :
         {&s.body_color,          &s.body_color_2,         &s.body_color_3,       &s.body_color_4,
          &s.shift_color,         &s.pattern_color,        &s.lower_band_color,   &s.spoiler_color,
          &s.spoiler_mount_color, &s.intake_ring_color,    &s.intake_inner_color, &s.fender_color,
          &s.upper_band_color,    &s.pinstripe_color,      &s.underglow_color,    &s.helmet_color,
          &s.visor_color,         &s.steering_wheel_color, &s.flag_mast_color,    &s.spring_color,
          &s.spring_gradient,     &s.strut_color,          &s.link_color,         &s.rim_color,
          &s.nut_color,           &s.tyre_color,           &s.tyre_wall_color,    &s.digit_color}) {
        *slot = c;
        c->red = static_cast<std::uint8_t>(c->red + 1);
    }
    s.tach_colors = {Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}};
    s.race_number = 7;
    s.tyre_brand = 30;
    s.underglow_tubes = true;
    s.paint_angle_degrees = 300;
    return s;
}

TEST(CarStyleBinary, SizeRangesFromEveryOptionAbsentToEveryOptionPresent) {
    auto no_texts = [](CarStyle s) {
        for (std::string* t : {&s.paint_finish, &s.pattern, &s.fender_finish, &s.spoiler_finish,
                               &s.underglow_style, &s.car_flag, &s.flag_side, &s.flag_right, &s.flag_left,
                               &s.rim_finish, &s.rim_style, &s.tyre_tread, &s.tyre_wall})
            t->clear();
        return s;
    };
    EXPECT_EQ(encoded_size(no_texts(CarStyle{})), 157u);
    EXPECT_EQ(encoded_size(no_texts(every_field_present())), 253u);
}

TEST(CarStyleBinary, EveryFieldReadsBackEvenWhereTheCheckWouldRefuse) {
    CarStyle s = every_field_present();
    s.decals = {sample_decal(), CarDecal{}, sample_decal()};
    s.decals[0].logo = 30;
    s.flag_right = "US";
    s.flag_left = "checkered";
    s.rim_style = "thin sparse";
    const Bytes bytes = encode(s);
    EXPECT_EQ(bytes.size(), encoded_size(s));
    EXPECT_EQ(decode(bytes), s);

    // Reading judges nothing: a look the check refuses still reads back.
    s.paint_finish = "não";
    s.race_number = 255;
    EXPECT_EQ(decode(encode(s)), s);
}

TEST(CarStyleBinary, MalformedBytesAreRefused) {
    const Bytes good = encode(every_field_present());
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
    }

    Bytes first_tag_two = encode(CarStyle{});
    first_tag_two[0] = 2;
    EXPECT_EQ(decode(first_tag_two).error().message,
              "an option tag at byte 0 is 2, which is neither 0 nor 1");

    // A decal count far beyond the bytes left fails before anything is reserved.
    CarStyle one_decal;
    one_decal.decals = {CarDecal{}};
    Bytes huge_count = encode(one_decal);
    const std::size_t count_at = 4 + 2 + 2 + 13 + 1 + 11 + 1 + 2 + 6 + 3 + 12 + 12 + 3 + 1 + 2 + 1;
    ASSERT_EQ(huge_count[count_at], 1);
    huge_count[count_at + 7] = 0x40;
    EXPECT_FALSE(decode(huge_count));

    Bytes bad_text = encode(CarStyle{});
    bad_text[4 + 2 + 2 + 8] = 0xFF;  // first byte of "gloss"
    EXPECT_FALSE(decode(bad_text));
}

TEST(CarStyleBinary, UnderglowTubesMustBeZeroOrOne) {
    CarStyle s;
    s.underglow_tubes = true;
    Bytes bytes = encode(s);
    const Bytes tail = Expect{}.raw({1}).nones(3).text("off").out;  // tubes, helmet..wheel, car_flag
    auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
    ASSERT_NE(at, bytes.end());
    *at = 2;
    EXPECT_FALSE(decode(bytes));
}

}  // namespace
