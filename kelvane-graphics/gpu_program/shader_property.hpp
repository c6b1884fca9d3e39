#pragma once
// What a shader declares it needs from outside: its resources. A resource is
// a texture sampler or a property group (a uniform block of named, typed
// values with defaults). The OpenGL layer declares each resource in the
// generated GLSL and binds it to its binding point; materials supply actual
// textures and values by name.
//
// Plain values: a copy copies every list and value; only the interned names
// are shared. Texture units and uniform-block binding points are numbered
// independently, so a texture and a group of one shader may both use binding 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/sstorage/immutable_string.hpp"

namespace kelvane_graphics::gpu_program {

using kelvane_core::sstorage::ImmutableString;

// The cases of ShaderPropertyKind, in the order of their saved ids. An
// array's `max_len` is the element count the shader declares; its `value`
// may hold fewer (the rest packs as zeros) or more (the rest is ignored).
namespace property_kind {

struct Float {
    float value = 0.0f;
    friend bool operator==(const Float&, const Float&) = default;
};
struct FloatArray {
    std::vector<float> value;
    std::size_t max_len = 0;
    friend bool operator==(const FloatArray&, const FloatArray&) = default;
};
struct Int {
    std::int32_t value = 0;
    friend bool operator==(const Int&, const Int&) = default;
};
struct IntArray {
    std::vector<std::int32_t> value;
    std::size_t max_len = 0;
    friend bool operator==(const IntArray&, const IntArray&) = default;
};
struct UInt {
    std::uint32_t value = 0;
    friend bool operator==(const UInt&, const UInt&) = default;
};
struct UIntArray {
    std::vector<std::uint32_t> value;
    std::size_t max_len = 0;
    friend bool operator==(const UIntArray&, const UIntArray&) = default;
};
struct Bool {
    bool value = false;
    friend bool operator==(const Bool&, const Bool&) = default;
};
struct Vector2 {
    glm::vec2 value{0.0f};
    friend bool operator==(const Vector2&, const Vector2&) = default;
};
struct Vector2Array {
    std::vector<glm::vec2> value;
    std::size_t max_len = 0;
    friend bool operator==(const Vector2Array&, const Vector2Array&) = default;
};
struct Vector3 {
    glm::vec3 value{0.0f};
    friend bool operator==(const Vector3&, const Vector3&) = default;
};
struct Vector3Array {
    std::vector<glm::vec3> value;
    std::size_t max_len = 0;
    friend bool operator==(const Vector3Array&, const Vector3Array&) = default;
};
struct Vector4 {
    glm::vec4 value{0.0f};
    friend bool operator==(const Vector4&, const Vector4&) = default;
};
struct Vector4Array {
    std::vector<glm::vec4> value;
    std::size_t max_len = 0;
    friend bool operator==(const Vector4Array&, const Vector4Array&) = default;
};
struct Matrix2 {
    glm::mat2 value{0.0f};
    friend bool operator==(const Matrix2&, const Matrix2&) = default;
};
struct Matrix2Array {
    std::vector<glm::mat2> value;
    std::size_t max_len = 0;
    friend bool operator==(const Matrix2Array&, const Matrix2Array&) = default;
};
struct Matrix3 {
    glm::mat3 value{0.0f};
    friend bool operator==(const Matrix3&, const Matrix3&) = default;
};
struct Matrix3Array {
    std::vector<glm::mat3> value;
    std::size_t max_len = 0;
    friend bool operator==(const Matrix3Array&, const Matrix3Array&) = default;
};
struct Matrix4 {
    glm::mat4 value{0.0f};
    friend bool operator==(const Matrix4&, const Matrix4&) = default;
};
struct Matrix4Array {
    std::vector<glm::mat4> value;
    std::size_t max_len = 0;
    friend bool operator==(const Matrix4Array&, const Matrix4Array&) = default;
};
// Reaches the shader as a vec4, each byte divided by 255.
struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace property_kind

// The data type of one uniform and the value it holds when a material gives
// none; the variant's index is its saved id (0 Float .. 19 Color).
struct ShaderPropertyKind
    : std::variant<property_kind::Float, property_kind::FloatArray, property_kind::Int,
                   property_kind::IntArray, property_kind::UInt, property_kind::UIntArray,
                   property_kind::Bool, property_kind::Vector2, property_kind::Vector2Array,
                   property_kind::Vector3, property_kind::Vector3Array, property_kind::Vector4,
                   property_kind::Vector4Array, property_kind::Matrix2, property_kind::Matrix2Array,
                   property_kind::Matrix3, property_kind::Matrix3Array, property_kind::Matrix4,
                   property_kind::Matrix4Array, property_kind::Color> {
    using variant::variant;
};

// One uniform of a property group: its member name inside the GLSL block and
// the key under which a material overrides the value.
struct ShaderProperty {
    ImmutableString name;
    ShaderPropertyKind kind;

    friend bool operator==(const ShaderProperty&, const ShaderProperty&) = default;
};

// The GLSL sampler type of a texture resource, in saved-id order.
enum class SamplerKind : std::uint32_t {
    Sampler1D,
    Sampler2D,
    Sampler3D,
    SamplerCube,
    USampler1D,
    USampler2D,
    USampler3D,
    USamplerCube,
};

// What a sampler reads when the material binds no texture to it.
enum class SamplerFallback : std::uint32_t { White, Normal, Black, Volume };

namespace resource_kind {

struct Texture {
    SamplerKind kind = SamplerKind::Sampler2D;
    SamplerFallback fallback = SamplerFallback::White;
    friend bool operator==(const Texture&, const Texture&) = default;
};

// The list order is the member order of the GLSL block.
struct PropertyGroup {
    std::vector<ShaderProperty> properties;
    friend bool operator==(const PropertyGroup&, const PropertyGroup&) = default;
};

}  // namespace resource_kind

struct ShaderResourceKind : std::variant<resource_kind::Texture, resource_kind::PropertyGroup> {
    using variant::variant;
};

// One resource of a shader. `name` is the uniform's name in the GLSL source
// (for a group, its block's instance name); names beginning with "kelvane_"
// are filled by the engine. `binding` is the texture unit of a sampler or the
// uniform-buffer binding point of a group's block.
struct ShaderResourceDefinition {
    ImmutableString name;
    ShaderResourceKind kind;
    std::size_t binding = 0;

    friend bool operator==(const ShaderResourceDefinition&, const ShaderResourceDefinition&) = default;
};

}  // namespace kelvane_graphics::gpu_program
