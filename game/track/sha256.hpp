#pragma once
// SHA-256 (FIPS 180-4): the file hash and the drive hash of a track.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace game::track {

using Sha256Digest = std::array<std::uint8_t, 32>;

// A digest fed piece by piece; `finish` ends it.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

}  // namespace game::track
