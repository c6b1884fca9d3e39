// Reading a binary FBX file whose geometry is one compressed array of 10^7
// floats, against inflating that array with zlib alone in the same run: the
// reader's own work over zlib's (record walk, element decoding, the tree) is
// the ratio of the two.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "kelvane-impl/resource/fbx/document/document.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t float_count = 10'000'000;

// Vertex positions of a 1000 × 1111 grid with a gentle height field, as an
// exporter would write them.
Bytes vertex_bytes() {
    Bytes out(std::size_t{float_count} * 4);
    for (std::uint32_t i = 0; i < float_count; ++i) {
        const std::uint32_t vertex = i / 3;
        const float x = static_cast<float>(vertex % 1000) * 0.01f;
        const float z = static_cast<float>(vertex / 1000) * 0.01f;
        const float value = i % 3 == 0 ? x : (i % 3 == 1 ? 0.25f * static_cast<float>((vertex * 7) % 13) : z);
        std::memcpy(out.data() + std::size_t{i} * 4, &value, 4);
    }
    return out;
}

Bytes compressed_vertices() {
    const Bytes raw = vertex_bytes();
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

template <class T>
void put(Bytes& out, T value) {
    std::uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (std::uint8_t b : bytes) out.push_back(b);
}

// Header, one record "Vertices" holding the array, the closing null record.
Bytes fbx_file(const Bytes& compressed) {
    const std::string signature = "Kaydara FBX Binary  ";
    Bytes out(signature.begin(), signature.end());
    out.push_back(0);
    out.push_back(0x1A);
    out.push_back(0);
    put(out, std::uint32_t{7400});
    const std::size_t start = out.size();
    put(out, std::uint32_t{0});  // end offset, below
    put(out, std::uint32_t{1});
    put(out, static_cast<std::uint32_t>(13 + compressed.size()));
    out.push_back(8);
    for (char c : std::string("Vertices")) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back('f');
    put(out, float_count);
    put(out, std::uint32_t{1});
    put(out, static_cast<std::uint32_t>(compressed.size()));
    out.insert(out.end(), compressed.begin(), compressed.end());
    const auto end = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data() + start, &end, 4);
    out.resize(out.size() + 13, 0);
    return out;
}

const Bytes& compressed() {
    static const Bytes bytes = compressed_vertices();
    return bytes;
}

void BM_ZlibInflateAlone(benchmark::State& state) {
    for (auto _ : state) {
        Bytes out(std::size_t{float_count} * 4);
        uLongf size = static_cast<uLongf>(out.size());
        uncompress(out.data(), &size, compressed().data(), static_cast<uLong>(compressed().size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ZlibInflateAlone)->Unit(benchmark::kMillisecond);

void BM_ReadBinaryFbx(benchmark::State& state) {
    const Bytes file = fbx_file(compressed());
    for (auto _ : state) {
        auto document = kelvane_impl::resource::fbx::document::FbxDocument::from_bytes(file);
        if (!document) state.SkipWithError("the file did not read");
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(BM_ReadBinaryFbx)->Unit(benchmark::kMillisecond);

}  // namespace
