// Binding readings over fake pads, the D-pad, the wheel reading and the
// verdicts of a binding capture.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/input/pads.hpp"

namespace client::input {
namespace {

using client::settings::Action;

// A pad from tables: the controls it has and what they read.
class FakePad final : public PadRead {
public:
    explicit FakePad(std::string name, std::vector<std::pair<Control, float>> axes = {},
                     std::vector<std::pair<Control, float>> buttons = {})
        : name_(std::move(name)), axes_(std::move(axes)), buttons_(std::move(buttons)) {}
    std::string name() const override { return name_; }
    std::optional<float> button(const Control& c) const override { return find(buttons_, c); }
    std::optional<float> axis(const Control& c) const override { return find(axes_, c); }

private:
    static std::optional<float> find(const std::vector<std::pair<Control, float>>& table, const Control& c) {
        for (const auto& [control, v] : table)
            if (control == c) return v;
        return std::nullopt;
    }
    std::string name_;
    std::vector<std::pair<Control, float>> axes_;
    std::vector<std::pair<Control, float>> buttons_;
};

float read(const std::string& text, const std::vector<const PadRead*>& pads, float deadzone) {
    const auto bind = PadBind::parse(text);
    EXPECT_TRUE(bind.has_value()) << text;
    return bind ? value(*bind, pads, deadzone) : -1.0f;
}

TEST(PadValue, ReadingsByBindingKind) {
    struct Case {
        std::string bind;
        Control control;
        float raw;
        float deadzone;
        float expected;
    };
    const Control left_x{PadControl::LeftStickX};
    const Control left_z{PadControl::LeftZ};
    const std::vector<Case> cases{
        {"LeftStickX-", left_x, -0.05f, 0.1f, 0.0f},
        {"LeftStickX-", left_x, -0.55f, 0.1f, 0.5f},
        {"LeftStickX-", left_x, -1.0f, 0.1f, 1.0f},
        {"LeftStickX-", left_x, 0.8f, 0.1f, 0.0f},
        {"pedal LeftZ+", left_z, -1.0f, 0.0f, 0.0f},
        {"pedal LeftZ+", left_z, 0.0f, 0.0f, 0.5f / 0.97f},
        {"pedal LeftZ+", left_z, 0.94f, 0.0f, 1.0f},
        {"pedal LeftZ-", left_z, 1.0f, 0.0f, 0.0f},
        {"pedal axis#2+@Wheel X", Control{2u}, 1.0f, 0.05f, 1.0f},
    };
    for (const Case& c : cases) {
        const FakePad pad("Wheel X", {{c.control, c.raw}});
        EXPECT_NEAR(read(c.bind, {&pad}, c.deadzone), c.expected, 1e-5f) << c.bind << " at " << c.raw;
    }
}

TEST(PadValue, ButtonsDevicesAndTheLargestReading) {
    const FakePad a("Pad A", {}, {{Control{PadControl::South}, 0.3f}});
    const FakePad b("Pad B", {}, {{Control{PadControl::South}, 1.0f}, {Control{291u}, 1.0f}});
    EXPECT_EQ(read("South", {}, 0.1f), 0.0f);    // no devices
    EXPECT_EQ(read("South", {&a}, 0.9f), 0.3f);  // a button knows no dead zone
    EXPECT_EQ(read("South", {&a, &b}, 0.0f), 1.0f);
    EXPECT_EQ(read("South@Pad A", {&a, &b}, 0.0f), 0.3f);
    EXPECT_EQ(read("button#291@Pad B", {&a, &b}, 0.0f), 1.0f);
    EXPECT_EQ(read("button#291@Pad A", {&a, &b}, 0.0f), 0.0f);
    // An axis binding does not read a button, nor a button an axis.
    EXPECT_EQ(read("LeftStickX+", {&b}, 0.0f), 0.0f);
}

TEST(PadValue, TheDPadFromItsAxes) {
    const FakePad axes_only("Pad", {{Control{PadControl::DPadX}, 0.6f}, {Control{PadControl::DPadY}, -0.2f}});
    EXPECT_EQ(read("DPadRight", {&axes_only}, 0.0f), 0.0f);  // the fake reports no D-pad buttons
    EXPECT_EQ(dpad_from_axes(PadControl::DPadRight, axes_only), 1.0f);
    EXPECT_EQ(dpad(axes_only), (std::pair{1.0f, 0.0f}));
    const FakePad buttons("Pad", {},
                          {{Control{PadControl::DPadUp}, 1.0f}, {Control{PadControl::DPadLeft}, 2.0f}});
    EXPECT_EQ(dpad(buttons), (std::pair{-1.0f, 1.0f}));
    EXPECT_EQ(dpad(FakePad("bare")), (std::pair{0.0f, 0.0f}));
}

TEST(WheelReading, SteersFromBothBindingsAndPedals) {
    client::settings::GameSettings settings;
    settings.wheel_binds[Action::SteerRight] = "axis#0+@Wheel X";
    settings.wheel_binds[Action::SteerLeft] = "";
    settings.wheel_binds[Action::Throttle] = "pedal axis#2+@Wheel X";
    settings.wheel_binds[Action::Brake] = "not a binding";
    settings.wheel_lock = 0.5f;
    settings.pedal_deadzone = 0.0f;

    const FakePad left("Wheel X", {{Control{0u}, -0.4f}, {Control{2u}, 1.0f}});
    const std::vector<const PadRead*> pads{&left};
    WheelReading r = wheel_reading(settings, pads);
    EXPECT_EQ(r.steer, 0.0f);  // only the right side is bound
    EXPECT_EQ(r.throttle, 1.0f);
    EXPECT_EQ(r.brake, 0.0f);

    const FakePad right("Wheel X", {{Control{0u}, 0.2f}});
    r = wheel_reading(settings, std::vector<const PadRead*>{&right});
    EXPECT_NEAR(r.steer, 0.4f, 1e-6f);
    const FakePad hard("Wheel X", {{Control{0u}, 0.9f}});
    EXPECT_EQ(wheel_reading(settings, std::vector<const PadRead*>{&hard}).steer, 1.0f);
}

std::string verdict_text(const Capture::Verdict& v) {
    if (std::holds_alternative<std::monostate>(v)) return "nothing";
    if (std::holds_alternative<Capture::Cancel>(v)) return "cancel";
    return std::get<PadBind>(v).text();
}

TEST(PadCapture, Verdicts) {
    struct Move {
        float value;
        std::string verdict;
    };
    struct Case {
        const char* name;
        bool for_wheel;
        Control control;
        float baseline;
        std::vector<Move> moves;
    };
    const Control left_x{PadControl::LeftStickX};
    const std::vector<Case> cases{
        {"drift", false, left_x, 0.0f, {{0.3f, "nothing"}, {-0.3f, "nothing"}}},
        {"stick right", false, left_x, 0.0f, {{0.55f, "LeftStickX+"}}},
        {"stick left", false, left_x, 0.05f, {{-0.5f, "LeftStickX-"}}},
        {"wheel", true, Control{0u}, 0.0f, {{0.15f, "axis#0+@Wheel X"}}},
        {"wheel named", true, left_x, 0.0f, {{-0.2f, "LeftStickX-@Wheel X"}}},
        {"trigger", false, Control{PadControl::RightZ}, -1.0f, {{0.0f, "pedal RightZ+@Wheel X"}}},
        {"pedal at the top", true, Control{5u}, 1.0f, {{0.5f, "pedal axis#5-@Wheel X"}}},
        {"moved waits",
         false,
         left_x,
         0.0f,
         {{0.9f, "LeftStickX+"}, {1.0f, "nothing"}, {0.1f, "nothing"}, {0.8f, "LeftStickX+"}}},
    };
    for (const Case& c : cases) {
        Capture capture;
        capture.for_wheel = c.for_wheel;
        capture.seed("Wheel X", c.control, c.baseline);
        for (const Move& m : c.moves)
            EXPECT_EQ(verdict_text(capture.axis_moved("Wheel X", c.control, m.value)), m.verdict)
                << c.name << " at " << m.value;
    }
}

TEST(PadCapture, ButtonsAndSeeds) {
    Capture pad;
    EXPECT_EQ(verdict_text(pad.button_pressed("Pad", Control{PadControl::Start})), "cancel");
    EXPECT_EQ(verdict_text(pad.button_pressed("Pad", Control{PadControl::North})), "North");
    EXPECT_EQ(verdict_text(pad.button_pressed("Pad", Control{7u})), "button#7@Pad");
    Capture wheel;
    wheel.for_wheel = true;
    EXPECT_EQ(verdict_text(wheel.button_pressed("Wheel", Control{PadControl::South})), "South@Wheel");

    // The first value seen stays the baseline.
    pad.seed("Pad", Control{PadControl::LeftStickY}, 0.2f);
    pad.seed("Pad", Control{PadControl::LeftStickY}, 0.9f);
    ASSERT_EQ(pad.baselines.size(), 1u);
    EXPECT_EQ(pad.baselines[0].value, 0.2f);
    // An axis first seen in motion takes that value as where it rests.
    EXPECT_EQ(verdict_text(pad.axis_moved("Pad", Control{PadControl::RightStickX}, 0.7f)), "nothing");
}

}  // namespace
}  // namespace client::input

namespace client::input {
namespace {

TEST(WheelReading, NowReadsOnlyTheNamedWheels) {
    client::settings::GameSettings settings;
    settings.wheel_binds[Action::Throttle] = "pedal axis#2+@Wheel X";
    const FakePad pad("Pad", {{Control{2u}, 1.0f}});
    EXPECT_FALSE(wheel_now(settings, std::vector<const PadRead*>{&pad}).has_value());
    const FakePad wheel("Wheel X", {{Control{2u}, 1.0f}});
    const auto reading = wheel_now(settings, std::vector<const PadRead*>{&pad, &wheel});
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->throttle, 1.0f);
}

}  // namespace
}  // namespace client::input
