#pragma once
// Materials: a shader resource plus textures and property values bound to
// the shader's resources by name. Many materials share one shader; a
// material is itself a resource, shared by surfaces, particle systems,
// terrain layers and the game's scene code.
//
// What callers may rely on:
// - Every map is keyed by interned names. Storing a name interns it; a
//   lookup by text (`binding_ref`, `property_ref`) hashes the text and never
//   interns it; a lookup by an interned name compares the stored pointer.
// - Nothing is checked against the shader: a binding or property the shader
//   does not declare stays and is not drawn.
// - Copies are independent in their bindings and values and share the shader
//   and texture resources.
// - "properties" is the group `set_property` writes, the name the standard
//   shaders give their block. A material whose "properties" is a texture
//   (a file may say so) makes `set_property` log an error and change
//   nothing; `try_get_or_insert_property_group` on such a name stops the
//   program, as binding a texture there breaks what its callers rely on.
// - Saved form (visitor): "Shader" (a resource reference of the shader type),
//   then "ResourceBindings" ("Count", items with "Key" and "Value"); a binding
//   is "Id" (0 texture, 1 group) and region "0"; a texture is the optional
//   "Value" ("IsSome", "Data"), a group "Properties" of items whose values are
//   "Id" (0 Float .. 19 Color) and "0". Reading needs the resource manager on
//   the visitor's blackboard; a repeated key keeps the later entry.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-material/shader/shader.hpp"
#include "kelvane-resource/untyped.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_material {

using kelvane_core::color::Color;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_resource::Uuid;
using shader::ShaderResource;
using TextureResource = kelvane_resource::Resource<kelvane_texture::Texture>;

template <class V>
using NameMap = kelvane_core::hash::HashMap<ImmutableString, V>;

// ---------------------------------------------------------------------------
// Property values

// The cases of MaterialProperty, in the order of their saved ids. `Bool` is
// the last but one here (18), unlike in ShaderPropertyKind (6).
namespace material_property {

template <class T>
struct Case {
    T value{};
    friend bool operator==(const Case&, const Case&) = default;
};

struct Float : Case<float> {};
struct FloatArray : Case<std::vector<float>> {};
struct Int : Case<std::int32_t> {};
struct IntArray : Case<std::vector<std::int32_t>> {};
struct UInt : Case<std::uint32_t> {};
struct UIntArray : Case<std::vector<std::uint32_t>> {};
struct Vector2 : Case<glm::vec2> {};
struct Vector2Array : Case<std::vector<glm::vec2>> {};
struct Vector3 : Case<glm::vec3> {};
struct Vector3Array : Case<std::vector<glm::vec3>> {};
struct Vector4 : Case<glm::vec4> {};
struct Vector4Array : Case<std::vector<glm::vec4>> {};
struct Matrix2 : Case<glm::mat2> {};
struct Matrix2Array : Case<std::vector<glm::mat2>> {};
struct Matrix3 : Case<glm::mat3> {};
struct Matrix3Array : Case<std::vector<glm::mat3>> {};
struct Matrix4 : Case<glm::mat4> {};
struct Matrix4Array : Case<std::vector<glm::mat4>> {};
struct Bool : Case<bool> {};
struct Color : Case<kelvane_core::color::Color> {};

}  // namespace material_property

struct MaterialPropertyRef;

// The value of one property; the variant's index is its saved id. Each
// payload type converts into its case: f32 into Float, a list of vec4 into
// Vector4Array, a Color into Color, and so on.
struct MaterialProperty
    : std::variant<material_property::Float, material_property::FloatArray, material_property::Int,
                   material_property::IntArray, material_property::UInt, material_property::UIntArray,
                   material_property::Vector2, material_property::Vector2Array, material_property::Vector3,
                   material_property::Vector3Array, material_property::Vector4,
                   material_property::Vector4Array, material_property::Matrix2,
                   material_property::Matrix2Array, material_property::Matrix3,
                   material_property::Matrix3Array, material_property::Matrix4,
                   material_property::Matrix4Array, material_property::Bool, material_property::Color> {
    using variant::variant;
    MaterialProperty() = default;
    MaterialProperty(float v) : variant(material_property::Float{{v}}) {}
    MaterialProperty(std::vector<float> v) : variant(material_property::FloatArray{{std::move(v)}}) {}
    MaterialProperty(std::int32_t v) : variant(material_property::Int{{v}}) {}
    MaterialProperty(std::vector<std::int32_t> v) : variant(material_property::IntArray{{std::move(v)}}) {}
    MaterialProperty(std::uint32_t v) : variant(material_property::UInt{{v}}) {}
    MaterialProperty(std::vector<std::uint32_t> v) : variant(material_property::UIntArray{{std::move(v)}}) {}
    MaterialProperty(glm::vec2 v) : variant(material_property::Vector2{{v}}) {}
    MaterialProperty(std::vector<glm::vec2> v) : variant(material_property::Vector2Array{{std::move(v)}}) {}
    MaterialProperty(glm::vec3 v) : variant(material_property::Vector3{{v}}) {}
    MaterialProperty(std::vector<glm::vec3> v) : variant(material_property::Vector3Array{{std::move(v)}}) {}
    MaterialProperty(glm::vec4 v) : variant(material_property::Vector4{{v}}) {}
    MaterialProperty(std::vector<glm::vec4> v) : variant(material_property::Vector4Array{{std::move(v)}}) {}
    MaterialProperty(glm::mat2 v) : variant(material_property::Matrix2{{v}}) {}
    MaterialProperty(std::vector<glm::mat2> v) : variant(material_property::Matrix2Array{{std::move(v)}}) {}
    MaterialProperty(glm::mat3 v) : variant(material_property::Matrix3{{v}}) {}
    MaterialProperty(std::vector<glm::mat3> v) : variant(material_property::Matrix3Array{{std::move(v)}}) {}
    MaterialProperty(glm::mat4 v) : variant(material_property::Matrix4{{v}}) {}
    MaterialProperty(std::vector<glm::mat4> v) : variant(material_property::Matrix4Array{{std::move(v)}}) {}
    MaterialProperty(bool v) : variant(material_property::Bool{{v}}) {}
    MaterialProperty(kelvane_core::color::Color v) : variant(material_property::Color{{v}}) {}

    // A view pointing into this value.
    MaterialPropertyRef as_ref() const;

    // Region "name": "Id", then the payload under "0". Reading an id makes
    // the value that case with a zero payload (white for a colour) first.
    VisitResult visit(std::string_view name, Visitor& visitor);
};

// A borrowed, read-only view of one property value, in the order of
// MaterialProperty: scalars, vectors, matrices, bools and colours by pointer,
// arrays as spans. The renderer builds these over the material's values and
// over its own, and packs both alike. It lives no longer than its value.
struct MaterialPropertyRef {
    std::variant<const float*, std::span<const float>, const std::int32_t*, std::span<const std::int32_t>,
                 const std::uint32_t*, std::span<const std::uint32_t>, const glm::vec2*,
                 std::span<const glm::vec2>, const glm::vec3*, std::span<const glm::vec3>, const glm::vec4*,
                 std::span<const glm::vec4>, const glm::mat2*, std::span<const glm::mat2>, const glm::mat3*,
                 std::span<const glm::mat3>, const glm::mat4*, std::span<const glm::mat4>, const bool*,
                 const kelvane_core::color::Color*>
        value;

    // "Float(0.5)", "Vector4Array([[1.0, 2.0, 3.0, 4.0]])", "Color(Color { r: 1, ... })"
    std::string debug() const;
};

// ---------------------------------------------------------------------------
// Bindings

// A texture bound to a sampler; none makes the renderer sample the shader's
// fallback.
struct MaterialTextureBinding {
    std::optional<TextureResource> value;

    friend bool operator==(const MaterialTextureBinding&, const MaterialTextureBinding&) = default;
};

// The values a material overrides in one property group of its shader.
struct MaterialPropertyGroup {
    NameMap<MaterialProperty> properties;

    // Looks the name up without interning it.
    const MaterialProperty* property_ref(std::string_view name) const;
    const MaterialProperty* property_ref(const ImmutableString& name) const;
    // Stores the value under the name (interned), replacing any earlier one.
    void set_property(std::string_view name, MaterialProperty value);

    friend bool operator==(const MaterialPropertyGroup&, const MaterialPropertyGroup&) = default;
};

namespace material_binding {
struct Texture {
    MaterialTextureBinding value;
    friend bool operator==(const Texture&, const Texture&) = default;
};
struct PropertyGroup {
    MaterialPropertyGroup value;
    friend bool operator==(const PropertyGroup&, const PropertyGroup&) = default;
};
}  // namespace material_binding

// A texture or a property group, saved with the id 0 or 1. A binding made
// without a value is an empty property group (what a reader starts from).
struct MaterialResourceBinding : std::variant<material_binding::Texture, material_binding::PropertyGroup> {
    using variant::variant;
    MaterialResourceBinding() : variant(material_binding::PropertyGroup{}) {}
    MaterialResourceBinding(MaterialTextureBinding texture)
        : variant(material_binding::Texture{std::move(texture)}) {}
    MaterialResourceBinding(MaterialPropertyGroup group)
        : variant(material_binding::PropertyGroup{std::move(group)}) {}
    MaterialResourceBinding(TextureResource texture)
        : variant(material_binding::Texture{MaterialTextureBinding{std::move(texture)}}) {}
    MaterialResourceBinding(std::optional<TextureResource> texture)
        : variant(material_binding::Texture{MaterialTextureBinding{std::move(texture)}}) {}

    const MaterialTextureBinding* as_texture() const;
    const MaterialPropertyGroup* as_property_group() const;
    MaterialPropertyGroup* as_property_group();

    VisitResult visit(std::string_view name, Visitor& visitor);
};

// ---------------------------------------------------------------------------
// The material

class Material final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_material::Material";
    static Uuid data_type_uuid();

    // On the standard built-in shader, no bindings: what the resource
    // manager makes for an embedded material before reading it.
    Material();
    // On the shader, no bindings.
    static Material from_shader(ShaderResource shader);
    explicit Material(ShaderResource shader_) : shader(std::move(shader_)) {}

    // Stores the binding under the name (interned), replacing and releasing
    // whatever was bound there.
    void bind(std::string_view name, MaterialResourceBinding binding);
    void bind(const ImmutableString& name, MaterialResourceBinding binding);

    const MaterialResourceBinding* binding_ref(std::string_view name) const;
    const MaterialResourceBinding* binding_ref(const ImmutableString& name) const;

    // The property group bound under the name, made empty when nothing is.
    // A texture bound there stops the program.
    MaterialPropertyGroup& try_get_or_insert_property_group(std::string_view name);

    // Stores the value in the group "properties" (see above), replacing any
    // earlier value of that name whatever its kind. One overload per payload
    // type, so that no number changes kind on the way.
    void set_property(std::string_view name, float value) { store_property(name, value); }
    void set_property(std::string_view name, std::int32_t value) { store_property(name, value); }
    void set_property(std::string_view name, std::uint32_t value) { store_property(name, value); }
    void set_property(std::string_view name, bool value) { store_property(name, value); }
    void set_property(std::string_view name, glm::vec2 value) { store_property(name, value); }
    void set_property(std::string_view name, glm::vec3 value) { store_property(name, value); }
    void set_property(std::string_view name, glm::vec4 value) { store_property(name, value); }
    void set_property(std::string_view name, glm::mat2 value) { store_property(name, value); }
    void set_property(std::string_view name, glm::mat3 value) { store_property(name, value); }
    void set_property(std::string_view name, glm::mat4 value) { store_property(name, value); }
    void set_property(std::string_view name, kelvane_core::color::Color value) {
        store_property(name, value);
    }
    void set_property(std::string_view name, std::vector<float> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<std::int32_t> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<std::uint32_t> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::vec2> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::vec3> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::vec4> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::mat2> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::mat3> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, std::vector<glm::mat4> value) {
        store_property(name, std::move(value));
    }
    void set_property(std::string_view name, MaterialProperty value) {
        store_property(name, std::move(value));
    }

    // Region "name": "Shader", then "ResourceBindings" (see above).
    VisitResult visit(std::string_view name, Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // The material file: a text visitor document with the root region
    // "Material", written atomically.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    ShaderResource shader;
    NameMap<MaterialResourceBinding> resource_bindings;

private:
    void store_property(std::string_view name, MaterialProperty value);
};

using MaterialResource = kelvane_resource::Resource<Material>;

// "Material { shader: Resource<...>(...), resource_bindings: {...} }"
std::string debug_text(const Material& material);

// An independent copy of the resource, by the source's state: a loaded
// material becomes a new embedded one (new UUID) holding a plain copy; a
// failed one a new failed handle (new UUID, same path and error); one not
// loaded, or still loading, a new unloaded external handle with the source's
// UUID, which the manager resolves like any saved reference (a loading copy
// would wait for a load nothing runs). The source is never changed.
MaterialResource deep_copy(const MaterialResource& source);

// ---------------------------------------------------------------------------
// Reflection

#define KELVANE_MATERIAL_CASE(Name) KELVANE_CASE(Name, material_property::Name, KELVANE_FIELD_AS(value, "0"))

KELVANE_REFLECT_ENUM(MaterialProperty, "kelvane_material::MaterialProperty", "kelvane-material",
                     type_doc(" A set of possible material property types."), KELVANE_MATERIAL_CASE(Float),
                     KELVANE_MATERIAL_CASE(FloatArray), KELVANE_MATERIAL_CASE(Int),
                     KELVANE_MATERIAL_CASE(IntArray), KELVANE_MATERIAL_CASE(UInt),
                     KELVANE_MATERIAL_CASE(UIntArray), KELVANE_MATERIAL_CASE(Vector2),
                     KELVANE_MATERIAL_CASE(Vector2Array), KELVANE_MATERIAL_CASE(Vector3),
                     KELVANE_MATERIAL_CASE(Vector3Array), KELVANE_MATERIAL_CASE(Vector4),
                     KELVANE_MATERIAL_CASE(Vector4Array), KELVANE_MATERIAL_CASE(Matrix2),
                     KELVANE_MATERIAL_CASE(Matrix2Array), KELVANE_MATERIAL_CASE(Matrix3),
                     KELVANE_MATERIAL_CASE(Matrix3Array), KELVANE_MATERIAL_CASE(Matrix4),
                     KELVANE_MATERIAL_CASE(Matrix4Array), KELVANE_MATERIAL_CASE(Bool),
                     KELVANE_MATERIAL_CASE(Color))

#undef KELVANE_MATERIAL_CASE

KELVANE_REFLECT(MaterialTextureBinding, "kelvane_material::MaterialTextureBinding", "kelvane-material",
                type_doc(" A texture binding."),
                KELVANE_FIELD(value,
                              doc(" Actual value of the texture binding. Could be [`None`], in this case "
                                  "fallback value of the shader will be used.")))

KELVANE_REFLECT(
    MaterialPropertyGroup, "kelvane_material::MaterialPropertyGroup", "kelvane-material",
    type_doc(" Property group stores a bunch of named values of a fixed set of types, that will be "
             "used for rendering with some shader."),
    KELVANE_FIELD(properties))

KELVANE_REFLECT_ENUM(
    MaterialResourceBinding, "kelvane_material::MaterialResourceBinding", "kelvane-material",
    type_doc(" A value of a resource binding that will be used for rendering.\n\n # Limitations\n\n "
             "There is a limited set of possible types that can be passed to a shader, most of "
             "them are just simple data types."),
    KELVANE_CASE(Texture, material_binding::Texture, KELVANE_FIELD_AS(value, "0")),
    KELVANE_CASE(PropertyGroup, material_binding::PropertyGroup, KELVANE_FIELD_AS(value, "0")))

KELVANE_REFLECT(
    Material, "kelvane_material::Material", "kelvane-material",
    type_doc(" Material defines a set of resource bindings for a shader. It could be textures and "
             "property groups. Textures contains graphical information (such as diffuse, normal, "
             "height, emission, etc. maps), while property groups contains numerical values "
             "(matrices, vectors, numbers, etc.).\n\n Each resource binding can be changed in "
             "runtime giving you the ability to create animated materials. However, in practice "
             "most materials are static, this means that only the names of the bindings and their "
             "values are saved, and the shader is stored as a reference."),
    KELVANE_FIELD(shader), KELVANE_FIELD(resource_bindings))

}  // namespace kelvane_material
