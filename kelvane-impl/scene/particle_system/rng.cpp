#include "kelvane-impl/scene/particle_system/rng.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kelvane_impl::scene::particle_system {

namespace {

// "expand 32-byte k"
constexpr std::array<std::uint32_t, 4> sigma = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};

void quarter_round(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b];
    x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d];
    x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

std::array<std::uint32_t, 16> ChaCha::block(const std::array<std::uint32_t, 8>& key, std::uint64_t counter,
                                            std::uint64_t stream, int rounds) {
    std::array<std::uint32_t, 16> input{};
    std::copy(sigma.begin(), sigma.end(), input.begin());
    std::copy(key.begin(), key.end(), input.begin() + 4);
    input[12] = static_cast<std::uint32_t>(counter);
    input[13] = static_cast<std::uint32_t>(counter >> 32);
    input[14] = static_cast<std::uint32_t>(stream);
    input[15] = static_cast<std::uint32_t>(stream >> 32);
    std::array<std::uint32_t, 16> x = input;
    for (int i = 0; i < rounds; i += 2) {
        // A column round, then a diagonal round.
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += input[i];
    return x;
}

ChaCha::ChaCha(const std::array<std::uint32_t, 8>& key, std::uint64_t stream) : key_(key), stream_(stream) {}

void ChaCha::refill() {
    constexpr int rounds = 12;
    for (std::size_t b = 0; b < buffer_words / 16; ++b) {
        const auto words = block(key_, counter_++, stream_, rounds);
        std::copy(words.begin(), words.end(), buffer_.begin() + static_cast<std::ptrdiff_t>(16 * b));
    }
    used_ = 0;
}

std::uint32_t ChaCha::next_word() {
    if (used_ == buffer_words) refill();
    return buffer_[used_++];
}

std::array<std::uint32_t, 8> seeded_key(std::uint64_t seed) {
    constexpr std::uint64_t multiplier = 6364136223846793005ull;
    constexpr std::uint64_t increment = 11634580027462260723ull;
    std::array<std::uint32_t, 8> key{};
    std::uint64_t state = seed;
    for (std::uint32_t& word : key) {
        state = state * multiplier + increment;
        const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
        word = std::rotr(xorshifted, static_cast<int>(state >> 59));
    }
    return key;
}

float uniform_of_word(std::uint32_t word) {
    return std::bit_cast<float>((word >> 9) | 0x3f800000u) - 1.0f;
}

float ParticleSystemRng::uniform() {
    return uniform_of_word(next_word());
}

float ParticleSystemRng::in_range(float a, float b) {
    const bool a_finite = std::isfinite(a);
    const bool b_finite = std::isfinite(b);
    if (!a_finite || !b_finite) return a_finite ? a : (b_finite ? b : 0.0f);
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    if (a == b) return lo;
    const float width = hi - lo;
    if (!std::isfinite(width)) return lo;
    for (;;) {
        const float v = uniform() * width + lo;
        if (v < hi) return v;
    }
}

kelvane_core::visitor::VisitResult ParticleSystemRng::visit(std::string_view name,
                                                            kelvane_core::visitor::Visitor& visitor) {
    namespace kv = kelvane_core::visitor;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(rng_seed, "Seed", visitor); !r) return r;
    if (visitor.is_reading()) reseed();
    return {};
}

}  // namespace kelvane_impl::scene::particle_system
