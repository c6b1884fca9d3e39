// What saving a download costs beside the least it must do: `save_verified`
// of 64 MiB from memory (hashing, counting, writing a temporary file and
// putting it in place) against hashing the same bytes with Sha256 and
// writing them to a file. The goal is the first at most 1.3 times the
// second, both measured in the same run.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/content/byte_stream.hpp"
#include "client/content/track_store.hpp"
#include "game/track/sha256.hpp"

namespace {

constexpr std::size_t SIZE = std::size_t{64} << 20;

const std::vector<std::uint8_t>& payload() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(SIZE);
        std::uint32_t x = 12345;
        for (auto& b : out) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        return out;
    }();
    return bytes;
}

std::filesystem::path bench_folder() {
    const auto folder =
        std::filesystem::temp_directory_path() / ("velarkin-save-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

void BM_SaveVerified(benchmark::State& state) {
    const auto& bytes = payload();
    const client::content::track_store::ServiceFile file{"map.glb", game::track::sha256(bytes), bytes.size()};
    const auto target = bench_folder() / "saved.glb";
    for (auto _ : state) {
        client::content::MemoryStream stream(bytes);
        const auto saved = client::content::track_store::save_verified(stream, "bench", target, file, 1,
                                                                       [] { return true; });
        if (saved.kind != client::content::track_store::SaveOutcome::Kind::Saved)
            state.SkipWithError(saved.text.c_str());
    }
    std::filesystem::remove_all(target.parent_path());
}
BENCHMARK(BM_SaveVerified)->Unit(benchmark::kMillisecond);

void BM_HashAndWrite(benchmark::State& state) {
    const auto& bytes = payload();
    const auto target = bench_folder() / "plain.glb";
    for (auto _ : state) {
        game::track::Sha256 digest;
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (std::size_t at = 0; at < bytes.size(); at += client::content::track_store::SAVE_CHUNK) {
            const auto piece = std::span(bytes).subspan(
                at, std::min(client::content::track_store::SAVE_CHUNK, bytes.size() - at));
            digest.update(piece);
            if (::write(fd, piece.data(), piece.size()) < 0) state.SkipWithError("write");
        }
        ::close(fd);
        benchmark::DoNotOptimize(digest.finish());
    }
    std::filesystem::remove_all(target.parent_path());
}
BENCHMARK(BM_HashAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace
