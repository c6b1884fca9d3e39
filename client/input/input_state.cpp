#include "client/input/input_state.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace client::input {

namespace {

using client::settings::GameSettings;

constexpr std::array<std::pair<Action, float>, 5> STEER_PRESETS{{
    {Action::Steer20, 0.2f},
    {Action::Steer40, 0.4f},
    {Action::Steer60, 0.6f},
    {Action::Steer80, 0.8f},
    {Action::Steer100, 1.0f},
}};
constexpr std::array<std::pair<Action, float>, 5> THROTTLE_PRESETS{{
    {Action::Throttle20, 0.2f},
    {Action::Throttle40, 0.4f},
    {Action::Throttle60, 0.6f},
    {Action::Throttle80, 0.8f},
    {Action::Throttle100, 1.0f},
}};

ActionSet set_of(const std::array<std::pair<Action, float>, 5>& presets) {
    ActionSet set;
    for (const auto& preset : presets) set.insert(preset.first);
    return set;
}

// Pressing the preset in force again gives back full travel. Most ticks
// find none pressed, which one look at the whole group tells.
void take_presets(InputState& state, const std::array<std::pair<Action, float>, 5>& presets,
                  const ActionSet& group, float& value) {
    if (!state.pressed.intersects(group)) return;
    for (const auto& [action, level] : presets)
        if (state.pressed.take(action)) value = std::abs(value - level) <= 1e-6f ? 1.0f : level;
}

bool same_assists(const game::race::AssistChange& a, const game::race::AssistChange& b) {
    // Compared exactly: a value that is not a number always differs.
    return a.throttle_cap == b.throttle_cap && a.steer_cap == b.steer_cap && a.auto_clutch == b.auto_clutch &&
           a.speed_steer == b.speed_steer && a.wheel_speed_steer == b.wheel_speed_steer &&
           a.half_steer_speed == b.half_steer_speed && a.top_speed_steer == b.top_speed_steer &&
           a.stick_linear == b.stick_linear && a.handbrake_strength == b.handbrake_strength &&
           a.half_handbrake == b.half_handbrake;
}

}  // namespace

game::sim::controls::ShaperSettings shaper_settings(const GameSettings& s) {
    return {
        .steer_wind_up_secs = s.steer_wind_up_secs,
        .steer_return_secs = s.steer_return_secs,
        .stick_steer_secs = s.stick_steer_secs,
        .pedal_ramp = s.pedal_ramp,
        .speed_steer = s.speed_steer,
        .wheel_speed_steer = s.wheel_speed_steer,
        .half_steer_speed = s.half_steer_speed,
        .top_speed_steer = s.top_speed_steer,
        .stick_linear = s.stick_linear,
        .handbrake_strength = s.handbrake_strength,
        .half_handbrake = s.half_handbrake,
        .auto_clutch = s.auto_clutch,
    };
}

std::vector<Action> InputState::key(const GameSettings& settings, std::string_view name, bool down) {
    std::vector<Action> actions;
    for (const Action action : settings.actions_for_key(name)) {
        actions.push_back(action);
        if (down) {
            held.insert(action);
            pressed.insert(action);
        } else {
            held.erase(action);
        }
    }
    return actions;
}

void InputState::press_action(Action action) {
    held.insert(action);
    pressed.insert(action);
    held.erase(action);
}

void InputState::focus_lost() {
    held.clear();
    pressed.clear();
    pad_actions.clear();
    analog_active = false;
    mouse_buttons = 0;
    drag = glm::vec2{0.0f};
}

void InputState::mouse_button(bool down) {
    if (down)
        ++mouse_buttons;
    else if (mouse_buttons > 0)
        --mouse_buttons;
}

game::sim::Controls InputState::sample(const GameSettings& settings, const game::sim::car::CarParams& params,
                                       const game::race::RunState& run, bool hold) {
    using game::sim::controls::SteeringDevice;

    static const ActionSet steer_group = set_of(STEER_PRESETS);
    static const ActionSet throttle_group = set_of(THROTTLE_PRESETS);
    take_presets(*this, STEER_PRESETS, steer_group, steer_lock);
    take_presets(*this, THROTTLE_PRESETS, throttle_group, throttle_cap);

    game::sim::controls::RawInput raw;
    raw.steer = pad_steer;
    raw.throttle = pad_throttle;
    raw.brake = pad_brake;
    raw.clutch = pad_clutch;
    raw.device = !analog_active ? SteeringDevice::None
                                : (analog_is_wheel ? SteeringDevice::Wheel : SteeringDevice::Stick);
    raw.steer_cap = steer_lock;
    raw.throttle_cap = throttle_cap;
    raw.steer_left = held.contains(Action::SteerLeft);
    raw.steer_right = held.contains(Action::SteerRight);
    raw.throttle_key = held.contains(Action::Throttle);
    raw.brake_key = held.contains(Action::Brake);
    raw.clutch_key = held.contains(Action::Clutch);
    raw.handbrake = held.contains(Action::Handbrake);
    raw.half_handbrake = held.contains(Action::HalfHandbrake);
    raw.shift_down_held = held.contains(Action::ShiftDown);
    raw.shift_up = pressed.take(Action::ShiftUp);
    raw.shift_down = pressed.take(Action::ShiftDown);
    // The shaper reverses on a held brake; a reverse press is only used up.
    pressed.take(Action::Reverse);
    raw.respawn = pressed.take(Action::Respawn);
    raw.restart = pressed.take(Action::Restart);
    if (hold) {
        game::sim::controls::RawInput released;
        released.steer_cap = raw.steer_cap;
        released.throttle_cap = raw.throttle_cap;
        raw = released;
    }

    const game::sim::controls::ShaperSettings shaping = shaper_settings(settings);
    game::race::AssistChange now{
        .tick = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(run.ticks, std::numeric_limits<std::uint32_t>::max())),
        .throttle_cap = throttle_cap,
        .steer_cap = steer_lock,
        .auto_clutch = settings.auto_clutch,
        .speed_steer = settings.speed_steer,
        .wheel_speed_steer = settings.wheel_speed_steer,
        .half_steer_speed = settings.half_steer_speed,
        .top_speed_steer = settings.top_speed_steer,
        .stick_linear = settings.stick_linear,
        .handbrake_strength = settings.handbrake_strength,
        .half_handbrake = settings.half_handbrake,
    };
    if (assist_changes.empty() || !same_assists(assist_changes.back(), now)) assist_changes.push_back(now);

    game::sim::Controls out;
    const game::sim::controls::DrivenRun driven{run.car, run.phase, run.effects};
    shaper.sample(out, shaping, params, driven, raw);
    return out;
}

}  // namespace client::input
