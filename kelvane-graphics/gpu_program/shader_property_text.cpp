#include "kelvane-graphics/gpu_program/shader_property_text.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/ron/immutable_string.hpp"

namespace kelvane_graphics::gpu_program {

namespace ron = kelvane_core::ron;
using ron::FieldSpec;
using ron::Reader;
using ron::Result;
using ron::then;
using ron::Writer;

namespace {

using KindVariant = ShaderPropertyKind::variant;

constexpr std::string_view property_kind_names[] = {
    "Float",        "FloatArray",   "Int",          "IntArray",     "UInt",         "UIntArray",    "Bool",
    "Vector2",      "Vector2Array", "Vector3",      "Vector3Array", "Vector4",      "Vector4Array", "Matrix2",
    "Matrix2Array", "Matrix3",      "Matrix3Array", "Matrix4",      "Matrix4Array", "Color"};
static_assert(std::size(property_kind_names) == std::variant_size_v<KindVariant>);

constexpr std::string_view resource_kind_names[] = {"Texture", "PropertyGroup"};
constexpr std::string_view sampler_names[] = {"Sampler1D",  "Sampler2D",  "Sampler3D",  "SamplerCube",
                                              "USampler1D", "USampler2D", "USampler3D", "USamplerCube"};
constexpr std::string_view fallback_names[] = {"White", "Normal", "Black", "Volume"};

// What a vector or matrix with the wrong number of numbers is told it should
// have been.
constexpr std::string_view tuple_expected = "a matrix array";

// --- Values: one reader and writer per element type.

template <class T>
struct Value;

template <>
struct Value<float> {
    static Result<float> read(Reader& reader) { return reader.read_f32(); }
    static void write(Writer& writer, float value) { writer.f32(value); }
};

template <>
struct Value<std::int32_t> {
    static Result<std::int32_t> read(Reader& reader) { return ron::read_integer<std::int32_t>(reader); }
    static void write(Writer& writer, std::int32_t value) { writer.signed_number(value); }
};

template <>
struct Value<std::uint32_t> {
    static Result<std::uint32_t> read(Reader& reader) { return ron::read_integer<std::uint32_t>(reader); }
    static void write(Writer& writer, std::uint32_t value) { writer.unsigned_number(value); }
};

template <>
struct Value<bool> {
    static Result<bool> read(Reader& reader) { return reader.read_bool(); }
    static void write(Writer& writer, bool value) { writer.boolean(value); }
};

// A vector: one tuple of its components, x first.
template <glm::length_t N>
struct Value<glm::vec<N, float>> {
    static Result<glm::vec<N, float>> read(Reader& reader) {
        glm::vec<N, float> v(0.0f);
        auto r = reader.read_tuple(N, tuple_expected, [&](std::size_t i) {
            return then(reader.read_f32(), [&](float f) { v[static_cast<glm::length_t>(i)] = f; });
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return v;
    }
    static void write(Writer& writer, const glm::vec<N, float>& v) {
        writer.begin_tuple();
        for (glm::length_t i = 0; i < N; ++i) {
            if (i > 0) writer.tuple_separator();
            writer.f32(v[i]);
        }
        writer.end_tuple();
    }
};

// A matrix: one flat tuple of its elements, column by column.
template <glm::length_t N>
struct Value<glm::mat<N, N, float>> {
    static Result<glm::mat<N, N, float>> read(Reader& reader) {
        glm::mat<N, N, float> m(0.0f);
        auto r = reader.read_tuple(N * N, tuple_expected, [&](std::size_t i) {
            const auto k = static_cast<glm::length_t>(i);
            return then(reader.read_f32(), [&](float f) { m[k / N][k % N] = f; });
        });
        if (!r) return std::unexpected(std::move(r.error()));
        return m;
    }
    static void write(Writer& writer, const glm::mat<N, N, float>& m) {
        writer.begin_tuple();
        for (glm::length_t k = 0; k < N * N; ++k) {
            if (k > 0) writer.tuple_separator();
            writer.f32(m[k / N][k % N]);
        }
        writer.end_tuple();
    }
};

template <class Kind>
concept ArrayKind = requires(Kind kind) {
    kind.max_len;
};

// --- Property kinds. Field tables: a scalar, vector or matrix kind has
// "value" (absent: zero); an array kind "value" and "max_len", both
// required; a colour "r", "g", "b", "a" (absent: 255).

constexpr FieldSpec scalar_fields[] = {{"value", true}};
constexpr FieldSpec array_fields[] = {{"value", false}, {"max_len", false}};
constexpr FieldSpec color_fields[] = {{"r", true}, {"g", true}, {"b", true}, {"a", true}};

template <class Kind>
Result<ShaderPropertyKind> read_kind(Reader& reader, std::string_view name) {
    Kind kind{};
    Result<void> r;
    if constexpr (std::is_same_v<Kind, property_kind::Color>) {
        kind = property_kind::Color{255, 255, 255, 255};
        std::uint8_t* channels[] = {&kind.r, &kind.g, &kind.b, &kind.a};
        r = reader.read_variant_fields(name, color_fields, [&](std::size_t field) {
            return then(ron::read_integer<std::uint8_t>(reader),
                        [&](std::uint8_t v) { *channels[field] = v; });
        });
    } else if constexpr (ArrayKind<Kind>) {
        using Element = typename decltype(kind.value)::value_type;
        r = reader.read_variant_fields(name, array_fields, [&](std::size_t field) -> Result<void> {
            if (field == 1) return then(reader.read_unsigned(), [&](std::uint64_t n) { kind.max_len = n; });
            return reader.read_list([&]() {
                return then(Value<Element>::read(reader), [&](Element e) { kind.value.push_back(e); });
            });
        });
    } else {
        using Element = decltype(kind.value);
        r = reader.read_variant_fields(name, scalar_fields, [&](std::size_t) {
            return then(Value<Element>::read(reader), [&](Element e) { kind.value = e; });
        });
    }
    if (!r) return std::unexpected(std::move(r.error()));
    return ShaderPropertyKind(std::move(kind));
}

template <class Kind>
void write_kind(Writer& writer, const Kind& kind) {
    (void)writer.begin_struct();
    if constexpr (std::is_same_v<Kind, property_kind::Color>) {
        const std::uint8_t channels[] = {kind.r, kind.g, kind.b, kind.a};
        for (std::size_t i = 0; i < 4; ++i) {
            writer.field(color_fields[i].name);
            writer.unsigned_number(channels[i]);
            writer.end_value();
        }
    } else if constexpr (ArrayKind<Kind>) {
        using Element = typename decltype(kind.value)::value_type;
        writer.field("value");
        (void)writer.begin_list(kind.value.empty());
        if (!kind.value.empty()) {
            for (const Element& e : kind.value) {
                writer.begin_item();
                Value<Element>::write(writer, e);
                writer.end_value();
            }
            writer.end_list();
        }
        writer.end_value();
        writer.field("max_len");
        writer.unsigned_number(kind.max_len);
        writer.end_value();
    } else {
        writer.field("value");
        Value<decltype(kind.value)>::write(writer, kind.value);
        writer.end_value();
    }
    writer.end_struct();
}

using KindReader = Result<ShaderPropertyKind> (*)(Reader&);

template <std::size_t I>
Result<ShaderPropertyKind> read_kind_at(Reader& reader) {
    return read_kind<std::variant_alternative_t<I, KindVariant>>(reader, property_kind_names[I]);
}

template <std::size_t... I>
constexpr std::array<KindReader, sizeof...(I)> make_kind_readers(std::index_sequence<I...>) {
    return {&read_kind_at<I>...};
}

constexpr auto kind_readers = make_kind_readers(std::make_index_sequence<std::variant_size_v<KindVariant>>());

// --- ShaderProperty, the resource kinds, ShaderResourceDefinition

constexpr FieldSpec property_fields[] = {{"name", false}, {"kind", false}};

Result<ShaderProperty> read_property(Reader& reader) {
    ShaderProperty property;
    auto r = reader.read_struct("ShaderProperty", property_fields, [&](std::size_t field) -> Result<void> {
        if (field == 0)
            return then(ron::read_immutable_string(reader), [&](ImmutableString s) { property.name = s; });
        return then(read_shader_property_kind(reader),
                    [&](ShaderPropertyKind k) { property.kind = std::move(k); });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return property;
}

constexpr FieldSpec texture_fields[] = {{"kind", false}, {"fallback", false}};

Result<ShaderResourceKind> read_resource_kind(Reader& reader) {
    auto variant = reader.read_variant("ShaderResourceKind", resource_kind_names);
    if (!variant) return std::unexpected(std::move(variant.error()));
    if (*variant == 0) {
        resource_kind::Texture texture;
        auto r =
            reader.read_variant_fields("Texture", texture_fields, [&](std::size_t field) -> Result<void> {
                if (field == 0) {
                    return then(reader.read_variant("SamplerKind", sampler_names),
                                [&](std::size_t v) { texture.kind = static_cast<SamplerKind>(v); });
                }
                return then(reader.read_variant("SamplerFallback", fallback_names),
                            [&](std::size_t v) { texture.fallback = static_cast<SamplerFallback>(v); });
            });
        if (!r) return std::unexpected(std::move(r.error()));
        return ShaderResourceKind(texture);
    }
    resource_kind::PropertyGroup group;
    auto r = reader.read_newtype([&]() {
        return reader.read_list([&]() {
            return then(read_property(reader),
                        [&](ShaderProperty p) { group.properties.push_back(std::move(p)); });
        });
    });
    if (!r) return std::unexpected(std::move(r.error()));
    return ShaderResourceKind(std::move(group));
}

// A variant's name; a value outside the enumeration is a broken invariant.
std::string_view variant_name(std::span<const std::string_view> names, std::string_view type,
                              std::size_t index) {
    if (index >= names.size()) common::panic(fmt::format("A `{}` value holds no variant: {}.", type, index));
    return names[index];
}

constexpr FieldSpec resource_fields[] = {{"name", false}, {"kind", false}, {"binding", false}};

}  // namespace

const std::span<const std::string_view> shader_property_kind_names = property_kind_names;
const std::span<const std::string_view> shader_resource_kind_names = resource_kind_names;
const std::span<const std::string_view> sampler_kind_names = sampler_names;
const std::span<const std::string_view> sampler_fallback_names = fallback_names;

Result<ShaderPropertyKind> read_shader_property_kind(Reader& reader) {
    auto variant = reader.read_variant("ShaderPropertyKind", property_kind_names);
    if (!variant) return std::unexpected(std::move(variant.error()));
    return kind_readers[*variant](reader);
}

void write_shader_property_kind(Writer& writer, const ShaderPropertyKind& kind) {
    writer.identifier(property_kind_names[kind.index()]);
    std::visit([&](const auto& k) { write_kind(writer, k); }, static_cast<const KindVariant&>(kind));
}

Result<ShaderResourceDefinition> read_shader_resource(Reader& reader) {
    ShaderResourceDefinition resource;
    auto r = reader.read_struct(
        "ShaderResourceDefinition", resource_fields, [&](std::size_t field) -> Result<void> {
            switch (field) {
                case 0:
                    return then(ron::read_immutable_string(reader),
                                [&](ImmutableString s) { resource.name = s; });
                case 1:
                    return then(read_resource_kind(reader),
                                [&](ShaderResourceKind k) { resource.kind = std::move(k); });
                default:
                    return then(reader.read_unsigned(), [&](std::uint64_t b) { resource.binding = b; });
            }
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return resource;
}

Result<void> write_shader_resource(Writer& writer, const ShaderResourceDefinition& resource) {
    (void)writer.begin_struct();
    writer.field("name");
    if (auto r = ron::write_immutable_string(writer, resource.name); !r) return r;
    writer.end_value();
    writer.field("kind");
    if (const auto* texture = std::get_if<resource_kind::Texture>(&resource.kind)) {
        writer.identifier("Texture");
        (void)writer.begin_struct();
        writer.field("kind");
        writer.identifier(
            variant_name(sampler_names, "SamplerKind", static_cast<std::size_t>(texture->kind)));
        writer.end_value();
        writer.field("fallback");
        writer.identifier(
            variant_name(fallback_names, "SamplerFallback", static_cast<std::size_t>(texture->fallback)));
        writer.end_value();
        writer.end_struct();
    } else {
        const auto& properties = std::get<resource_kind::PropertyGroup>(resource.kind).properties;
        writer.begin_newtype("PropertyGroup");
        (void)writer.begin_list(properties.empty());
        if (!properties.empty()) {
            for (const ShaderProperty& property : properties) {
                writer.begin_item();
                (void)writer.begin_struct();
                writer.field("name");
                if (auto r = ron::write_immutable_string(writer, property.name); !r) return r;
                writer.end_value();
                writer.field("kind");
                write_shader_property_kind(writer, property.kind);
                writer.end_value();
                writer.end_struct();
                writer.end_value();
            }
            writer.end_list();
        }
        writer.end_newtype();
    }
    writer.end_value();
    writer.field("binding");
    writer.unsigned_number(resource.binding);
    writer.end_value();
    writer.end_struct();
    return {};
}

}  // namespace kelvane_graphics::gpu_program
