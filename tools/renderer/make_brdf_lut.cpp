// Writes the split-sum table of the ambient specular term, brdf_lut.bin:
// 256 × 256 texels of two 16-bit floats (red, green), rows first, 262,144
// bytes, which the renderer uploads as an RG16F texture.
//
// Column i stands for the cosine between view and normal, (i + 0.5) / 256;
// row j for the perceptual roughness, (j + 0.5) / 256. Each texel integrates
// the GGX microfacet term over 1024 half vectors drawn by importance (a
// Hammersley set, alpha = roughness²) and splits Schlick's Fresnel weight
// (1 − v·h)⁵ into a scale A (red, weight 1 − Fc) and a bias B (green, weight
// Fc), each sample weighted by G × (v·h) / ((n·h)(n·v)) with the
// Smith-Schlick geometry term at k = alpha / 2. A reader then takes
// specular = prefiltered radiance × (F0 × A + B).
//
// Usage: make_brdf_lut <file>. The table is committed as
// kelvane-impl/renderer/brdf_lut.bin and compiled into the engine; run this
// again only to change it:
//   cmake --build build --target make_brdf_lut && build/kelvane-impl/make_brdf_lut
//   kelvane-impl/renderer/brdf_lut.bin

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int size = 256;
constexpr std::uint32_t sample_count = 1024;
constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The i-th point of the Hammersley set of n points in the unit square.
void hammersley(std::uint32_t i, std::uint32_t n, double& u, double& v) {
    u = double(i) / double(n);
    std::uint32_t bits = i;
    bits = (bits << 16u) | (bits >> 16u);
    bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
    bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
    bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
    bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
    v = double(bits) * 2.3283064365386963e-10;  // / 2^32
}

// A half vector around the normal (0, 0, 1), drawn with the GGX density.
Vec3 ggx_half_vector(double u, double v, double alpha) {
    const double phi = 2.0 * pi * u;
    const double cos_theta = std::sqrt((1.0 - v) / (1.0 + (alpha * alpha - 1.0) * v));
    const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
    return {sin_theta * std::cos(phi), sin_theta * std::sin(phi), cos_theta};
}

double smith_schlick(double n_dot, double k) {
    return n_dot / (n_dot * (1.0 - k) + k);
}

struct ScaleBias {
    double a = 0.0;
    double b = 0.0;
};

ScaleBias integrate(double n_dot_v, double roughness) {
    const Vec3 view{std::sqrt(1.0 - n_dot_v * n_dot_v), 0.0, n_dot_v};
    const double alpha = roughness * roughness;
    const double k = alpha / 2.0;
    ScaleBias sum;
    for (std::uint32_t i = 0; i < sample_count; ++i) {
        double u = 0.0;
        double v = 0.0;
        hammersley(i, sample_count, u, v);
        const Vec3 h = ggx_half_vector(u, v, alpha);
        const double v_dot_h = dot(view, h);
        // The light direction: the view mirrored about the half vector.
        const Vec3 light{2.0 * v_dot_h * h.x - view.x, 2.0 * v_dot_h * h.y - view.y,
                         2.0 * v_dot_h * h.z - view.z};
        const double n_dot_l = light.z;
        const double n_dot_h = h.z;
        if (n_dot_l <= 0.0 || n_dot_h <= 0.0 || v_dot_h <= 0.0) continue;
        const double g = smith_schlick(n_dot_v, k) * smith_schlick(n_dot_l, k);
        const double weight = g * v_dot_h / (n_dot_h * n_dot_v);
        const double fc = std::pow(1.0 - v_dot_h, 5.0);
        sum.a += (1.0 - fc) * weight;
        sum.b += fc * weight;
    }
    return {sum.a / sample_count, sum.b / sample_count};
}

// IEEE half precision, rounded to nearest even; the table holds values in
// 0..1, so neither overflow nor subnormal halves matter beyond correctness.
std::uint16_t to_half(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t sign = (bits >> 16u) & 0x8000u;
    const std::int32_t exponent = std::int32_t((bits >> 23u) & 0xFFu) - 127 + 15;
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent >= 31) return std::uint16_t(sign | 0x7C00u);
    if (exponent <= 0) {
        if (exponent < -10) return std::uint16_t(sign);
        mantissa |= 0x800000u;
        const std::uint32_t shift = std::uint32_t(14 - exponent);
        std::uint32_t half = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t midway = 1u << (shift - 1u);
        if (rest > midway || (rest == midway && (half & 1u))) ++half;
        return std::uint16_t(sign | half);
    }
    std::uint32_t half = (std::uint32_t(exponent) << 10u) | (mantissa >> 13u);
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;  // may carry into the exponent
    return std::uint16_t(sign | half);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_brdf_lut <file>\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(size) * size * 4);
    for (int row = 0; row < size; ++row) {
        const double roughness = (row + 0.5) / size;
        for (int column = 0; column < size; ++column) {
            const double n_dot_v = (column + 0.5) / size;
            const ScaleBias texel = integrate(n_dot_v, roughness);
            for (const double channel : {texel.a, texel.b}) {
                const std::uint16_t half = to_half(float(channel));
                bytes.push_back(std::uint8_t(half & 0xFFu));  // little-endian, as the GPU reads it
                bytes.push_back(std::uint8_t(half >> 8u));
            }
        }
    }
    // Written beside the old file and renamed over it, so a failed run
    // leaves the old table whole.
    const std::filesystem::path target(argv[1]);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            std::fprintf(stderr, "make_brdf_lut: cannot write %s\n", temporary.string().c_str());
            return 1;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::fprintf(stderr, "make_brdf_lut: cannot rename to %s: %s\n", target.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    std::printf("wrote %s (%zu bytes)\n", target.string().c_str(), bytes.size());
    return 0;
}
