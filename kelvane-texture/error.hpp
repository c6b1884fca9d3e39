#pragma once
// The failure of loading or decoding a texture. Display texts:
//   UnsupportedFormat  "Unsupported format!"
//   Io                 "An i/o error has occurred: <the system's text>"
//   Image              "Image loading error <the decoder's sentence>"
//   FileLoadError      "A file load error has occurred <the FileError's debug form>"
// The debug form is the variant's name with its payload's debug form in
// parentheses: Image("The picture is 0 by 16 texels."), UnsupportedFormat.

#include <string>
#include <system_error>
#include <variant>

#include "kelvane-core/io/file.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_texture {

// A picture decoder's complaint, one English sentence.
struct ImageError {
    std::string text;
    friend bool operator==(const ImageError&, const ImageError&) = default;
};

struct TextureError {
    struct UnsupportedFormat {};
    struct Io {
        std::error_code code;
    };
    struct Image {
        ImageError error;
    };
    struct FileLoadError {
        kelvane_core::io::FileError error;
    };
    std::variant<UnsupportedFormat, Io, Image, FileLoadError> value;

    static TextureError unsupported_format() { return TextureError{UnsupportedFormat{}}; }
    static TextureError io(std::error_code code) { return TextureError{Io{code}}; }
    static TextureError image(std::string sentence) {
        return TextureError{Image{ImageError{std::move(sentence)}}};
    }
    static TextureError file_load(kelvane_core::io::FileError error) {
        return TextureError{FileLoadError{std::move(error)}};
    }

    std::string display() const;
    std::string debug() const;
};

// The error as a resource's load error: the same display and debug texts.
kelvane_resource::LoadError to_load_error(TextureError error);

}  // namespace kelvane_texture
