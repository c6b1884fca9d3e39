#pragma once
// A raw LZ4 block of one literal run: the simplest well-formed block of a
// chosen length, for tests of what a claimed size costs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game::tests {

// The block that decodes to `n` bytes of `fill` (n of at least 15).
inline std::vector<std::uint8_t> lz4_literal_block(std::size_t n, std::uint8_t fill) {
    std::vector<std::uint8_t> block{0xF0};  // a literal length of 15 and more to follow
    for (std::size_t left = n - 15; left > 0;) {
        const std::size_t more = std::min<std::size_t>(left, 255);
        block.push_back(static_cast<std::uint8_t>(more));
        left -= more;
        if (left == 0 && more == 255) block.push_back(0);
    }
    block.resize(block.size() + n, fill);
    return block;
}

}  // namespace game::tests
