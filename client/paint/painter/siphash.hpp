#pragma once
// SipHash over bytes fed in pieces: the keys of painted pictures. The painter
// uses one compression round and three finishing rounds with both keys zero;
// the round counts and keys are parameters so the reference vectors of the
// usual two-and-four form check the arithmetic.

#include <cstdint>
#include <span>
#include <string_view>

namespace client::paint::painter {

class SipHasher {
public:
    SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0, int compression_rounds = 1,
              int finishing_rounds = 3);

    void write(std::span<const std::uint8_t> bytes);
    void write(std::string_view text);
    void write_u8(std::uint8_t value);
    void write_u16(std::uint16_t value);  // little-endian
    void write_u32(std::uint32_t value);
    void write_u64(std::uint64_t value);
    std::uint64_t finish() const;

private:
    void compress(std::uint64_t word);

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;  // bytes not yet in a whole word, low byte first
    std::uint64_t length_ = 0;
    int c_rounds_, d_rounds_;
};

}  // namespace client::paint::painter
