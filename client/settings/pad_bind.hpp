#pragma once
// One gamepad or wheel binding, as the settings keep it in text:
// "RightTrigger2" (a named button), "LeftStickX-" (a named axis and the side
// it counts), "pedal axis#2+@Wheel X" (a raw axis of one device read as a
// pedal) or "button#291@Wheel X" (a raw button of one device). A text that
// does not follow this form, the empty text included, binds nothing.
//
// Parsing and writing are pure: writing a parsed binding gives a text that
// parses to the same binding. Reading devices is the input code's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace client::settings {

// The gamepad library's standard buttons and axes, as the text names them.
enum class PadControl : std::uint8_t {
    South,
    East,
    North,
    West,
    C,
    Z,
    LeftTrigger,
    LeftTrigger2,
    RightTrigger,
    RightTrigger2,
    Select,
    Start,
    Mode,
    LeftThumb,
    RightThumb,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
    LeftStickX,
    LeftStickY,
    RightStickX,
    RightStickY,
    LeftZ,
    RightZ,
    DPadX,
    DPadY,
    Unknown,  // a control of neither table; written "Unknown"
};

struct PadBind {
    enum class Kind : std::uint8_t { named_button, named_axis, raw_button, raw_axis };
    enum class Mode : std::uint8_t { button, signed_axis, pedal_axis };
    enum class Sign : std::uint8_t { none, plus, minus };

    std::optional<std::string> device;  // reads only devices of exactly this name
    Kind kind = Kind::named_button;
    PadControl named = PadControl::Unknown;  // for the named kinds
    std::uint32_t code = 0;                  // for the raw kinds: the device's native code
    Mode mode = Mode::button;
    Sign sign = Sign::none;

    // Nothing when the text is not a binding (the empty text included).
    static std::optional<PadBind> parse(std::string_view text);

    // The text form, which parses back to this binding.
    std::string text() const;

    // The binding's name for people: "A", "Left stick right", "Pedal on right
    // z axis", "Button 7".
    std::string label() const;

    bool is_axis() const { return kind == Kind::named_axis || kind == Kind::raw_axis; }

    bool operator==(const PadBind&) const = default;
};

// Whether the control is a button of the named-button table.
bool is_named_button(PadControl control);

}  // namespace client::settings
