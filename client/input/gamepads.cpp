#include "client/input/gamepads.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace client::input {

namespace gamepads_detail {

using client::settings::PadControl;

struct ButtonName {
    SDL_GameControllerButton sdl;
    PadControl named;
};

constexpr std::array<ButtonName, 15> BUTTONS{{
    {SDL_CONTROLLER_BUTTON_A, PadControl::South},
    {SDL_CONTROLLER_BUTTON_B, PadControl::East},
    {SDL_CONTROLLER_BUTTON_X, PadControl::West},
    {SDL_CONTROLLER_BUTTON_Y, PadControl::North},
    {SDL_CONTROLLER_BUTTON_BACK, PadControl::Select},
    {SDL_CONTROLLER_BUTTON_GUIDE, PadControl::Mode},
    {SDL_CONTROLLER_BUTTON_START, PadControl::Start},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadControl::LeftThumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadControl::RightThumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadControl::LeftTrigger},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadControl::RightTrigger},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadControl::DPadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadControl::DPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadControl::DPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadControl::DPadRight},
}};

// The stick axes; SDL counts a stick's Y downwards, the game upwards.
struct StickName {
    SDL_GameControllerAxis sdl;
    PadControl named;
    bool flipped;
};

constexpr std::array<StickName, 4> STICKS{{
    {SDL_CONTROLLER_AXIS_LEFTX, PadControl::LeftStickX, false},
    {SDL_CONTROLLER_AXIS_LEFTY, PadControl::LeftStickY, true},
    {SDL_CONTROLLER_AXIS_RIGHTX, PadControl::RightStickX, false},
    {SDL_CONTROLLER_AXIS_RIGHTY, PadControl::RightStickY, true},
}};

std::optional<PadControl> button_name(std::uint8_t sdl) {
    for (const ButtonName& b : BUTTONS)
        if (b.sdl == sdl) return b.named;
    return std::nullopt;
}

std::optional<SDL_GameControllerButton> sdl_button(PadControl named) {
    for (const ButtonName& b : BUTTONS)
        if (b.named == named) return b.sdl;
    return std::nullopt;
}

float unit(Sint16 raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// The direction-pad buttons of a hat's position bits.
constexpr std::array<std::pair<Uint8, PadControl>, 4> HAT_BITS{{
    {SDL_HAT_UP, PadControl::DPadUp},
    {SDL_HAT_DOWN, PadControl::DPadDown},
    {SDL_HAT_LEFT, PadControl::DPadLeft},
    {SDL_HAT_RIGHT, PadControl::DPadRight},
}};

class Device final : public ConnectedPad {
public:
    Device(SDL_GameController* pad, SDL_Joystick* joystick)
        : pad_(pad), joystick_(joystick), id_(SDL_JoystickInstanceID(joystick)) {
        const char* n = pad ? SDL_GameControllerName(pad) : SDL_JoystickName(joystick);
        name_ = n ? n : "";
    }
    ~Device() override {
        if (pad_)
            SDL_GameControllerClose(pad_);
        else
            SDL_JoystickClose(joystick_);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::string name() const override { return name_; }

    std::optional<float> button(const Control& control) const override {
        if (const auto* named = std::get_if<PadControl>(&control.id)) {
            if (pad_) {
                if (*named == PadControl::LeftTrigger2) return trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
                if (*named == PadControl::RightTrigger2) return trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
                const auto sdl = sdl_button(*named);
                if (!sdl || !SDL_GameControllerHasButton(pad_, *sdl)) return std::nullopt;
                return SDL_GameControllerGetButton(pad_, *sdl) ? 1.0f : 0.0f;
            }
            // A joystick's first hat stands in for the direction pad.
            if (SDL_JoystickNumHats(joystick_) < 1) return std::nullopt;
            const Uint8 hat = SDL_JoystickGetHat(joystick_, 0);
            for (const auto& [bit, dpad] : HAT_BITS)
                if (dpad == *named) return (hat & bit) ? 1.0f : 0.0f;
            return std::nullopt;
        }
        if (pad_) return std::nullopt;
        const auto index = static_cast<int>(std::get<std::uint32_t>(control.id));
        if (index < 0 || index >= SDL_JoystickNumButtons(joystick_)) return std::nullopt;
        return SDL_JoystickGetButton(joystick_, index) ? 1.0f : 0.0f;
    }

    std::optional<float> axis(const Control& control) const override {
        if (const auto* named = std::get_if<PadControl>(&control.id)) {
            if (!pad_) return std::nullopt;
            for (const StickName& s : STICKS) {
                if (s.named != *named) continue;
                if (!SDL_GameControllerHasAxis(pad_, s.sdl)) return std::nullopt;
                const float v = unit(SDL_GameControllerGetAxis(pad_, s.sdl));
                return s.flipped ? -v : v;
            }
            if (*named == PadControl::LeftZ) return trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            if (*named == PadControl::RightZ) return trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            return std::nullopt;
        }
        if (pad_) return std::nullopt;
        const auto index = static_cast<int>(std::get<std::uint32_t>(control.id));
        if (index < 0 || index >= SDL_JoystickNumAxes(joystick_)) return std::nullopt;
        return unit(SDL_JoystickGetAxis(joystick_, index));
    }

    // The triggers are left out: they bind as their trigger buttons.
    std::vector<std::pair<Control, float>> axes() const override {
        std::vector<std::pair<Control, float>> out;
        if (pad_) {
            for (const StickName& s : STICKS)
                if (auto v = axis(Control{s.named})) out.emplace_back(Control{s.named}, *v);
            return out;
        }
        const int count = SDL_JoystickNumAxes(joystick_);
        for (int i = 0; i < count; ++i)
            out.emplace_back(Control{static_cast<std::uint32_t>(i)}, unit(SDL_JoystickGetAxis(joystick_, i)));
        return out;
    }

    SDL_JoystickID id() const { return id_; }
    bool mapped() const { return pad_ != nullptr; }
    SDL_Joystick* joystick() const { return joystick_; }

    // The trigger buttons' pressed state, kept for the thresholds' gap.
    std::array<bool, 2> trigger_down{};
    Uint8 hat = SDL_HAT_CENTERED;

private:
    std::optional<float> trigger(SDL_GameControllerAxis axis) const {
        if (!SDL_GameControllerHasAxis(pad_, axis)) return std::nullopt;
        return std::clamp(static_cast<float>(SDL_GameControllerGetAxis(pad_, axis)) / 32767.0f, 0.0f, 1.0f);
    }

    SDL_GameController* pad_;
    SDL_Joystick* joystick_;
    SDL_JoystickID id_;
    std::string name_;
};

bool wanted(Uint32 type) {
    switch (type) {
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYAXISMOTION:
        case SDL_JOYHATMOTION:
            return true;
        default:
            return false;
    }
}

}  // namespace gamepads_detail

using gamepads_detail::Device;

class SdlMotors final : public RumblePads {
public:
    explicit SdlMotors(const std::vector<std::unique_ptr<Device>>& devices) : devices_(devices) {}

    std::vector<PadId> pads() const override {
        std::vector<PadId> out;
        for (const auto& d : devices_)
            if (SDL_JoystickHasRumble(d->joystick())) out.push_back(static_cast<PadId>(d->id()));
        return out;
    }

    common::Result<Effect> make(std::span<const PadId> pads, Motor motor) override {
        // SDL has no effect objects for the two motors: making one is the
        // first order to the pads, and its refusal is the failure.
        for (const PadId id : pads) {
            SDL_Joystick* joystick = find(id);
            if (joystick && SDL_JoystickRumble(joystick, 0, 0, RUMBLE_RENEW_MS) != 0)
                return common::fail(SDL_GetError());
        }
        aimed_.assign(pads.begin(), pads.end());
        return static_cast<Effect>(motor);
    }
    void drop(Effect effect) override {
        if (effect < 2) levels_[effect] = 0.0f;
    }
    common::Result<void> play(Effect) override { return {}; }
    common::Result<void> aim(Effect, std::span<const PadId> pads) override {
        aimed_.assign(pads.begin(), pads.end());
        return {};
    }
    void gain(Effect effect, float gain) override {
        if (effect >= 2) return;
        levels_[effect] = std::isnan(gain) ? 0.0f : std::clamp(gain, 0.0f, 1.0f);
        const auto strong = static_cast<Uint16>(std::lround(levels_[0] * 65535.0f));
        const auto weak = static_cast<Uint16>(std::lround(levels_[1] * 65535.0f));
        for (const PadId id : aimed_)
            if (SDL_Joystick* joystick = find(id))
                SDL_JoystickRumble(joystick, strong, weak, RUMBLE_RENEW_MS);
    }

private:
    SDL_Joystick* find(PadId id) const {
        for (const auto& d : devices_)
            if (static_cast<PadId>(d->id()) == id) return d->joystick();
        return nullptr;
    }

    const std::vector<std::unique_ptr<Device>>& devices_;
    std::vector<PadId> aimed_;
    std::array<float, 2> levels_{};
};

struct Gamepads::State {
    std::mutex lock;
    std::vector<SDL_Event> queue;  // filled by SDL's event watch
    std::vector<std::unique_ptr<Device>> devices;
    SdlMotors motors{devices};

    static int watch(void* self, SDL_Event* event) {
        if (!gamepads_detail::wanted(event->type)) return 0;
        auto* state = static_cast<State*>(self);
        const std::lock_guard guard(state->lock);
        // Bounded: a game that stops draining keeps only the newest burst.
        if (state->queue.size() >= 4096) state->queue.erase(state->queue.begin());
        state->queue.push_back(*event);
        return 0;
    }

    Device* by_id(SDL_JoystickID id) {
        for (const auto& d : devices)
            if (d->id() == id) return d.get();
        return nullptr;
    }

    // Opens the device at SDL's index; false when it is open already or
    // cannot be opened.
    bool open_index(int index) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        if (id < 0 || by_id(id)) return false;
        if (SDL_IsGameController(index)) {
            if (SDL_GameController* pad = SDL_GameControllerOpen(index)) {
                devices.push_back(std::make_unique<Device>(pad, SDL_GameControllerGetJoystick(pad)));
                return true;
            }
        }
        if (SDL_Joystick* joystick = SDL_JoystickOpen(index)) {
            devices.push_back(std::make_unique<Device>(nullptr, joystick));
            return true;
        }
        return false;
    }
};

Gamepads::Gamepads() : state_(std::make_unique<State>()) {}

Gamepads::~Gamepads() {
    SDL_DelEventWatch(&State::watch, state_.get());
    state_->devices.clear();
}

std::unique_ptr<Gamepads> Gamepads::open() {
    std::unique_ptr<Gamepads> pads(new Gamepads());
    SDL_AddEventWatch(&State::watch, pads->state_.get());
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) pads->state_->open_index(i);
    return pads;
}

std::vector<PadEvent> Gamepads::drain() {
    using client::settings::PadControl;
    std::vector<SDL_Event> taken;
    {
        const std::lock_guard guard(state_->lock);
        taken.swap(state_->queue);
    }
    std::vector<PadEvent> out;
    for (const SDL_Event& e : taken) {
        switch (e.type) {
            case SDL_JOYDEVICEADDED:
                if (state_->open_index(e.jdevice.which))
                    out.push_back({PadEvent::Kind::connected, state_->devices.back()->name(), {}, 0.0f});
                break;
            case SDL_JOYDEVICEREMOVED:
                std::erase_if(state_->devices, [&](const auto& d) { return d->id() == e.jdevice.which; });
                break;
            case SDL_CONTROLLERBUTTONDOWN: {
                Device* d = state_->by_id(e.cbutton.which);
                const auto named = gamepads_detail::button_name(e.cbutton.button);
                if (d && d->mapped() && named)
                    out.push_back({PadEvent::Kind::button, d->name(), {*named}, 1.0f});
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                Device* d = state_->by_id(e.caxis.which);
                if (!d || !d->mapped()) break;
                const float v = gamepads_detail::unit(e.caxis.value);
                const bool left = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
                if (left || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                    bool& down = d->trigger_down[left ? 0 : 1];
                    if (!down && v >= TRIGGER_PRESS) {
                        down = true;
                        const PadControl named = left ? PadControl::LeftTrigger2 : PadControl::RightTrigger2;
                        out.push_back({PadEvent::Kind::button, d->name(), {named}, 1.0f});
                    } else if (down && v < TRIGGER_RELEASE) {
                        down = false;
                    }
                    break;
                }
                for (const auto& s : gamepads_detail::STICKS)
                    if (s.sdl == e.caxis.axis)
                        out.push_back({PadEvent::Kind::axis, d->name(), {s.named}, s.flipped ? -v : v});
                break;
            }
            case SDL_JOYBUTTONDOWN: {
                Device* d = state_->by_id(e.jbutton.which);
                if (d && !d->mapped())
                    out.push_back(
                        {PadEvent::Kind::button, d->name(), {std::uint32_t{e.jbutton.button}}, 1.0f});
                break;
            }
            case SDL_JOYAXISMOTION: {
                Device* d = state_->by_id(e.jaxis.which);
                if (d && !d->mapped())
                    out.push_back({PadEvent::Kind::axis,
                                   d->name(),
                                   {std::uint32_t{e.jaxis.axis}},
                                   gamepads_detail::unit(e.jaxis.value)});
                break;
            }
            case SDL_JOYHATMOTION: {
                Device* d = state_->by_id(e.jhat.which);
                if (!d || d->mapped() || e.jhat.hat != 0) break;
                const Uint8 fresh = static_cast<Uint8>(e.jhat.value & ~d->hat);
                d->hat = e.jhat.value;
                for (const auto& [bit, dpad] : gamepads_detail::HAT_BITS)
                    if (fresh & bit) out.push_back({PadEvent::Kind::button, d->name(), {dpad}, 1.0f});
                break;
            }
            default:
                break;
        }
    }
    return out;
}

std::vector<const ConnectedPad*> Gamepads::connected() const {
    std::vector<const ConnectedPad*> out;
    out.reserve(state_->devices.size());
    for (const auto& d : state_->devices) out.push_back(d.get());
    return out;
}

RumblePads& Gamepads::motors() {
    return state_->motors;
}

}  // namespace client::input
