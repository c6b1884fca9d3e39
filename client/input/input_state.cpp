#include "client/input/input_state.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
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
const ActionSet STEER_GROUP = set_of(STEER_PRESETS);
const ActionSet THROTTLE_GROUP = set_of(THROTTLE_PRESETS);
// Every press a tick's sampling takes.
const ActionSet TAKEN_BY_SAMPLING = [] {
    ActionSet set = STEER_GROUP;
    for (const auto& preset : THROTTLE_PRESETS) set.insert(preset.first);
    for (const Action a :
         {Action::ShiftUp, Action::ShiftDown, Action::Reverse, Action::Respawn, Action::Restart})
        set.insert(a);
    return set;
}();

// Pressing the preset in force again gives back full travel. Most ticks
// find none pressed, which one look at the whole group tells.
void take_presets(InputState& state, const std::array<std::pair<Action, float>, 5>& presets,
                  const ActionSet& group, float& value) {
    if (!state.pressed.intersects(group)) return;
    for (const auto& [action, level] : presets)
        if (state.pressed.take(action)) value = std::abs(value - level) <= 1e-6f ? 1.0f : level;
}

// Whether the assists in force are the entry kept last, compared field by
// field on what the tick already holds, so that the usual tick, with nothing
// changed, builds no entry. Compared exactly: a value that is not a number
// always differs. The comparisons are joined with `&`, not `&&`: all ten are
// cheap, and one branch on their sum costs less than ten.
bool in_force(const game::race::AssistChange& last, const game::sim::controls::ShaperSettings& s,
              float throttle_cap, float steer_cap) {
    return (last.throttle_cap == throttle_cap) & (last.steer_cap == steer_cap) &
           (last.auto_clutch == s.auto_clutch) & (last.speed_steer == s.speed_steer) &
           (last.wheel_speed_steer == s.wheel_speed_steer) & (last.half_steer_speed == s.half_steer_speed) &
           (last.top_speed_steer == s.top_speed_steer) & (last.stick_linear == s.stick_linear) &
           (last.handbrake_strength == s.handbrake_strength) & (last.half_handbrake == s.half_handbrake);
}

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Whether the settings and presets are, bit for bit, those the last tick
// shaped with. Bits, not numbers: the shaper then sees exactly what it saw,
// a −0 and a 0 included. One branch on the joined differences.
bool same_as_last(const InputState::LastShaping& last, const GameSettings& s, float throttle_cap,
                  float steer_lock) {
    const game::sim::controls::ShaperSettings& k = last.shaping;
    const std::uint32_t differ =
        (bits(k.steer_wind_up_secs) ^ bits(s.steer_wind_up_secs)) |
        (bits(k.steer_return_secs) ^ bits(s.steer_return_secs)) |
        (bits(k.stick_steer_secs) ^ bits(s.stick_steer_secs)) | (bits(k.pedal_ramp) ^ bits(s.pedal_ramp)) |
        (bits(k.speed_steer) ^ bits(s.speed_steer)) |
        (bits(k.wheel_speed_steer) ^ bits(s.wheel_speed_steer)) |
        (bits(k.half_steer_speed) ^ bits(s.half_steer_speed)) |
        (bits(k.top_speed_steer) ^ bits(s.top_speed_steer)) | (bits(k.stick_linear) ^ bits(s.stick_linear)) |
        (bits(k.handbrake_strength) ^ bits(s.handbrake_strength)) |
        (bits(k.half_handbrake) ^ bits(s.half_handbrake)) | (bits(last.throttle_cap) ^ bits(throttle_cap)) |
        (bits(last.steer_lock) ^ bits(steer_lock)) |
        static_cast<std::uint32_t>(k.auto_clutch != s.auto_clutch);
    return differ == 0;
}

bool is_number(const game::race::AssistChange& a) {
    for (const float v : {a.throttle_cap, a.steer_cap, a.speed_steer, a.wheel_speed_steer, a.half_steer_speed,
                          a.top_speed_steer, a.stick_linear, a.handbrake_strength, a.half_handbrake})
        if (std::isnan(v)) return false;
    return true;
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

void InputState::let_go() {
    held.clear();
    pressed.clear();
    analog_active = false;
    look = glm::vec2{0.0f};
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

    // Most ticks find none of the presses they take: one look at the whole
    // set tells, and the presets and one-shot presses are then left alone.
    game::sim::controls::RawInput raw;
    if (pressed.intersects(TAKEN_BY_SAMPLING)) [[unlikely]] {
        take_presets(*this, STEER_PRESETS, STEER_GROUP, steer_lock);
        take_presets(*this, THROTTLE_PRESETS, THROTTLE_GROUP, throttle_cap);
        raw.shift_up = pressed.take(Action::ShiftUp);
        raw.shift_down = pressed.take(Action::ShiftDown);
        // The shaper reverses on a held brake; a reverse press is only used up.
        pressed.take(Action::Reverse);
        raw.respawn = pressed.take(Action::Respawn);
        raw.restart = pressed.take(Action::Restart);
    }
    raw.steer_cap = steer_lock;
    raw.throttle_cap = throttle_cap;
    if (!hold) {
        raw.steer = pad_steer;
        raw.throttle = pad_throttle;
        raw.brake = pad_brake;
        raw.clutch = pad_clutch;
        raw.analog_handbrake = pad_handbrake;
        raw.device = !analog_active ? SteeringDevice::None
                                    : (analog_is_wheel ? SteeringDevice::Wheel : SteeringDevice::Stick);
        if (!last_held.read || !(last_held.held == held)) [[unlikely]]
            read_held();
        const game::sim::controls::RawInput& flags = last_held.flags;
        raw.steer_left = flags.steer_left;
        raw.steer_right = flags.steer_right;
        raw.throttle_key = flags.throttle_key;
        raw.brake_key = flags.brake_key;
        raw.clutch_key = flags.clutch_key;
        raw.handbrake = flags.handbrake;
        raw.half_handbrake = flags.half_handbrake;
        raw.shift_down_held = flags.shift_down_held;
    } else {
        // Held: the shaper gets a released input with the presets in force;
        // the presses above are still used up.
        raw.shift_up = raw.shift_down = raw.respawn = raw.restart = false;
    }

    // The usual tick: nothing changed since the last one, which left the
    // entry it compared or appended last in `assist_changes`.
    const bool unchanged = last_shaping.exact && last_shaping.changes == assist_changes.size() &&
                           same_as_last(last_shaping, settings, throttle_cap, steer_lock);
    if (!unchanged) [[unlikely]]
        keep_assists(settings, run);

    game::sim::Controls out;
    const game::sim::controls::DrivenRun driven{run.car, run.phase, run.effects};
    shaper.sample(out, last_shaping.shaping, params, driven, raw);
    return out;
}

void InputState::read_held() {
    game::sim::controls::RawInput& flags = last_held.flags;
    flags.steer_left = held.contains(Action::SteerLeft);
    flags.steer_right = held.contains(Action::SteerRight);
    flags.throttle_key = held.contains(Action::Throttle);
    flags.brake_key = held.contains(Action::Brake);
    flags.clutch_key = held.contains(Action::Clutch);
    flags.handbrake = held.contains(Action::Handbrake);
    flags.half_handbrake = held.contains(Action::HalfHandbrake);
    flags.shift_down_held = held.contains(Action::ShiftDown);
    last_held.held = held;
    last_held.read = true;
}

void InputState::keep_assists(const GameSettings& settings, const game::race::RunState& run) {
    const game::sim::controls::ShaperSettings shaping = shaper_settings(settings);
    if (assist_changes.empty() || !in_force(assist_changes.back(), shaping, throttle_cap, steer_lock))
        assist_changes.push_back(game::race::AssistChange{
            .tick = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(run.ticks, std::numeric_limits<std::uint32_t>::max())),
            .throttle_cap = throttle_cap,
            .steer_cap = steer_lock,
            .auto_clutch = shaping.auto_clutch,
            .speed_steer = shaping.speed_steer,
            .wheel_speed_steer = shaping.wheel_speed_steer,
            .half_steer_speed = shaping.half_steer_speed,
            .top_speed_steer = shaping.top_speed_steer,
            .stick_linear = shaping.stick_linear,
            .handbrake_strength = shaping.handbrake_strength,
            .half_handbrake = shaping.half_handbrake,
        });
    last_shaping = LastShaping{.shaping = shaping,
                               .throttle_cap = throttle_cap,
                               .steer_lock = steer_lock,
                               .changes = assist_changes.size(),
                               .exact = is_number(assist_changes.back())};
}

}  // namespace client::input
