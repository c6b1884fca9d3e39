#include "client/settings/pad_bind.hpp"

#include <array>
#include <charconv>

#include <fmt/format.h>

#include "common/words.hpp"

namespace client::settings {
namespace {

struct NamedButton {
    PadControl control;
    std::string_view name;
    std::string_view label;
};

constexpr std::array<NamedButton, 19> PAD_BUTTONS = {{
    {PadControl::South, "South", "A"},
    {PadControl::East, "East", "B"},
    {PadControl::North, "North", "Y"},
    {PadControl::West, "West", "X"},
    {PadControl::C, "C", "C"},
    {PadControl::Z, "Z", "Z"},
    {PadControl::LeftTrigger, "LeftTrigger", "Left bumper"},
    {PadControl::LeftTrigger2, "LeftTrigger2", "Left trigger"},
    {PadControl::RightTrigger, "RightTrigger", "Right bumper"},
    {PadControl::RightTrigger2, "RightTrigger2", "Right trigger"},
    {PadControl::Select, "Select", "Select"},
    {PadControl::Start, "Start", "Start"},
    {PadControl::Mode, "Mode", "Guide"},
    {PadControl::LeftThumb, "LeftThumb", "Left stick click"},
    {PadControl::RightThumb, "RightThumb", "Right stick click"},
    {PadControl::DPadUp, "DPadUp", "D-pad up"},
    {PadControl::DPadDown, "DPadDown", "D-pad down"},
    {PadControl::DPadLeft, "DPadLeft", "D-pad left"},
    {PadControl::DPadRight, "DPadRight", "D-pad right"},
}};

struct NamedAxis {
    PadControl control;
    std::string_view name;
    std::string_view label;
    std::string_view minus_word;
    std::string_view plus_word;
};

constexpr std::array<NamedAxis, 8> PAD_AXES = {{
    {PadControl::LeftStickX, "LeftStickX", "Left stick", "left", "right"},
    {PadControl::LeftStickY, "LeftStickY", "Left stick", "down", "up"},
    {PadControl::RightStickX, "RightStickX", "Right stick", "left", "right"},
    {PadControl::RightStickY, "RightStickY", "Right stick", "down", "up"},
    {PadControl::LeftZ, "LeftZ", "Left Z axis", "-", "+"},
    {PadControl::RightZ, "RightZ", "Right Z axis", "-", "+"},
    {PadControl::DPadX, "DPadX", "D-pad", "left", "right"},
    {PadControl::DPadY, "DPadY", "D-pad", "down", "up"},
}};

const NamedButton* pad_button(PadControl control) {
    for (const NamedButton& b : PAD_BUTTONS)
        if (b.control == control) return &b;
    return nullptr;
}

const NamedAxis* pad_axis(PadControl control) {
    for (const NamedAxis& a : PAD_AXES)
        if (a.control == control) return &a;
    return nullptr;
}

// The code after "button#" or "axis#": an optional "+", then decimal digits
// only, fitting 32 bits.
std::optional<std::uint32_t> raw_code(std::string_view digits) {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return code;
}

}  // namespace

bool is_named_button(PadControl control) {
    return pad_button(control) != nullptr;
}

namespace {

// `text` as one of the pad's named buttons or axes, taken into `bind`
// (`axis` set for an axis); false for a name the pad has not.
bool take_named(std::string_view text, PadBind& bind, bool& axis) {
    bool found = false;
    for (const NamedButton& b : PAD_BUTTONS) {
        if (b.name == text) {
            bind.kind = PadBind::Kind::named_button;
            bind.named = b.control;
            found = true;
        }
    }
    for (const NamedAxis& a : PAD_AXES) {
        if (a.name == text) {
            bind.kind = PadBind::Kind::named_axis;
            bind.named = a.control;
            axis = true;
            found = true;
        }
    }
    return found;
}

}  // namespace

std::optional<PadBind> PadBind::parse(std::string_view text) {
    PadBind bind;
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        const std::string_view device = text.substr(at + 1);
        if (device.empty()) return std::nullopt;
        bind.device = std::string(device);
        text = text.substr(0, at);
    }
    bool pedal = false;
    if (text.starts_with("pedal ")) {
        pedal = true;
        text.remove_prefix(6);
    }
    if (text.empty()) return std::nullopt;
    if (text.back() == '+' || text.back() == '-') {
        bind.sign = text.back() == '+' ? Sign::plus : Sign::minus;
        text.remove_suffix(1);
        if (text.empty()) return std::nullopt;
    }

    bool axis = false;
    if (text.starts_with("button#")) {
        const auto code = raw_code(text.substr(7));
        if (!code) return std::nullopt;
        bind.kind = Kind::raw_button;
        bind.code = *code;
    } else if (text.starts_with("axis#")) {
        const auto code = raw_code(text.substr(5));
        if (!code) return std::nullopt;
        bind.kind = Kind::raw_axis;
        bind.code = *code;
        axis = true;
    } else if (!take_named(text, bind, axis)) {
        return std::nullopt;
    }

    if (!axis) {
        if (bind.sign != Sign::none || pedal) return std::nullopt;
        bind.mode = Mode::button;
        return bind;
    }
    if (bind.sign == Sign::none) return std::nullopt;
    bind.mode = pedal ? Mode::pedal_axis : Mode::signed_axis;
    return bind;
}

std::string PadBind::text() const {
    std::string out;
    if (mode == Mode::pedal_axis) out += "pedal ";
    switch (kind) {
        case Kind::raw_button:
            out += fmt::format("button#{}", code);
            break;
        case Kind::raw_axis:
            out += fmt::format("axis#{}", code);
            break;
        case Kind::named_button:
        case Kind::named_axis: {
            const NamedButton* b = pad_button(named);
            const NamedAxis* a = pad_axis(named);
            out += b != nullptr ? b->name : a != nullptr ? a->name : std::string_view("Unknown");
            break;
        }
    }
    if (is_axis()) {
        if (sign == Sign::plus) out += '+';
        if (sign == Sign::minus) out += '-';
    }
    if (device) {
        out += '@';
        out += *device;
    }
    return out;
}

std::string PadBind::label() const {
    if (kind == Kind::raw_button) return fmt::format("Button {}", code);
    if (kind == Kind::named_button) {
        const NamedButton* b = pad_button(named);
        return std::string(b != nullptr ? b->label : std::string_view("Button"));
    }
    std::string axis_label = "Axis";
    std::string_view minus_word = "-";
    std::string_view plus_word = "+";
    if (kind == Kind::raw_axis) {
        axis_label = fmt::format("Axis {}", code);
    } else if (const NamedAxis* a = pad_axis(named)) {
        axis_label = std::string(a->label);
        minus_word = a->minus_word;
        plus_word = a->plus_word;
    }
    if (mode == Mode::pedal_axis) return fmt::format("Pedal on {}", common::ascii_lower(axis_label));
    const std::string_view word = sign == Sign::minus ? minus_word : plus_word;
    return fmt::format("{} {}", axis_label, word);
}

}  // namespace client::settings
