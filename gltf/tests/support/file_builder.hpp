#pragma once
// Builds small glTF files in code for the reader's tests and the engine's
// import tests: typed data becomes a buffer view and an accessor of the
// binary chunk, and the rest of the document is written as JSON directly.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "gltf/document.hpp"

namespace gltf::testing {

class FileBuilder {
public:
    FileBuilder();

    // The document so far; tests add or break what they need.
    nlohmann::json& json() { return doc_; }
    const std::vector<std::uint8_t>& bin() const { return bin_; }

    // Appends bytes to the binary chunk, four-byte aligned, as a buffer view.
    std::uint32_t add_view(std::span<const std::uint8_t> bytes, std::optional<std::uint32_t> stride = {});
    std::uint32_t add_accessor(std::optional<std::uint32_t> view, ComponentType component,
                               std::string_view type, std::uint64_t count, bool normalized = false);

    // Values of one component type as a tightly packed view and its accessor.
    template <class T>
    std::uint32_t add_data(const std::vector<T>& values, ComponentType component, std::string_view type,
                           bool normalized = false) {
        std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
        if (!values.empty()) std::memcpy(bytes.data(), values.data(), bytes.size());
        const std::uint64_t per_element = component_count_of(type);
        return add_accessor(add_view(bytes), component, type, values.size() / per_element, normalized);
    }
    std::uint32_t add_floats(const std::vector<float>& values, std::string_view type) {
        return add_data(values, ComponentType::Float, type);
    }

    // A mesh of one primitive with these attributes (name to accessor).
    std::uint32_t add_mesh(const nlohmann::json& primitive);

    std::string json_text() const;
    // The GLB file: header, JSON chunk, binary chunk (when it has bytes).
    std::vector<std::uint8_t> glb() const;

private:
    static std::uint64_t component_count_of(std::string_view type);

    nlohmann::json doc_;
    std::vector<std::uint8_t> bin_;
};

// A model with a bit of everything a model needs: a skinned primitive with
// two morph targets (named in its extras), an image in the file and one
// beside it, a sampler, a texture, a skin and an animation.
FileBuilder rich_model();

// A GLB container around any JSON text and binary chunk.
std::vector<std::uint8_t> pack_glb(std::string_view json, std::span<const std::uint8_t> bin);

}  // namespace gltf::testing
