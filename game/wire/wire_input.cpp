#include "game/wire/wire_input.hpp"

namespace game::wire {

namespace {

sim::Fixed axis(std::uint8_t byte) {
    return sim::Fixed(static_cast<double>(byte)) / sim::Fixed(255.0);
}

bool bit(std::uint8_t flags, int n) {
    return ((flags >> n) & 1) != 0;
}

}  // namespace

sim::CarInput WireInput::decode() const {
    // −32768 has no partner on the other side; read it as −32767 so that
    // full lock is ±1 exactly.
    const auto raw = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    const std::int16_t steer = raw == -32768 ? std::int16_t{-32767} : raw;

    const std::uint8_t flags = bytes[6];
    return sim::CarInput{
        .steer = sim::Fixed(static_cast<double>(steer)) / sim::Fixed(32767.0),
        .throttle = axis(bytes[2]),
        .brake = axis(bytes[3]),
        .clutch = axis(bytes[4]),
        .handbrake = axis(bytes[5]),
        .shift_up = bit(flags, 1),
        .shift_down = bit(flags, 2),
        .respawn = bit(flags, 3),
        .restart = bit(flags, 4),
        .to_start = bit(flags, 5),
    };
}

}  // namespace game::wire
