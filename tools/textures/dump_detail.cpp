// Writes every detail texture of the surface looks as pictures for looking
// at: dump_detail <folder> [pattern name …]. For each key it writes the
// texture as made (<name>_<relief bits>.png, alpha included), its shade
// shifted by half a tile (…_shade.png) and its colour channels shifted
// likewise (…_rgb.png), so that the tile's edges cross in the middle where a
// seam would show.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/scene/texture_needs.hpp"
#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "common/atomic_file.hpp"
#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

bool write_picture(const std::filesystem::path& path, kelvane_texture::picture::Layout layout,
                   std::uint32_t side, std::vector<std::uint8_t> samples) {
    kelvane_texture::picture::Picture picture{layout, side, side, std::move(samples)};
    auto bytes = kelvane_texture::picture::encode(picture, kelvane_texture::picture::WriteFormat::Png);
    if (!bytes) {
        std::fprintf(stderr, "cannot encode %s: %s\n", path.c_str(), bytes.error().c_str());
        return false;
    }
    auto written = common::write_file_atomic(path, std::as_bytes(std::span<const std::uint8_t>(*bytes)));
    if (!written) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace client::scene::detail_textures;
    if (argc < 2) {
        std::fprintf(stderr, "usage: dump_detail <folder> [pattern name ...]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = true;
    for (const auto& [pattern, relief] : client::scene::texture_needs::detail_set()) {
        bool wanted = argc == 2;
        for (int i = 2; i < argc; ++i) wanted = wanted || name_of(pattern) == argv[i];
        if (!wanted) continue;
        const DetailTexture made = make_entry(pattern, relief);
        std::vector<std::uint8_t> level;
        {
            auto guard = made.texture.untyped.lock();
            const auto* texture = dynamic_cast<const kelvane_texture::Texture*>(guard->state.data());
            if (texture == nullptr) return 1;
            level.assign(
                texture->bytes().begin(),
                texture->bytes().begin() + static_cast<std::ptrdiff_t>(detail_side * detail_side * 4));
        }
        std::uint32_t bits;
        std::memcpy(&bits, &relief, sizeof bits);
        const std::string stem = fmt::format("{}_{:08x}", name_of(pattern), bits);
        const std::size_t n = detail_side, half = n / 2;
        std::vector<std::uint8_t> shade(n * n), rgb(n * n * 3);
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                const std::size_t from = 4 * (((y + half) % n) * n + (x + half) % n), to = y * n + x;
                shade[to] = level[from];
                for (std::size_t c = 0; c < 3; ++c) rgb[3 * to + c] = level[from + c];
            }
        ok = write_picture(folder / (stem + ".png"), kelvane_texture::picture::Layout::Rgba8,
                           static_cast<std::uint32_t>(n), level) &&
             ok;
        ok = write_picture(folder / (stem + "_shade.png"), kelvane_texture::picture::Layout::L8,
                           static_cast<std::uint32_t>(n), shade) &&
             ok;
        ok = write_picture(folder / (stem + "_rgb.png"), kelvane_texture::picture::Layout::Rgb8,
                           static_cast<std::uint32_t>(n), rgb) &&
             ok;
        std::printf("%s: slope scale %g, slope variance %g, half lost at mip %.1f%s\n", stem.c_str(),
                    made.slope_scale, made.slope_variance, made.half_lost_mip,
                    made.cavity_alpha ? ", cavity map in alpha" : "");
    }
    return ok ? 0 : 1;
}
