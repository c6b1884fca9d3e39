#include "client/input/pads.hpp"

#include <algorithm>
#include <cmath>

namespace client::input {

namespace {

using client::settings::Action;

float clamp_unit(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The reading of one binding on one device, before mapping.
std::optional<float> raw_reading(const PadBind& bind, const PadRead& pad) {
    const bool named = bind.kind == PadBind::Kind::named_button || bind.kind == PadBind::Kind::named_axis;
    const Control control{named ? Control{bind.named} : Control{bind.code}};
    return bind.is_axis() ? pad.axis(control) : pad.button(control);
}

float mapped(const PadBind& bind, float h, float d) {
    const float l = bind.sign == PadBind::Sign::minus ? -h : h;
    switch (bind.mode) {
        case PadBind::Mode::button:
            return clamp_unit(h);
        case PadBind::Mode::signed_axis:
            if (l <= d) return 0.0f;
            return clamp_unit((l - d) / std::max(1.0f - d, 0.001f));
        case PadBind::Mode::pedal_axis:
            return clamp_unit(((l + 1.0f) * 0.5f - d) / std::max(1.0f - d - 0.03f, 0.001f));
    }
    return 0.0f;
}

float bound_value(const client::settings::GameSettings& settings, Action action,
                  std::span<const PadRead* const> devices, float deadzone) {
    const auto found = settings.wheel_binds.find(action);
    if (found == settings.wheel_binds.end()) return 0.0f;
    const std::optional<PadBind> bind = PadBind::parse(found->second);
    return bind ? value(*bind, devices, deadzone) : 0.0f;
}

bool same_control(const std::string& device_a, const Control& a, const std::string& device_b,
                  const Control& b) {
    return device_a == device_b && a == b;
}

}  // namespace

float value(const PadBind& bind, std::span<const PadRead* const> devices, float deadzone) {
    float best = 0.0f;
    bool any = false;
    for (const PadRead* pad : devices) {
        if (bind.device && pad->name() != *bind.device) continue;
        const std::optional<float> h = raw_reading(bind, *pad);
        if (!h) continue;
        const float v = mapped(bind, *h, deadzone);
        // A reading that is not a number gives way to any later one.
        if (!any || std::isnan(best) || v > best) best = v;
        any = true;
    }
    return best;
}

std::optional<float> dpad_from_axes(PadControl button, const PadRead& pad) {
    const bool vertical = button == PadControl::DPadUp || button == PadControl::DPadDown;
    const std::optional<float> a = pad.axis(Control{vertical ? PadControl::DPadY : PadControl::DPadX});
    if (!a) return std::nullopt;
    switch (button) {
        case PadControl::DPadUp:
        case PadControl::DPadRight:
            return *a > 0.5f ? 1.0f : 0.0f;
        case PadControl::DPadDown:
        case PadControl::DPadLeft:
            return *a < -0.5f ? 1.0f : 0.0f;
        default:
            return std::nullopt;
    }
}

std::pair<float, float> dpad(const PadRead& pad) {
    const auto direction = [&](PadControl button) {
        std::optional<float> v = pad.button(Control{button});
        // Pads whose D-pad is an axis pair read through the axes.
        const std::optional<float> from_axes = dpad_from_axes(button, pad);
        if (!v)
            v = from_axes;
        else if (from_axes && *from_axes > *v)
            v = from_axes;
        if (!v) return 0.0f;
        if (std::isnan(*v)) return 1.0f;
        return std::min(*v, 1.0f);
    };
    return {direction(PadControl::DPadRight) - direction(PadControl::DPadLeft),
            direction(PadControl::DPadUp) - direction(PadControl::DPadDown)};
}

WheelReading wheel_reading(const client::settings::GameSettings& settings,
                           std::span<const PadRead* const> devices) {
    const float right = bound_value(settings, Action::SteerRight, devices, settings.wheel_deadzone);
    const float left = bound_value(settings, Action::SteerLeft, devices, settings.wheel_deadzone);
    const float pedals = settings.pedal_deadzone;
    return {
        .steer = std::clamp((right - left) / settings.wheel_lock, -1.0f, 1.0f),
        .throttle = bound_value(settings, Action::Throttle, devices, pedals),
        .brake = bound_value(settings, Action::Brake, devices, pedals),
        .clutch = bound_value(settings, Action::Clutch, devices, pedals),
        .handbrake = bound_value(settings, Action::Handbrake, devices, pedals),
    };
}

std::optional<WheelReading> wheel_now(const client::settings::GameSettings& settings,
                                      std::span<const PadRead* const> connected) {
    const std::vector<std::string> names = settings.wheel_devices();
    std::vector<const PadRead*> wheels;
    for (const PadRead* pad : connected)
        if (std::ranges::find(names, pad->name()) != names.end()) wheels.push_back(pad);
    if (wheels.empty()) return std::nullopt;
    return wheel_reading(settings, wheels);
}

void Capture::seed(const std::string& device, const Control& control, float value) {
    for (const Seen& seen : baselines)
        if (same_control(seen.device, seen.control, device, control)) return;
    baselines.push_back({device, control, value});
}

Capture::Verdict Capture::button_pressed(const std::string& device, const Control& control) const {
    if (control == Control{PadControl::Start}) return Cancel{};
    PadBind bind;
    if (const auto* named = std::get_if<PadControl>(&control.id)) {
        bind.kind = PadBind::Kind::named_button;
        bind.named = *named;
    } else {
        bind.kind = PadBind::Kind::raw_button;
        bind.code = std::get<std::uint32_t>(control.id);
    }
    bind.mode = PadBind::Mode::button;
    // A named button works on any gamepad; the rest only on this device.
    if (bind.kind == PadBind::Kind::raw_button || for_wheel) bind.device = device;
    return bind;
}

Capture::Verdict Capture::axis_moved(const std::string& device, const Control& control, float value) {
    seed(device, control, value);
    float baseline = value;
    for (const Seen& seen : baselines)
        if (same_control(seen.device, seen.control, device, control)) baseline = seen.value;
    const float movement = std::abs(value - baseline);

    const auto was_moved = std::ranges::find_if(
        moved, [&](const Moved& m) { return same_control(m.device, m.control, device, control); });
    if (was_moved != moved.end()) {
        if (movement < threshold()) moved.erase(was_moved);
        return std::monostate{};
    }
    if (!(movement >= threshold())) return std::monostate{};
    moved.push_back({device, control});

    PadBind bind;
    if (const auto* named = std::get_if<PadControl>(&control.id)) {
        bind.kind = PadBind::Kind::named_axis;
        bind.named = *named;
    } else {
        bind.kind = PadBind::Kind::raw_axis;
        bind.code = std::get<std::uint32_t>(control.id);
    }
    if (std::abs(baseline) > 0.6f) {
        // A control resting at one end of its travel is a pedal.
        bind.mode = PadBind::Mode::pedal_axis;
        bind.sign = baseline < 0.0f ? PadBind::Sign::plus : PadBind::Sign::minus;
    } else {
        bind.mode = PadBind::Mode::signed_axis;
        bind.sign = value > baseline ? PadBind::Sign::plus : PadBind::Sign::minus;
    }
    if (bind.kind == PadBind::Kind::raw_axis || bind.mode == PadBind::Mode::pedal_axis || for_wheel)
        bind.device = device;
    return bind;
}

}  // namespace client::input
