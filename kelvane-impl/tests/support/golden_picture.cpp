#include "kelvane-impl/tests/support/golden_picture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/source_dir.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::testing {

namespace fs = std::filesystem;
namespace kt = kelvane_texture;

namespace {

fs::path golden_path(std::string_view folder, std::string_view name) {
    return fs::path(common::testing::source_dir()) / fs::path(std::string(folder)) /
           (std::string(name) + ".png");
}

// Where the pictures of a failed comparison go.
fs::path output_folder() {
    const std::string output = ::testing::GTEST_FLAG(output);
    const auto colon = output.find(':');
    if (colon != std::string::npos) {
        const fs::path target(output.substr(colon + 1));
        const fs::path folder = output.back() == '/' ? target : target.parent_path();
        if (!folder.empty()) return folder;
    }
    return fs::path(::testing::TempDir());
}

// The rows of a bottom-up read-back, top row first.
std::vector<std::uint8_t> upright(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> out(rgba.size());
    const std::size_t row = width * 4;
    for (std::size_t y = 0; y < height; ++y) {
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row), row,
                    out.begin() + static_cast<std::ptrdiff_t>(y * row));
    }
    return out;
}

std::string save_png(const fs::path& path, std::vector<std::uint8_t> rgba, std::size_t width,
                     std::size_t height) {
    auto texture = kt::Texture::from_bytes(
        kt::texture_kind::Rectangle{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)},
        kt::TexturePixelKind::RGBA8, std::move(rgba));
    if (!texture) return "the picture's bytes do not make an RGBA8 picture of its size";
    fs::create_directories(path.parent_path());
    if (auto saved = texture->save_to(path); !saved) return "cannot write " + path.string();
    return {};
}

struct Golden {
    std::vector<std::uint8_t> rgba;  // upright
    std::size_t width = 0;
    std::size_t height = 0;
};

std::expected<Golden, std::string> load_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("no golden picture " + path.string());
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    kt::TextureImportOptions options;
    auto texture = kt::Texture::load_from_memory(file, options);
    if (!texture) return std::unexpected("the golden picture " + path.string() + " does not decode");
    const auto* rectangle = std::get_if<kt::texture_kind::Rectangle>(&texture->kind());
    if (rectangle == nullptr || texture->pixel_kind() != kt::TexturePixelKind::RGBA8) {
        return std::unexpected("the golden picture " + path.string() + " is no RGBA8 picture");
    }
    Golden golden{{}, rectangle->width, rectangle->height};
    const std::size_t level0 = golden.width * golden.height * 4;
    golden.rgba.assign(texture->bytes().begin(),
                       texture->bytes().begin() + static_cast<std::ptrdiff_t>(level0));
    return golden;
}

}  // namespace

::testing::AssertionResult matches_golden_picture(std::string_view name, std::span<const std::uint8_t> rgba,
                                                  std::size_t width, std::size_t height,
                                                  GoldenTolerance tolerance) {
    return matches_golden_picture("kelvane-impl/tests/golden", name, rgba, width, height, tolerance);
}

::testing::AssertionResult matches_golden_picture(std::string_view folder, std::string_view name,
                                                  std::span<const std::uint8_t> rgba, std::size_t width,
                                                  std::size_t height, GoldenTolerance tolerance) {
    if (rgba.size() != width * height * 4) {
        return ::testing::AssertionFailure()
               << fmt::format("the read-back holds {} bytes, not the {} of a {} × {} RGBA8 picture",
                              rgba.size(), width * height * 4, width, height);
    }
    std::vector<std::uint8_t> actual = upright(rgba, width, height);
    const fs::path golden_file = golden_path(folder, name);

    const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
    if (regenerate != nullptr && std::string_view(regenerate) == "1") {
        if (auto failed = save_png(golden_file, actual, width, height); !failed.empty()) {
            return ::testing::AssertionFailure() << failed;
        }
        return ::testing::AssertionSuccess() << "regenerated " << golden_file.string();
    }

    const auto golden = load_png(golden_file);
    if (!golden) return ::testing::AssertionFailure() << golden.error();
    if (golden->width != width || golden->height != height) {
        return ::testing::AssertionFailure()
               << fmt::format("the golden picture is {} × {}, the frame {} × {}", golden->width,
                              golden->height, width, height);
    }

    std::vector<std::uint8_t> difference(actual.size());
    std::size_t off = 0;
    for (std::size_t pixel = 0; pixel < width * height; ++pixel) {
        bool pixel_off = false;
        for (std::size_t channel = 0; channel < 4; ++channel) {
            const int a = actual[pixel * 4 + channel];
            const int g = golden->rgba[pixel * 4 + channel];
            if (std::abs(a - g) > tolerance.levels) pixel_off = true;
        }
        off += pixel_off ? 1 : 0;
        const std::uint8_t shade = pixel_off ? 255 : 40;
        difference[pixel * 4] = difference[pixel * 4 + 1] = difference[pixel * 4 + 2] = shade;
        difference[pixel * 4 + 3] = 255;
    }
    const double allowed = tolerance.fraction_of_pixels * static_cast<double>(width * height);
    if (static_cast<double>(off) <= allowed) return ::testing::AssertionSuccess();

    const fs::path written = output_folder();
    const fs::path actual_file = written / (std::string(name) + ".actual.png");
    const fs::path difference_file = written / (std::string(name) + ".difference.png");
    const std::string actual_saved = save_png(actual_file, std::move(actual), width, height);
    const std::string difference_saved = save_png(difference_file, std::move(difference), width, height);
    return ::testing::AssertionFailure() << fmt::format(
               "{} of {} pixels differ from {} by more than {} levels (at most {:.1f} may); {}; {}", off,
               width * height, golden_file.string(), tolerance.levels, allowed,
               actual_saved.empty() ? "the frame is in " + actual_file.string() : actual_saved,
               difference_saved.empty() ? "the difference in " + difference_file.string() : difference_saved);
}

}  // namespace kelvane_impl::testing
