#pragma once
// SplitMix64: the conditioner's random numbers. One 64-bit word of state, a
// fixed sequence per seed on every machine.

#include <cstdint>

namespace game::wire::net_sim {

struct SplitMix64 {
    std::uint64_t state = 0;

    std::uint64_t next() {
        state += 0x9e3779b97f4a7c15;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }

    // [0, 1) in steps of 2^-24: the top 24 bits, exact in a float.
    float uniform() { return static_cast<float>(next() >> 40) * 5.9604645e-8f; }
};

}  // namespace game::wire::net_sim
