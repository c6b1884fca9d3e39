#include "kelvane-impl/resource/gltf/error.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "common/text.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::string_view geometry_name(GeometryType type) {
    switch (type) {
        case GeometryType::Triangles:
            return "Triangles";
        case GeometryType::TriangleStrip:
            return "TriangleStrip";
        case GeometryType::TriangleFan:
            return "TriangleFan";
    }
    return "Triangles";
}

std::string_view kind_name(SurfaceDataError::Kind kind) {
    using Kind = SurfaceDataError::Kind;
    switch (kind) {
        case Kind::CountMismatch:
            return "CountMismatch";
        case Kind::MissingPosition:
            return "MissingPosition";
        case Kind::MissingBoneWeight:
            return "MissingBoneWeight";
        case Kind::MissingBoneIndex:
            return "MissingBoneIndex";
        case Kind::InvalidBoneIndex:
            return "InvalidBoneIndex";
        case Kind::InvalidMode:
            return "InvalidMode";
        case Kind::InvalidIndex:
            return "InvalidIndex";
        case Kind::Int:
            return "Int";
        case Kind::InvalidVertexCount:
            return "InvalidVertexCount";
        case Kind::Validation:
            return "Validation";
        case Kind::Fetch:
            return "Fetch";
    }
    return "Unknown";
}

constexpr std::string_view int_conversion = "out of range integral type conversion attempted";

}  // namespace

std::string_view to_string(GeometryType type) {
    switch (type) {
        case GeometryType::Triangles:
            return "triangles";
        case GeometryType::TriangleStrip:
            return "triangle strip";
        case GeometryType::TriangleFan:
            return "triangle fan";
    }
    return "triangles";
}

SurfaceDataError SurfaceDataError::invalid_vertex_count(std::uint32_t count, GeometryType type) {
    SurfaceDataError error(Kind::InvalidVertexCount);
    error.count_ = count;
    error.geometry_ = type;
    return error;
}

SurfaceDataError SurfaceDataError::validation(scene::mesh::buffer::ValidationError inner) {
    SurfaceDataError error(Kind::Validation);
    error.validation_ = std::move(inner);
    return error;
}

SurfaceDataError SurfaceDataError::fetch(scene::mesh::buffer::VertexFetchError inner) {
    SurfaceDataError error(Kind::Fetch);
    error.fetch_ = std::move(inner);
    return error;
}

std::string SurfaceDataError::to_string() const {
    switch (kind_) {
        case Kind::CountMismatch:
            return "Count mismatch";
        case Kind::MissingPosition:
            return "Missing position";
        case Kind::MissingBoneWeight:
            return "Missing bone weight";
        case Kind::MissingBoneIndex:
            return "Missing bone index";
        case Kind::InvalidBoneIndex:
            return "Invalid bone index";
        case Kind::InvalidMode:
            return "Invalid mode";
        case Kind::InvalidIndex:
            return "Invalid index";
        case Kind::Int:
            return std::string(int_conversion);
        case Kind::InvalidVertexCount:
            return fmt::format("Cannot have {} vertices {}.", count_, gltf::to_string(geometry_));
        case Kind::Validation:
            return validation_->to_string();
        case Kind::Fetch:
            return fetch_->to_string();
    }
    return "Unknown";
}

std::string SurfaceDataError::debug() const {
    switch (kind_) {
        case Kind::Int:
            return "Int(TryFromIntError(()))";
        case Kind::InvalidVertexCount:
            return fmt::format("InvalidVertexCount({}, {})", count_, geometry_name(geometry_));
        case Kind::Validation:
            return fmt::format("Validation({})", validation_->debug());
        case Kind::Fetch:
            return fmt::format("Fetch({})", fetch_->debug());
        default:
            return std::string(kind_name(kind_));
    }
}

std::string GltfMaterialError::to_string() const {
    return std::visit(
        Overloaded{
            [](const ShaderLoadFailed&) { return std::string("Shader load failed"); },
            [](const InvalidIndex&) { return std::string("Invalid material index"); },
            [](const UnsupportedUri& e) { return "Unsupported material URI " + common::debug_quoted(e.uri); },
            [](const TextureNotFound& e) { return "Texture not found: " + common::debug_quoted(e.name); },
            [](const Load& e) { return e.error.display(); },
            [](const Base64& e) { return e.message; },
            [](const Texture& e) { return e.error.display(); },
        },
        value);
}

std::string GltfMaterialError::debug() const {
    return std::visit(
        Overloaded{
            [](const ShaderLoadFailed&) { return std::string("ShaderLoadFailed"); },
            [](const InvalidIndex&) { return std::string("InvalidIndex"); },
            [](const UnsupportedUri& e) { return "UnsupportedURI(" + common::debug_quoted(e.uri) + ")"; },
            [](const TextureNotFound& e) { return "TextureNotFound(" + common::debug_quoted(e.name) + ")"; },
            [](const Load& e) { return "Load(" + e.error.debug() + ")"; },
            [](const Base64& e) { return "Base64(" + common::debug_quoted(e.message) + ")"; },
            [](const Texture& e) { return "Texture(" + e.error.debug() + ")"; },
        },
        value);
}

std::string JsonError::to_string() const {
    if (line && column) return fmt::format("{} at line {} column {}", message, *line, *column);
    return message;
}

std::string JsonError::debug() const {
    return fmt::format("Error({}, line: {}, column: {})", common::debug_quoted(message), line.value_or(0),
                       column.value_or(0));
}

std::optional<JsonError> check_json(std::string_view text) {
    try {
        [[maybe_unused]] const auto value = nlohmann::json::parse(text.begin(), text.end());
        return std::nullopt;
    } catch (const nlohmann::json::parse_error& fault) {
        // nlohmann reads "[json.exception.parse_error.101] parse error at line 1, column 2: <what>";
        // the place is counted here from the byte it stopped at.
        std::string what = fault.what();
        if (const auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        if (const auto last = what.find("; last read:"); last != std::string::npos) what.resize(last);
        const std::size_t stop = std::min<std::size_t>(fault.byte == 0 ? 0 : fault.byte - 1, text.size());
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < stop; ++i) {
            if (text[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return JsonError{std::move(what), line, stop - line_start + 1};
    } catch (const nlohmann::json::exception& fault) {
        return JsonError{fault.what(), std::nullopt, std::nullopt};
    }
}

std::string GltfLoadError::to_string() const {
    return std::visit(
        Overloaded{
            [](const InvalidIndex&) { return std::string("Invalid index"); },
            [](const InvalidPath&) { return std::string("Invalid path"); },
            [](const UnsupportedUri& e) { return "Unsupported URL " + common::debug_quoted(e.uri); },
            [](const MissingEmbeddedBin&) { return std::string("Missing embedded bin"); },
            [](const Gltf& e) { return e.error.message; },
            [](const Texture& e) { return e.error.display(); },
            [](const File& e) { return e.error.to_string(); },
            [](const Base64& e) { return e.message; },
            [](const Load& e) { return e.error.display(); },
            [](const Material& e) { return e.error.to_string(); },
            [](const Surface& e) { return e.error.to_string(); },
            [](const Json& e) { return e.error.to_string(); },
        },
        value);
}

std::string GltfLoadError::located() const {
    return where.empty() ? to_string() : fmt::format("{}: {}", where, to_string());
}

std::string GltfLoadError::debug() const {
    return std::visit(
        Overloaded{
            [](const InvalidIndex&) { return std::string("InvalidIndex"); },
            [](const InvalidPath&) { return std::string("InvalidPath"); },
            [](const UnsupportedUri& e) { return "UnsupportedURI(" + common::debug_quoted(e.uri) + ")"; },
            [](const MissingEmbeddedBin&) { return std::string("MissingEmbeddedBin"); },
            [](const Gltf& e) { return "Gltf(" + common::debug_quoted(e.error.message) + ")"; },
            [](const Texture& e) { return "Texture(" + e.error.debug() + ")"; },
            [](const File& e) { return "File(" + e.error.debug() + ")"; },
            [](const Base64& e) { return "Base64(" + common::debug_quoted(e.message) + ")"; },
            [](const Load& e) { return "Load(" + e.error.debug() + ")"; },
            [](const Material& e) { return "Material(" + e.error.debug() + ")"; },
            [](const Surface& e) { return "Surface(" + e.error.debug() + ")"; },
            [](const Json& e) { return "JSON(" + e.error.debug() + ")"; },
        },
        value);
}

}  // namespace kelvane_impl::resource::gltf
