#include "kelvane-impl/renderer/ssao/kernel.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include <glm/geometric.hpp>

namespace kelvane_impl::renderer::ssao {

float SsaoRandom::uniform(float low, float high) {
    for (;;) {
        // 24 bits: every value is a float of its own, spaced evenly in [0, 1).
        const float unit = static_cast<float>(engine_() >> 40u) * 0x1.0p-24f;
        const float value = low + (high - low) * unit;
        if (value < high) return value;
    }
}

std::uint32_t SsaoRandom::integer(std::uint32_t high) {
    // The top 32 bits scaled onto 0 … high: a bias of at most 2^-24.
    const std::uint64_t bits = engine_() >> 32u;
    return static_cast<std::uint32_t>((bits * (std::uint64_t(high) + 1u)) >> 32u);
}

Kernel make_kernel(SsaoRandom& random) {
    Kernel kernel{};
    for (std::size_t i = 0; i < kernel_size; ++i) {
        const float x = random.uniform(-1.0f, 1.0f);
        const float y = random.uniform(-1.0f, 1.0f);
        const float z = random.uniform(0.0f, 1.0f);
        glm::vec3 v(x, y, z);
        // A draw of the origin itself has no direction: take the normal.
        const float length = glm::length(v);
        v = length > 0.0f ? v / length : glm::vec3(0.0f, 0.0f, 1.0f);
        const float t = static_cast<float>(i) / static_cast<float>(kernel_size);
        kernel[i] = v * (0.1f + 0.9f * t * t);
    }
    return kernel;
}

NoiseTexels make_noise(SsaoRandom& random) {
    NoiseTexels texels{};
    for (std::size_t i = 0; i < noise_edge * noise_edge; ++i) {
        texels[i * 3 + 0] = static_cast<std::uint8_t>(random.integer(254));
        texels[i * 3 + 1] = static_cast<std::uint8_t>(random.integer(254));
        texels[i * 3 + 2] = 0;
    }
    return texels;
}

std::uint64_t seed_from_environment() {
    if (const char* text = std::getenv("KELVANE_SSAO_SEED")) {
        std::uint64_t seed = 0;
        const char* end = text + std::strlen(text);
        const auto [at, error] = std::from_chars(text, end, seed);
        if (error == std::errc{} && at == end && at != text) return seed;
    }
    std::random_device device;
    return (std::uint64_t(device()) << 32u) | device();
}

}  // namespace kelvane_impl::renderer::ssao
