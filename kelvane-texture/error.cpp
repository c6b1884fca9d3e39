#include "kelvane-texture/error.hpp"

#include <memory>

#include <fmt/format.h>

#include "common/text.hpp"
#include "kelvane-core/io/bounded_file.hpp"

namespace kelvane_texture {

namespace {

struct TextureLoadError final : kelvane_resource::ErrorObject {
    TextureError error;
    explicit TextureLoadError(TextureError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

std::string TextureError::display() const {
    if (std::holds_alternative<UnsupportedFormat>(value)) return "Unsupported format!";
    if (const auto* io = std::get_if<Io>(&value)) return "An i/o error has occurred: " + io->code.message();
    if (const auto* image = std::get_if<Image>(&value)) return "Image loading error " + image->error.text;
    return "A file load error has occurred: " +
           kelvane_core::io::failure_words(std::get<FileLoadError>(value).error);
}

std::string TextureError::debug() const {
    if (std::holds_alternative<UnsupportedFormat>(value)) return "UnsupportedFormat";
    if (const auto* io = std::get_if<Io>(&value)) {
        return fmt::format("Io(Os {{ code: {}, message: {} }})", io->code.value(),
                           common::debug_quoted(io->code.message()));
    }
    if (const auto* image = std::get_if<Image>(&value)) {
        return "Image(" + common::debug_quoted(image->error.text) + ")";
    }
    return "FileLoadError(" + std::get<FileLoadError>(value).error.debug() + ")";
}

kelvane_resource::LoadError to_load_error(TextureError error) {
    return kelvane_resource::LoadError(std::make_shared<TextureLoadError>(std::move(error)));
}

}  // namespace kelvane_texture
