#include "client/input/pad_play.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace client::input {

namespace pad_play_detail {

using client::settings::Action;
using client::settings::PadControl;

bool named_in(const std::string& name, std::span<const std::string> names) {
    return std::ranges::find(names, name) != names.end();
}

// A value that is not a number counts as off centre.
bool off_centre(float v) {
    return std::isnan(v) || v != 0.0f;
}

float axis_or_zero(const PadRead& pad, PadControl axis) {
    return pad.axis(Control{axis}).value_or(0.0f);
}

Control control_of(const PadBind& bind) {
    return bind.kind == PadBind::Kind::named_button || bind.kind == PadBind::Kind::named_axis
               ? Control{bind.named}
               : Control{bind.code};
}

bool is_button_bind(const PadBind& bind) {
    return bind.kind == PadBind::Kind::named_button || bind.kind == PadBind::Kind::raw_button;
}

// Whether this step's presses hold a button binding.
bool pressed_by(const std::optional<PadBind>& bind, std::span<const PadEvent> presses) {
    if (!bind || !is_button_bind(*bind)) return false;
    const Control control = control_of(*bind);
    return std::ranges::any_of(presses, [&](const PadEvent& e) {
        return e.kind == PadEvent::Kind::button && e.control == control &&
               (!bind->device || *bind->device == e.pad);
    });
}

std::optional<PadBind> bind_of(const client::settings::ActionMap<std::string>& binds, Action action) {
    const auto found = binds.find(action);
    return found == binds.end() ? std::nullopt : PadBind::parse(found->second);
}

}  // namespace pad_play_detail

std::optional<MenuKey> stick_direction(float h, float v, float threshold) {
    if (std::abs(h) > std::abs(v)) {
        if (h > threshold) return MenuKey::Right;
        if (h < -threshold) return MenuKey::Left;
        return std::nullopt;
    }
    if (v > threshold) return MenuKey::Up;
    if (v < -threshold) return MenuKey::Down;
    return std::nullopt;
}

std::optional<MenuKey> StickRepeat::step(float h, float v, float dt) {
    const auto repeat = [&]() -> std::optional<MenuKey> {
        if (locked) return std::nullopt;
        timer -= dt;
        if (timer > 0.0f) return std::nullopt;
        timer = STICK_REPEAT_S;
        return dir;
    };
    if (dir && stick_direction(h, v, STICK_HOLD) == dir) return repeat();
    const std::optional<MenuKey> pressed = stick_direction(h, v, STICK_PRESS);
    if (!pressed) {
        dir.reset();
        locked = false;
        return std::nullopt;
    }
    if (locked) return std::nullopt;
    if (pressed == dir) return repeat();
    dir = pressed;
    timer = STICK_FIRST_REPEAT_S;
    return dir;
}

ButtonKeys menu_button_keys(std::span<const PadEvent> events, std::span<const std::string> wheel_names) {
    using client::settings::PadControl;
    ButtonKeys out;
    for (const PadEvent& e : events) {
        if (e.kind != PadEvent::Kind::button) continue;
        const auto* named = std::get_if<PadControl>(&e.control.id);
        if (!named) continue;
        std::optional<MenuKey> key;
        if (*named == PadControl::South) key = MenuKey::Enter;
        if (*named == PadControl::East || *named == PadControl::Start) key = MenuKey::Escape;
        if (*named == PadControl::West) key = MenuKey::Backspace;
        if (!key) continue;
        out.keys.push_back(*key);
        out.from_wheel = pad_play_detail::named_in(e.pad, wheel_names);
    }
    return out;
}

std::vector<MenuKey> play_button_keys(std::span<const PadEvent> events) {
    using client::settings::PadControl;
    std::vector<MenuKey> keys;
    for (const PadEvent& e : events) {
        const auto* named = std::get_if<PadControl>(&e.control.id);
        if (e.kind != PadEvent::Kind::button || !named) continue;
        if (*named == PadControl::South) keys.push_back(MenuKey::Enter);
        if (*named == PadControl::East) keys.push_back(MenuKey::Escape);
    }
    return keys;
}

MenuStick menu_stick(std::span<const ConnectedPad* const> pads, std::span<const std::string> wheel_names) {
    using client::settings::PadControl;
    for (const ConnectedPad* pad : pads) {
        auto [h, v] = dpad(*pad);
        const bool wheel = pad_play_detail::named_in(pad->name(), wheel_names);
        if (!wheel) {
            h += pad_play_detail::axis_or_zero(*pad, PadControl::LeftStickX);
            v += pad_play_detail::axis_or_zero(*pad, PadControl::LeftStickY);
        }
        if (pad_play_detail::off_centre(h) || pad_play_detail::off_centre(v)) return {h, v, wheel};
    }
    return {};
}

Capture fresh_capture(bool for_wheel, std::span<const ConnectedPad* const> pads) {
    Capture capture;
    capture.for_wheel = for_wheel;
    for (const ConnectedPad* pad : pads)
        for (const auto& [control, value] : pad->axes()) capture.seed(pad->name(), control, value);
    return capture;
}

std::optional<Capture::Verdict> watch_capture(Capture& capture, std::span<const PadEvent> events) {
    for (const PadEvent& e : events) {
        Capture::Verdict verdict;
        if (e.kind == PadEvent::Kind::axis)
            verdict = capture.axis_moved(e.pad, e.control, e.value);
        else if (e.kind == PadEvent::Kind::button)
            verdict = capture.button_pressed(e.pad, e.control);
        if (!std::holds_alternative<std::monostate>(verdict)) return verdict;
    }
    return std::nullopt;
}

float shape_stick(float v, float deadzone) {
    if (std::isnan(v)) return v;
    if (std::abs(v) <= deadzone) return 0.0f;
    return std::copysign((std::abs(v) - deadzone) / (1.0f - deadzone), v);
}

namespace pad_play_detail {

// The connected pads, and of them the plain ones (not named a wheel device);
// the first plain pad's sticks and direction pad are the ones read.
struct PadList {
    std::vector<const PadRead*> all;
    std::vector<const PadRead*> plain;
    const ConnectedPad* first_plain = nullptr;
};

PadList list_pads(std::span<const ConnectedPad* const> pads, std::span<const std::string> wheel_names) {
    PadList list;
    for (const ConnectedPad* pad : pads) {
        list.all.push_back(pad);
        if (named_in(pad->name(), wheel_names)) continue;
        list.plain.push_back(pad);
        if (!list.first_plain) list.first_plain = pad;
    }
    return list;
}

// What the bindings read this step: the actions held, and the steering and
// pedals that never count as held.
struct BoundReading {
    ActionSet held;
    float steer = 0.0f;
    std::array<float, 4> pedals{};  // throttle, brake, clutch, handbrake
};

BoundReading read_bindings(const client::settings::GameSettings& settings, const PadList& list,
                           std::span<const PadEvent> presses) {
    BoundReading read;
    for (const Action action : client::settings::all_actions()) {
        const std::optional<PadBind> pad_bind = bind_of(settings.pad_binds, action);
        const std::optional<PadBind> wheel_bind = bind_of(settings.wheel_binds, action);
        float pad_value = 0.0f;
        if (pad_bind) {
            const float dz = pad_bind->mode == PadBind::Mode::signed_axis ? settings.gamepad_deadzone : 0.0f;
            pad_value = value(*pad_bind,
                              action == Action::Menu ? std::span<const PadRead* const>(list.all)
                                                     : std::span<const PadRead* const>(list.plain),
                              dz);
        }
        switch (action) {
            case Action::Throttle:
                read.pedals[0] = pad_value;
                continue;
            case Action::Brake:
                read.pedals[1] = pad_value;
                continue;
            case Action::Clutch:
                read.pedals[2] = pad_value;
                continue;
            case Action::Handbrake:
                read.pedals[3] = pad_value;
                continue;
            case Action::SteerLeft:
                read.steer -= pad_value;
                continue;
            case Action::SteerRight:
                read.steer += pad_value;
                continue;
            default:
                break;
        }
        const float wheel_value = wheel_bind ? value(*wheel_bind, list.all, settings.pedal_deadzone) : 0.0f;
        if (pad_value > 0.5f || wheel_value > 0.5f || pressed_by(pad_bind, presses) ||
            pressed_by(wheel_bind, presses))
            read.held.insert(action);
    }
    return read;
}

// The first plain pad's left stick (forward) and right stick, shaped by the
// dead zone; the menu stick and direction pad go to `play`.
struct Sticks {
    float forward = 0.0f;
    glm::vec2 right{0.0f};
};

Sticks read_sticks(PlayPads& play, const client::settings::GameSettings& settings,
                   const ConnectedPad* first_plain) {
    Sticks sticks;
    if (!first_plain) {
        play.menu_h = play.menu_v = play.dpad_vertical = 0.0f;
        return sticks;
    }
    const auto [dh, dv] = dpad(*first_plain);
    play.menu_h = dh + axis_or_zero(*first_plain, PadControl::LeftStickX);
    play.menu_v = dv + axis_or_zero(*first_plain, PadControl::LeftStickY);
    play.dpad_vertical = dv;
    const float dz = settings.gamepad_deadzone;
    sticks.forward = shape_stick(axis_or_zero(*first_plain, PadControl::LeftStickY), dz);
    sticks.right = {shape_stick(axis_or_zero(*first_plain, PadControl::RightStickX), dz),
                    shape_stick(axis_or_zero(*first_plain, PadControl::RightStickY), dz)};
    return sticks;
}

// Whether this step's presses came from a wheel, from a plain pad, or both.
struct Pressed {
    bool wheel = false;
    bool pad = false;
};

Pressed which_pressed(std::span<const PadEvent> presses, std::span<const std::string> wheel_names) {
    Pressed pressed;
    for (const PadEvent& e : presses) {
        if (e.kind != PadEvent::Kind::button) continue;
        if (named_in(e.pad, wheel_names))
            pressed.wheel = true;
        else
            pressed.pad = true;
    }
    return pressed;
}

// Press and release edges against the last step's set.
void press_and_release(InputState& input, const ActionSet& held) {
    const bool first_time = input.pad_actions.empty();
    for (const Action action : client::settings::all_actions()) {
        const bool now = held.contains(action);
        const bool before = input.pad_actions.contains(action);
        if (now && (!before || first_time)) {
            input.held.insert(action);
            input.pressed.insert(action);
        } else if (before && !now) {
            input.held.erase(action);
        }
    }
    input.pad_actions = held;
}

bool pad_in_use(const BoundReading& bound, const Sticks& sticks, const Pressed& pressed) {
    return bound.steer != 0.0f || std::ranges::any_of(bound.pedals, [](float p) { return p > 0.0f; }) ||
           sticks.forward != 0.0f || pressed.pad || off_centre(sticks.right.x) || off_centre(sticks.right.y);
}

bool wheel_in_use(const PlayPads& play, const WheelReading& wheel, const Pressed& pressed) {
    const bool wheel_pedal =
        wheel.throttle > 0.0f || wheel.brake > 0.0f || wheel.clutch > 0.0f || wheel.handbrake > 0.0f;
    return pressed.wheel || std::abs(wheel.steer - play.last_wheel_steer) > 0.01f || wheel_pedal;
}

// Whether the wheel is this step's steering source: when it is in use, or
// when neither is and the wheel was the last one used.
bool steering_from_wheel(PlayPads& play, const PlayPadsOut& out, const WheelReading& wheel) {
    play.last_wheel_steer = wheel.steer;
    if (out.wheel_in_use)
        play.wheel_mode = true;
    else if (out.pad_in_use)
        play.wheel_mode = false;
    return out.wheel_in_use || (!out.pad_in_use && play.wheel_mode);
}

void into_input_state(InputState& input, const PlayPadsOut& out, bool from_wheel, const WheelReading& wheel,
                      const BoundReading& bound, const Sticks& sticks) {
    const auto larger = [](float wheel_pedal_value, float bound_value) {
        return std::isnan(bound_value) ? wheel_pedal_value : std::max(wheel_pedal_value, bound_value);
    };
    input.analog_is_wheel = from_wheel;
    input.pad_steer = from_wheel ? wheel.steer : std::clamp(bound.steer, -1.0f, 1.0f);
    input.analog_active = out.pad_in_use || from_wheel;
    input.stick_forward = sticks.forward;
    input.look = sticks.right;
    input.pad_throttle = larger(wheel.throttle, bound.pedals[0]);
    input.pad_brake = larger(wheel.brake, bound.pedals[1]);
    input.pad_clutch = larger(wheel.clutch, bound.pedals[2]);
    input.pad_handbrake = larger(wheel.handbrake, bound.pedals[3]);
}

}  // namespace pad_play_detail

PlayPadsOut read_play_pads(PlayPads& play, InputState& input, const client::settings::GameSettings& settings,
                           std::span<const ConnectedPad* const> pads, std::span<const PadEvent> presses,
                           bool hide_chat_toggle) {
    using namespace pad_play_detail;
    const std::vector<std::string> wheel_names = settings.wheel_devices();
    const PadList list = list_pads(pads, wheel_names);
    BoundReading bound = read_bindings(settings, list, presses);
    const WheelReading wheel = wheel_reading(settings, list.all);
    const Sticks sticks = read_sticks(play, settings, list.first_plain);
    const Pressed pressed = which_pressed(presses, wheel_names);
    if (hide_chat_toggle) bound.held.erase(Action::ChatShown);
    press_and_release(input, bound.held);
    PlayPadsOut out;
    out.pad_in_use = pad_in_use(bound, sticks, pressed);
    out.wheel_in_use = wheel_in_use(play, wheel, pressed);
    const bool from_wheel = steering_from_wheel(play, out, wheel);
    into_input_state(input, out, from_wheel, wheel, bound, sticks);
    return out;
}

}  // namespace client::input
