#pragma once
// The one random source of the ambient life: a stateless hash of a seed and
// a channel number to a value in [0, 1). Every use names its own channel, so
// a map's life nodes always build and move the same life.

#include <cstdint>

namespace client::life {

constexpr float hash_unit(std::uint64_t seed, std::uint64_t channel) {
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ull ^ channel * 0xd1b54a32d192ed03ull;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 29;
    x *= 0xc4ceb9fe1a85ec53ull;
    // 24 bits: exact in a float, so the value stays below 1.
    return static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
}

}  // namespace client::life
