#pragma once
// The errors of a glTF import: what ends the import of a model file
// (`GltfLoadError`), what ends the import of a material (`GltfMaterialError`)
// and what ends the surface of a primitive (`SurfaceDataError`), each with the
// fixed sentence it shows (`to_string`) and its debug form (the kind's name,
// then the payload's debug form in parentheses), which warnings print.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "kelvane-core/io/file.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-texture/error.hpp"

namespace kelvane_impl::resource::gltf {

// The three ways a primitive makes triangles.
enum class GeometryType : std::uint8_t { Triangles, TriangleStrip, TriangleFan };

// "triangles", "triangle strip", "triangle fan".
std::string_view to_string(GeometryType type);

class SurfaceDataError {
public:
    enum class Kind : std::uint8_t {
        CountMismatch,
        MissingPosition,
        MissingBoneWeight,
        MissingBoneIndex,
        InvalidBoneIndex,
        InvalidMode,
        InvalidIndex,
        Int,
        InvalidVertexCount,
        Validation,
        Fetch,
    };

    // A kind that carries nothing.
    static SurfaceDataError of(Kind kind) { return SurfaceDataError(kind); }
    static SurfaceDataError invalid_vertex_count(std::uint32_t count, GeometryType type);
    static SurfaceDataError validation(scene::mesh::buffer::ValidationError error);
    static SurfaceDataError fetch(scene::mesh::buffer::VertexFetchError error);

    Kind kind() const { return kind_; }

    // "Cannot have 5 vertices triangles.", "Missing position", ...
    std::string to_string() const;
    // InvalidVertexCount(5, Triangles), MissingPosition, Fetch(NoSuchAttribute(Normal)).
    std::string debug() const;

    friend bool operator==(const SurfaceDataError&, const SurfaceDataError&) = default;

private:
    explicit SurfaceDataError(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::uint32_t count_ = 0;
    GeometryType geometry_ = GeometryType::Triangles;
    std::optional<scene::mesh::buffer::ValidationError> validation_;
    std::optional<scene::mesh::buffer::VertexFetchError> fetch_;
};

struct GltfMaterialError {
    struct ShaderLoadFailed {};
    struct InvalidIndex {};
    struct UnsupportedUri {
        std::string uri;
    };
    struct TextureNotFound {
        std::string name;
    };
    struct Load {
        kelvane_resource::LoadError error;
    };
    struct Base64 {
        std::string message;  // the decoder's own
    };
    struct Texture {
        kelvane_texture::TextureError error;
    };
    std::variant<ShaderLoadFailed, InvalidIndex, UnsupportedUri, TextureNotFound, Load, Base64, Texture>
        value;
    // What in the file the error is about (image 2 "Albedo", texture 1),
    // which the import carries into its own error; empty for a material.
    std::string where{};

    // "Texture not found: \"tex.png\"", "Unsupported material URI \"ftp:x\"", ...
    std::string to_string() const;
    std::string debug() const;
};

// An error of the JSON reader (of extras), with the place it stopped when it
// knows it.
struct JsonError {
    std::string message;
    std::optional<std::size_t> line;
    std::optional<std::size_t> column;

    // The message, then " at line {} column {}" when the place is known.
    std::string to_string() const;
    std::string debug() const;
};

// Reads `text` as one JSON value and says why it is none.
std::optional<JsonError> check_json(std::string_view text);

struct GltfLoadError {
    struct InvalidIndex {};
    struct InvalidPath {};
    struct UnsupportedUri {
        std::string uri;
    };
    struct MissingEmbeddedBin {};
    struct Gltf {
        common::Error error;  // the glTF reader's
    };
    struct Texture {
        kelvane_texture::TextureError error;
    };
    struct File {
        kelvane_core::io::FileError error;
    };
    struct Base64 {
        std::string message;
    };
    struct Load {
        kelvane_resource::LoadError error;
    };
    struct Material {
        GltfMaterialError error;
    };
    struct Surface {
        SurfaceDataError error;
    };
    struct Json {
        JsonError error;
    };
    std::variant<InvalidIndex, InvalidPath, UnsupportedUri, MissingEmbeddedBin, Gltf, Texture, File, Base64,
                 Load, Material, Surface, Json>
        value;
    // What in the file the error is about, as the import names it (mesh
    // "Cube" primitive 0, buffer 1 "a.bin"); empty for the file as a
    // whole. The kinds' own texts name nothing, and a refusal that does not
    // say where it lies leaves an author nothing to mend.
    std::string where{};

    // "Invalid index", "Unsupported URL \"res:a.bin\"", or the carried error's text.
    std::string to_string() const;
    // The text with what it is about in front: mesh "Cube" primitive 0:
    // Missing position.
    std::string located() const;
    // InvalidIndex, UnsupportedURI("res:a.bin"), Surface(CountMismatch), ...
    std::string debug() const;
};

}  // namespace kelvane_impl::resource::gltf
