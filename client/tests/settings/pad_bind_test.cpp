#include "client/settings/pad_bind.hpp"

#include <gtest/gtest.h>

namespace {

using client::settings::PadBind;
using client::settings::PadControl;

TEST(PadBindText, TextsThatBindNothing) {
    for (const char* text : {"", "LeftStickX", "South+", "pedal South", "pedal LeftZ", "button#", "axis#x+",
                             "South@", "@Pad", "axis#+", "button#7-", "button#4294967296", "south", "pedal ",
                             "+", "button#1 2", "axis#-3+", "Unknown"}) {
        EXPECT_FALSE(PadBind::parse(text)) << '"' << text << '"';
    }
}

TEST(PadBindText, ReadWrittenAndLabelled) {
    using K = PadBind::Kind;
    using M = PadBind::Mode;
    using S = PadBind::Sign;
    const struct {
        const char* text;
        K kind;
        M mode;
        S sign;
        const char* written;  // the text written back
        const char* label;
    } cases[] = {
        {"South", K::named_button, M::button, S::none, "South", "A"},
        {"Mode", K::named_button, M::button, S::none, "Mode", "Guide"},
        {"RightTrigger2", K::named_button, M::button, S::none, "RightTrigger2", "Right trigger"},
        {"DPadLeft", K::named_button, M::button, S::none, "DPadLeft", "D-pad left"},
        {"button#+7", K::raw_button, M::button, S::none, "button#7", "Button 7"},
        {"button#291@Wheel X", K::raw_button, M::button, S::none, "button#291@Wheel X", "Button 291"},
        {"LeftStickX+", K::named_axis, M::signed_axis, S::plus, "LeftStickX+", "Left stick right"},
        {"LeftStickY-", K::named_axis, M::signed_axis, S::minus, "LeftStickY-", "Left stick down"},
        {"LeftZ+", K::named_axis, M::signed_axis, S::plus, "LeftZ+", "Left Z axis +"},
        {"pedal LeftZ+", K::named_axis, M::pedal_axis, S::plus, "pedal LeftZ+", "Pedal on left z axis"},
        {"pedal RightZ-", K::named_axis, M::pedal_axis, S::minus, "pedal RightZ-", "Pedal on right z axis"},
        {"pedal axis#2-@Wheel X", K::raw_axis, M::pedal_axis, S::minus, "pedal axis#2-@Wheel X",
         "Pedal on axis 2"},
        {"axis#0+@Wheel@2", K::raw_axis, M::signed_axis, S::plus, "axis#0+@Wheel@2", "Axis 0 +"},
        {"axis#4294967295-", K::raw_axis, M::signed_axis, S::minus, "axis#4294967295-", "Axis 4294967295 -"},
    };
    for (const auto& c : cases) {
        const auto bind = PadBind::parse(c.text);
        ASSERT_TRUE(bind) << c.text;
        EXPECT_EQ(bind->kind, c.kind) << c.text;
        EXPECT_EQ(bind->mode, c.mode) << c.text;
        EXPECT_EQ(bind->sign, c.sign) << c.text;
        EXPECT_EQ(bind->text(), c.written) << c.text;
        EXPECT_EQ(bind->label(), c.label) << c.text;
        EXPECT_EQ(PadBind::parse(bind->text()), bind) << c.text;
    }
    const auto wheel = PadBind::parse("axis#0+@Wheel@2");
    EXPECT_EQ(wheel->device, "Wheel@2") << "the device is everything after the first @";
    EXPECT_EQ(PadBind::parse("button#+7")->code, 7u);
}

TEST(PadBindText, ControlsOutsideTheTables) {
    PadBind odd;
    odd.kind = PadBind::Kind::named_button;
    odd.named = PadControl::Unknown;
    EXPECT_EQ(odd.text(), "Unknown");
    EXPECT_EQ(odd.label(), "Button");
    odd.kind = PadBind::Kind::named_axis;
    odd.mode = PadBind::Mode::signed_axis;
    odd.sign = PadBind::Sign::minus;
    EXPECT_EQ(odd.label(), "Axis -");
}

}  // namespace
