// What fetching a release archive costs beside the least it must do: the
// updater's download of 64 MiB from the test site on loopback (the
// request, streaming through its one buffer into the archive file and the
// SHA-256 at once, the size and digest checks) against hashing the same
// bytes in memory with OpenSSL. The goal is the first at most 1.5 times
// the second, both measured in the same run. The digest the manifest gives
// is wrong on purpose, so the attempt ends right after the checks, before
// any unpacking.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "client/account/updater/download.hpp"
#include "client/https/https.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/testing/test_authority.hpp"
#include "game/track/sha256.hpp"

namespace {

namespace updater = client::account::updater;
constexpr std::size_t ARCHIVE_BYTES = std::size_t{64} << 20;

const std::shared_ptr<const std::string>& archive_bytes() {
    static const auto bytes = [] {
        auto out = std::make_shared<std::string>(ARCHIVE_BYTES, '\0');
        std::uint32_t x = 12345;
        for (char& b : *out) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<char>(x >> 24);
        }
        return std::shared_ptr<const std::string>(std::move(out));
    }();
    return bytes;
}

void BM_HashInMemory(benchmark::State& state) {
    const std::string& bytes = *archive_bytes();
    for (auto _ : state) {
        auto digest =
            game::track::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ARCHIVE_BYTES));
}

// Not the goal's baseline: the part of the stream's cost that is the disk's,
// hashing and writing the same bytes through the same 256 KiB pieces.
void BM_HashAndWriteFile(benchmark::State& state) {
    const std::string& bytes = *archive_bytes();
    const auto path =
        std::filesystem::temp_directory_path() / ("velarkin-update-bench-" + std::to_string(::getpid()));
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        game::track::Sha256 digest;
        for (std::size_t at = 0; at < bytes.size(); at += updater::desktop::DOWNLOAD_PIECE) {
            const std::size_t n = std::min(updater::desktop::DOWNLOAD_PIECE, bytes.size() - at);
            digest.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n));
            std::fwrite(bytes.data() + at, 1, n, out);
        }
        std::fclose(out);
        benchmark::DoNotOptimize(digest.finish());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ARCHIVE_BYTES));
}

void stream(benchmark::State& state, client::testing::ServiceStandIn& site) {
    site.script("GET", "/downloads/velarkin-linux.zip", {{.file = archive_bytes()}});
    const auto root =
        std::filesystem::temp_directory_path() / ("velarkin-update-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const updater::Manifest offer{
        .version = "1.4", .hash = "h", .sha256 = "not the digest", .bytes = ARCHIVE_BYTES};
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<updater::desktop::Msg>();
    for (auto _ : state) {
        auto result = updater::desktop::download_and_install(site.base(), offer, sender, root);
        if (result || !result.error().starts_with("the download hashes to")) {
            state.SkipWithError(result ? "the download was trusted" : result.error().c_str());
            break;
        }
        while (receiver.try_recv()) {
        }
    }
    std::filesystem::remove_all(root);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ARCHIVE_BYTES));
}

void BM_StreamFromStandIn(benchmark::State& state) {
    client::testing::ServiceStandIn site;
    stream(state, site);
}

void BM_StreamFromStandInOverTls(benchmark::State& state) {
    client::testing::TestAuthority authority;
    client::https::set_test_ca_file(authority.ca_file().string());
    client::testing::ServiceStandIn site(authority.issue());
    stream(state, site);
    client::https::set_test_ca_file(std::nullopt);
}

}  // namespace

BENCHMARK(BM_HashInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashAndWriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamFromStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamFromStandInOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();
