#pragma once
// The particle systems' random source: the ChaCha stream cipher with 12
// rounds run as a generator of 32-bit words, keyed from a 64-bit seed
// through PCG32, and the two draws the emitters make from it. The same seed
// always gives the same words on every machine, so a seeded system sprays
// the same particles wherever it runs.
//
// - `ChaCha`: a 256-bit key, a 64-bit block counter (words 12 and 13 of the
//   block) and a 64-bit stream number (words 14 and 15), both starting at 0;
//   the keystream is read as little-endian 32-bit words, 64 words (four
//   blocks) buffered at a time. `block` is the bare block function, with the
//   round count as a parameter so that it can be checked at 20 rounds.
// - `seeded_key`: the eight key words PCG32 makes of a seed.
// - `ParticleSystemRng`: the stored seed and the generator it keys. Only the
//   seed is saved; a load re-keys the generator from it.
// - `uniform` is in [0, 1); `in_range(a, b)` is in [min, max), drawing
//   nothing when the ends are equal. A range with a NaN or infinite end
//   would draw for ever: it gives its finite end, else 0, and draws
//   nothing; so does a range whose width overflows the float.

#include <array>
#include <cstdint>

#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::particle_system {

class ChaCha {
public:
    static constexpr std::size_t buffer_words = 64;

    explicit ChaCha(const std::array<std::uint32_t, 8>& key, std::uint64_t stream = 0);

    // The next keystream word.
    std::uint32_t next_word();

    // One 16-word block of the keystream for `key`, `counter` and `stream`
    // after `rounds` rounds (an even number).
    static std::array<std::uint32_t, 16> block(const std::array<std::uint32_t, 8>& key, std::uint64_t counter,
                                               std::uint64_t stream, int rounds);

    friend bool operator==(const ChaCha&, const ChaCha&) = default;

private:
    void refill();

    std::array<std::uint32_t, 8> key_;
    std::uint64_t counter_ = 0;
    std::uint64_t stream_ = 0;
    std::array<std::uint32_t, buffer_words> buffer_{};
    // Words of `buffer_` already handed out; a fresh generator's buffer is empty.
    std::size_t used_ = buffer_words;
};

// PCG32 over the seed, one step per key word.
std::array<std::uint32_t, 8> seeded_key(std::uint64_t seed);

// The seed of every newly built system, so that each draws the same sequence.
inline constexpr std::uint64_t default_particle_seed = 0x5eed'c0de'1257'0b05ull;

class ParticleSystemRng {
public:
    ParticleSystemRng() : ParticleSystemRng(default_particle_seed) {}
    explicit ParticleSystemRng(std::uint64_t seed) : rng_seed(seed), rng_(seeded_key(seed)) {}

    std::uint32_t next_word() { return rng_.next_word(); }
    // (w >> 9 | 0x3f800000) as a float, minus 1: 2^23 steps over [0, 1).
    float uniform();
    // A value in [min(a, b), max(a, b)); see the header comment.
    float in_range(float a, float b);
    float in_range(const kelvane_core::range::Range<float>& range) {
        return in_range(range.start, range.end);
    }

    // Starts the generator again from `rng_seed`.
    void reseed() { rng_ = ChaCha(seeded_key(rng_seed)); }

    // Region with the U64 "Seed"; reading re-keys the generator.
    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    friend bool operator==(const ParticleSystemRng&, const ParticleSystemRng&) = default;

    // Changing it through reflection keeps the generator's state until the
    // next load.
    std::uint64_t rng_seed;

private:
    ChaCha rng_;
};

// The float of a uniform draw of `word`.
float uniform_of_word(std::uint32_t word);

KELVANE_REFLECT(ParticleSystemRng, "kelvane_impl::scene::particle_system::ParticleSystemRng", "kelvane-impl",
                type_doc(" Pseudo-random numbers generator for particle systems."), KELVANE_FIELD(rng_seed))

}  // namespace kelvane_impl::scene::particle_system
