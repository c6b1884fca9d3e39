#include "client/paint/painter/siphash.hpp"

#include <bit>

namespace client::paint::painter {
namespace {

void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher::SipHasher(std::uint64_t k0, std::uint64_t k1, int compression_rounds, int finishing_rounds)
    : v0_(k0 ^ 0x736f6d6570736575ull),
      v1_(k1 ^ 0x646f72616e646f6dull),
      v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull),
      c_rounds_(compression_rounds),
      d_rounds_(finishing_rounds) {}

void SipHasher::compress(std::uint64_t word) {
    v3_ ^= word;
    for (int i = 0; i < c_rounds_; ++i) sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= word;
}

void SipHasher::write(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        tail_ |= std::uint64_t(b) << (8 * (length_ % 8));
        ++length_;
        if (length_ % 8 == 0) {
            compress(tail_);
            tail_ = 0;
        }
    }
}

void SipHasher::write(std::string_view text) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void SipHasher::write_u8(std::uint8_t value) {
    write(std::span(&value, 1));
}

void SipHasher::write_u16(std::uint16_t value) {
    const std::uint8_t b[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
    write(b);
}

void SipHasher::write_u32(std::uint32_t value) {
    std::uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[i] = std::uint8_t(value >> (8 * i));
    write(b);
}

void SipHasher::write_u64(std::uint64_t value) {
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(value >> (8 * i));
    write(b);
}

std::uint64_t SipHasher::finish() const {
    std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
    const std::uint64_t last = (length_ << 56) | tail_;
    v3 ^= last;
    for (int i = 0; i < c_rounds_; ++i) sip_round(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xff;
    for (int i = 0; i < d_rounds_; ++i) sip_round(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace client::paint::painter
