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
//
// Saved form (visitor): an enumeration is a region holding "Id" (U32, the
// variant's number) and the variant's fields; reading an "Id" first makes the
// value that variant with a zero or empty payload, and a number with no
// variant fails with User "Unknown ID for type `SamplerKind`: `8`". Property
// kinds store "Value" (arrays in the list form) and "MaxLen" (U64), colours
// "R", "G", "B", "A". Debug text (through reflection) is the derived form:
// `Float { value: 1.0 }`, `Texture { kind: Sampler2D, fallback: White }`,
// vectors as "[1.0, 2.0]", matrices column by column.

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

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_graphics::gpu_program {

using kelvane_core::sstorage::ImmutableString;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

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

    VisitResult visit(std::string_view region_name, Visitor& visitor);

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

    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const ShaderResourceDefinition&, const ShaderResourceDefinition&) = default;
};

// The bare variant name ("Sampler2D", "White").
std::string debug_text(SamplerKind kind);
std::string debug_text(SamplerFallback fallback);

// ---------------------------------------------------------------------------
// Reflection

KELVANE_REFLECT_ENUM(
    ShaderPropertyKind, "kelvane_graphics::gpu_program::ShaderPropertyKind", "kelvane-graphics",
    type_doc(" The data type and the default value of a uniform within a shader. A material supplies the "
             "actual value of the uniform as a `MaterialProperty`."),
    KELVANE_CASE(Float, property_kind::Float, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(FloatArray, property_kind::FloatArray, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Int, property_kind::Int, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(IntArray, property_kind::IntArray, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(UInt, property_kind::UInt, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(UIntArray, property_kind::UIntArray, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Bool, property_kind::Bool, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Vector2, property_kind::Vector2, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Vector2Array, property_kind::Vector2Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Vector3, property_kind::Vector3, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Vector3Array, property_kind::Vector3Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Vector4, property_kind::Vector4, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Vector4Array, property_kind::Vector4Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Matrix2, property_kind::Matrix2, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Matrix2Array, property_kind::Matrix2Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Matrix3, property_kind::Matrix3, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Matrix3Array, property_kind::Matrix3Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Matrix4, property_kind::Matrix4, KELVANE_FIELD(value, doc(" Default value"))),
    KELVANE_CASE(Matrix4Array, property_kind::Matrix4Array, KELVANE_FIELD(value, doc(" Default value")),
                 KELVANE_FIELD(max_len,
                               doc(" `max_len` defines the maximum number of elements in the shader."))),
    KELVANE_CASE(Color, property_kind::Color, KELVANE_FIELD(r, doc(" Default Red.")),
                 KELVANE_FIELD(g, doc(" Default Green.")), KELVANE_FIELD(b, doc(" Default Blue.")),
                 KELVANE_FIELD(a, doc(" Default Alpha."))))

KELVANE_REFLECT(ShaderProperty, "kelvane_graphics::gpu_program::ShaderProperty", "kelvane-graphics",
                type_doc(" A uniform value that is supplied to a shader by a material."),
                KELVANE_FIELD(name, doc(" The name of the value in the shader and when editing the value in "
                                        "the material.")),
                KELVANE_FIELD(kind, doc(" The property's data type and default value.")))

KELVANE_REFLECT_OPAQUE(SamplerKind, "kelvane_graphics::gpu_program::SamplerKind", "kelvane-graphics",
                       type_doc(" A sampler represents how the data of a texture is accessed, and different "
                                "kinds of samplers are intended for different kinds of textures."))

#define KELVANE_GRAPHICS_SAMPLER_FALLBACK_DOC                                                               \
    " Defines a fallback value for texture sampler, the value that is fetched from a texture binding "      \
    "point when there is no actual texture. A material may have only some of the textures of the "          \
    "standard shader (diffuse, normal, height, emission, mask, metallic, roughness) and must still render " \
    "correctly: the normal sampler then reads a normal vector, height and emission read zero, and so on. "  \
    "A missing texture stays recognisable by the very specific value of its fallback."

KELVANE_REFLECT_OPAQUE(SamplerFallback, "kelvane_graphics::gpu_program::SamplerFallback", "kelvane-graphics",
                       type_doc(KELVANE_GRAPHICS_SAMPLER_FALLBACK_DOC))

KELVANE_REFLECT_ENUM(ShaderResourceKind, "kelvane_graphics::gpu_program::ShaderResourceKind",
                     "kelvane-graphics", type_doc(" Shader property with default value."),
                     KELVANE_CASE(Texture, resource_kind::Texture,
                                  KELVANE_FIELD(kind, doc(" Kind of the texture.")),
                                  KELVANE_FIELD(fallback, doc(KELVANE_GRAPHICS_SAMPLER_FALLBACK_DOC))),
                     KELVANE_CASE(PropertyGroup, resource_kind::PropertyGroup,
                                  KELVANE_FIELD_AS(properties, "0")))

#undef KELVANE_GRAPHICS_SAMPLER_FALLBACK_DOC

KELVANE_REFLECT(
    ShaderResourceDefinition, "kelvane_graphics::gpu_program::ShaderResourceDefinition", "kelvane-graphics",
    type_doc(" Shader resource definition."),
    KELVANE_FIELD(name,
                  doc(" The name of the resource in the shader source code, exactly as written there: it "
                      "is handed to `glGetUniformLocation` as it is. A name that begins with "
                      "`kelvane_` is treated specially: the engine generates the value of such a "
                      "uniform from its name (for example `kelvane_sceneDepth`, the depth of the "
                      "scene).")),
    KELVANE_FIELD(kind, doc(" A kind of resource.")),
    KELVANE_FIELD(binding, doc(" Each active uniform block of a program has a uniform buffer binding point, "
                               "assigned with `glUniformBlockBinding`. For a texture, `glUniform1i` assigns "
                               "this binding point (the texture unit) to the texture uniform.")))

}  // namespace kelvane_graphics::gpu_program

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_graphics::gpu_program::ShaderPropertyKind> {
    static VisitResult visit(kelvane_graphics::gpu_program::ShaderPropertyKind& value, std::string_view name,
                             Visitor& visitor);
};
template <>
struct Visit<kelvane_graphics::gpu_program::ShaderResourceKind> {
    static VisitResult visit(kelvane_graphics::gpu_program::ShaderResourceKind& value, std::string_view name,
                             Visitor& visitor);
};
template <>
struct Visit<kelvane_graphics::gpu_program::SamplerKind> {
    static VisitResult visit(kelvane_graphics::gpu_program::SamplerKind& value, std::string_view name,
                             Visitor& visitor);
};
template <>
struct Visit<kelvane_graphics::gpu_program::SamplerFallback> {
    static VisitResult visit(kelvane_graphics::gpu_program::SamplerFallback& value, std::string_view name,
                             Visitor& visitor);
};

}  // namespace kelvane_core::visitor
