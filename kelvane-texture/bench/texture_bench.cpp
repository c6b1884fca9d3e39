#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kelvane-texture/compress.hpp"
#include "kelvane-texture/resample.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

using namespace kelvane_texture;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t side = 2048;

Bytes gradient() {
    Bytes texels(static_cast<std::size_t>(side) * side * 4);
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) {
            std::uint8_t* t = &texels[(y * side + x) * 4];
            t[0] = static_cast<std::uint8_t>(x);
            t[1] = static_cast<std::uint8_t>(y);
            t[2] = static_cast<std::uint8_t>(x ^ y);
            t[3] = static_cast<std::uint8_t>(255 - (x + y) / 16);
        }
    return texels;
}

const ResampleLayout rgba8 = *resample_layout(TexturePixelKind::RGBA8);

// The baseline of the chain: one halving of the 2048² level.
void BM_FirstHalving(benchmark::State& state) {
    const Bytes texels = gradient();
    Bytes half(static_cast<std::size_t>(side / 2) * (side / 2) * 4);
    for (auto _ : state) {
        resample(texels, side, side, half, side / 2, side / 2, rgba8, MipFilter::Bilinear);
        benchmark::DoNotOptimize(half.data());
    }
}
BENCHMARK(BM_FirstHalving)->Unit(benchmark::kMillisecond);

// The whole chain below level 0 (goal: under 1.4× the first halving).
void BM_WholeChain(benchmark::State& state) {
    const Bytes texels = gradient();
    for (auto _ : state) {
        Bytes current = texels;
        std::uint32_t size = side;
        while (size >= 2) {
            Bytes next(static_cast<std::size_t>(size / 2) * (size / 2) * 4);
            resample(current, size, size, next, size / 2, size / 2, rgba8, MipFilter::Bilinear);
            current = std::move(next);
            size /= 2;
        }
        benchmark::DoNotOptimize(current.data());
    }
}
BENCHMARK(BM_WholeChain)->Unit(benchmark::kMillisecond);

void BM_CompressDxt5(benchmark::State& state) {
    const Bytes texels = gradient();
    for (auto _ : state) {
        auto level = try_compress(TexturePixelKind::RGBA8, texels, side, side, CompressionOptions::Quality);
        benchmark::DoNotOptimize(level->bytes.data());
    }
}
BENCHMARK(BM_CompressDxt5)->Unit(benchmark::kMillisecond);

void BM_CompressDxt1(benchmark::State& state) {
    const Bytes texels = gradient();
    for (auto _ : state) {
        auto level = try_compress(TexturePixelKind::RGBA8, texels, side, side, CompressionOptions::Speed);
        benchmark::DoNotOptimize(level->bytes.data());
    }
}
BENCHMARK(BM_CompressDxt1)->Unit(benchmark::kMillisecond);

// A 16 MiB DXT5 DDS file (4096², one level) against a plain copy of its
// bytes (goal: within 2×).
Bytes dxt5_dds() {
    Bytes file = {'D', 'D', 'S', ' '};
    std::uint32_t header[31] = {};
    header[0] = 124;
    header[1] = 0x1007;
    header[2] = 4096;
    header[3] = 4096;
    header[18] = 32;
    header[19] = 0x4;
    header[20] =
        static_cast<std::uint32_t>('D') | 'X' << 8 | 'T' << 16 | static_cast<std::uint32_t>('5') << 24;
    file.resize(4 + sizeof(header));
    std::memcpy(file.data() + 4, header, sizeof(header));
    file.resize(file.size() + (std::size_t{16} << 20), 0x5A);
    return file;
}

void BM_DdsLoad16MiB(benchmark::State& state) {
    const Bytes file = dxt5_dds();
    for (auto _ : state) {
        auto texture = Texture::load_from_memory(file, TextureImportOptions{});
        benchmark::DoNotOptimize(texture->bytes().data());
    }
}
BENCHMARK(BM_DdsLoad16MiB)->Unit(benchmark::kMillisecond);

void BM_Copy16MiB(benchmark::State& state) {
    const Bytes file = dxt5_dds();
    for (auto _ : state) {
        Bytes copy(file.begin() + 128, file.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_Copy16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
