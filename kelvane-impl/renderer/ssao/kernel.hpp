#pragma once
// The random inputs of the ambient occlusion, drawn once per renderer: the
// hemisphere of sample offsets and the 4 × 4 tile of rotations that turns it
// per pixel.
//
// What callers may rely on:
// - The draws come from one `SsaoRandom` in a fixed order (every kernel
//   vector's x, y, z, then every noise texel's red and green), so one seed
//   gives one kernel and one noise on every machine and standard library.
// - Kernel vector i has length 0.1 + 0.9 (i / 32)² (0.1 for the first,
//   about 0.9446 for the last) and z ≥ 0: the samples crowd towards the
//   surface point and stay above its tangent plane.
// - Noise texels are (r, g, 0) with r and g in 0 … 254.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include <glm/vec3.hpp>

namespace kelvane_impl::renderer::ssao {

inline constexpr std::size_t kernel_size = 32;
inline constexpr std::size_t noise_edge = 4;
// Three bytes (RGB8) per texel, rows in order.
inline constexpr std::size_t noise_bytes = noise_edge * noise_edge * 3;

using Kernel = std::array<glm::vec3, kernel_size>;
using NoiseTexels = std::array<std::uint8_t, noise_bytes>;

// The generator behind both. Its own draws rather than the standard
// distributions, whose results differ between standard libraries.
class SsaoRandom {
public:
    explicit SsaoRandom(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [low, high): a draw that rounds to `high` is drawn again.
    float uniform(float low, float high);
    // Uniform in 0 … `high` inclusive.
    std::uint32_t integer(std::uint32_t high);

private:
    std::mt19937_64 engine_;
};

Kernel make_kernel(SsaoRandom& random);
NoiseTexels make_noise(SsaoRandom& random);

// The seed a renderer made without one uses: `KELVANE_SSAO_SEED` when it
// holds a whole decimal number, else a draw of the operating system's
// random source, so that occlusion differs from run to run as it should.
std::uint64_t seed_from_environment();

}  // namespace kelvane_impl::renderer::ssao
