// Texture::save: level 0 of a rectangle, as a picture file whose format the
// path's extension names. The file is encoded in memory first, then written
// to a temporary file beside the target and renamed over it, so a failure
// leaves an old file as it was.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_texture {

namespace {

std::optional<picture::Layout> saved_layout(TexturePixelKind kind) {
    using enum TexturePixelKind;
    using picture::Layout;
    switch (kind) {
        case R8:
        case Luminance8:
            return Layout::L8;
        case RG8:
        case LuminanceAlpha8:
            return Layout::La8;
        case RGB8:
        case SRGB8:
            return Layout::Rgb8;
        case RGBA8:
        case SRGBA8:
            return Layout::Rgba8;
        case R16:
        case Luminance16:
            return Layout::L16;
        case RG16:
        case LuminanceAlpha16:
            return Layout::La16;
        case RGB16:
            return Layout::Rgb16;
        case RGBA16:
            return Layout::Rgba16;
        case RGB32F:
            return Layout::Rgb32F;
        case RGBA32F:
            return Layout::Rgba32F;
        default:
            return std::nullopt;
    }
}

std::error_code last_error() {
    return std::error_code(errno, std::generic_category());
}

// Temporary file, every byte, flushed, renamed over the target.
std::expected<void, std::error_code> write_atomically(const std::filesystem::path& target,
                                                      std::span<const std::uint8_t> bytes) {
    const std::filesystem::path folder =
        target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return std::unexpected(last_error());
    auto give_up = [&](std::error_code code) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return std::unexpected(code);
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(last_error());
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) return give_up(last_error());
    if (::close(fd) != 0) {
        const auto code = last_error();
        ::unlink(temporary.c_str());
        return std::unexpected(code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const auto code = last_error();
        ::unlink(temporary.c_str());
        return std::unexpected(code);
    }
    return {};
}

}  // namespace

std::expected<void, TextureError> Texture::save_to(const std::filesystem::path& path) const {
    const auto layout = saved_layout(pixel_kind_);
    const auto* rectangle = std::get_if<texture_kind::Rectangle>(&kind_);
    if (!layout || rectangle == nullptr) return std::unexpected(TextureError::unsupported_format());

    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const auto format = picture::writer_for_extension(extension);
    if (!format) {
        return std::unexpected(TextureError::image(
            fmt::format("There is no picture writer for the extension \"{}\".", extension)));
    }
    const std::size_t level_bytes =
        static_cast<std::size_t>(rectangle->width) * rectangle->height * picture::bytes_per_texel(*layout);
    if (bytes_.bytes.size() < level_bytes) {
        return std::unexpected(TextureError::image(
            fmt::format("The texture holds {} bytes, fewer than the {} of its first level.",
                        bytes_.bytes.size(), level_bytes)));
    }
    picture::Picture level{
        *layout, rectangle->width, rectangle->height,
        std::vector<std::uint8_t>(bytes_.bytes.begin(),
                                  bytes_.bytes.begin() + static_cast<std::ptrdiff_t>(level_bytes))};
    auto encoded = picture::encode(level, *format);
    if (!encoded) return std::unexpected(TextureError::image(std::move(encoded.error())));
    if (auto written = write_atomically(path, *encoded); !written)
        return std::unexpected(TextureError::io(written.error()));
    return {};
}

std::expected<void, std::string> Texture::save(const std::filesystem::path& path) {
    auto saved = save_to(path);
    if (!saved) return std::unexpected(saved.error().display());
    return {};
}

}  // namespace kelvane_texture
