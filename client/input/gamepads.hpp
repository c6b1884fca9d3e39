#pragma once
// The gamepads and wheels as SDL sees them: the connected devices in the
// order they were plugged in, their ordered button and axis events, and the
// motors of those that can shake.
//
//   auto pads = Gamepads::open();          // after SDL's controller layer started
//   for (const PadEvent& e : pads->drain()) ...   // once per update step
//   value(bind, pads->connected(), dz);    // readings through `PadRead`
//   rumble.apply(dt, playing, vibration, pads->motors());
//
// A device SDL can map is read by the standard names (South, LeftStickX …);
// one it cannot, most wheels among them, is a plain joystick whose buttons
// and axes are known only by their index. SDL stays out of this header.

#include <memory>
#include <string>
#include <vector>

#include "client/input/pads.hpp"
#include "client/input/rumble.hpp"

namespace client::input {

// A connected device, readable by bindings and listing its axes for the
// controls screen's capture.
class ConnectedPad : public PadRead {
public:
    // Every axis with its current reading, named where the device is mapped.
    virtual std::vector<std::pair<Control, float>> axes() const = 0;
};

// One event of one device, in the order SDL delivered them.
struct PadEvent {
    enum class Kind : std::uint8_t { button, axis, connected };
    Kind kind = Kind::button;
    std::string pad;  // the device's name
    Control control;  // the button or axis; unused for `connected`
    float value = 0.0f;
};

// Triggers read as buttons: pressed past this, released below the other.
inline constexpr float TRIGGER_PRESS = 0.75f;
inline constexpr float TRIGGER_RELEASE = 0.65f;
// Each rumble order lasts this long, so a motor stops by itself when the
// game stops renewing it.
inline constexpr std::uint32_t RUMBLE_RENEW_MS = 250;

class Gamepads {
public:
    // Opens every device connected now and starts listening for more.
    // Needs SDL's joystick and game controller layers started.
    static std::unique_ptr<Gamepads> open();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // The events since the last call, with devices plugged in or out on the
    // way opened or closed. D-pad hats become D-pad buttons; triggers also
    // press and release their trigger button.
    std::vector<PadEvent> drain();
    // The connected devices in the order they were plugged in.
    std::vector<const ConnectedPad*> connected() const;
    // The motors; lives as long as this.
    RumblePads& motors();

    struct State;

private:
    Gamepads();
    std::unique_ptr<State> state_;
};

}  // namespace client::input
