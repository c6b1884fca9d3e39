#pragma once
// Reading gamepad and wheel bindings: the device interface a binding reads
// through, a binding's value over the connected devices, the D-pad, the
// wheel's steering and pedals, and the verdict on one event while the
// controls screen waits for a new binding.
//
// Nothing here talks to the gamepad library; its devices come in as
// `PadRead`s, so tables of fakes exercise every reading.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client/settings/game_settings.hpp"
#include "client/settings/pad_bind.hpp"

namespace client::input {

using client::settings::PadBind;
using client::settings::PadControl;

// One control of a device: a named one, or a native code the library does
// not name.
struct Control {
    std::variant<PadControl, std::uint32_t> id;
    bool operator==(const Control&) const = default;
};

// A connected gamepad or wheel as the bindings read it.
class PadRead {
public:
    virtual ~PadRead() = default;
    virtual std::string name() const = 0;
    // 0..1; none when the device lacks it. Axis controls read none.
    virtual std::optional<float> button(const Control& control) const = 0;
    // -1..1; none when the device lacks it. Button controls read none.
    virtual std::optional<float> axis(const Control& control) const = 0;
};

// The binding's value, 0..1, the largest over the devices it reads.
float value(const PadBind& bind, std::span<const PadRead* const> devices, float deadzone);

// The D-pad's (x, y), each -1..1: right minus left, up minus down.
std::pair<float, float> dpad(const PadRead& pad);

struct WheelReading {
    float steer = 0.0f;  // -1..1
    float throttle = 0.0f;
    float brake = 0.0f;
    float clutch = 0.0f;
    float handbrake = 0.0f;
    bool operator==(const WheelReading&) const = default;
};

// The wheel bindings read over the devices; an unbound or unreadable
// binding reads 0.
WheelReading wheel_reading(const client::settings::GameSettings& settings,
                           std::span<const PadRead* const> devices);

// The connected wheels' reading for the controls screen: none when no
// device carries a name the wheel bindings name; otherwise the reading over
// exactly those devices.
std::optional<WheelReading> wheel_now(const client::settings::GameSettings& settings,
                                      std::span<const PadRead* const> connected);

// The D-pad button of a D-pad axis pushed beyond 0.5 that way, for pads
// that report the D-pad only as axes.
std::optional<float> dpad_from_axes(PadControl button, const PadRead& pad);

// The controls screen waiting for a gamepad or wheel binding.
struct Capture {
    struct Seen {
        std::string device;
        Control control;
        float value = 0.0f;
    };
    struct Moved {
        std::string device;
        Control control;
    };

    bool for_wheel = false;
    std::vector<Seen> baselines;
    std::vector<Moved> moved;

    // The first value seen of a control is its baseline; later ones change
    // nothing.
    void seed(const std::string& device, const Control& control, float value);

    struct Cancel {
        bool operator==(const Cancel&) const = default;
    };
    using Verdict = std::variant<std::monostate, Cancel, PadBind>;

    // A button press: Start cancels; any other button is bound.
    Verdict button_pressed(const std::string& device, const Control& control) const;
    // An axis change: bound once it has moved far enough from its baseline,
    // and not again until it has come back.
    Verdict axis_moved(const std::string& device, const Control& control, float value);

    // How far an axis must move from where it rested.
    float threshold() const { return for_wheel ? 0.15f : 0.5f; }
};

}  // namespace client::input
