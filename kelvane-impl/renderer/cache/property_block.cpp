#include "kelvane-impl/renderer/cache/property_block.hpp"

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/interface.hpp"

namespace kelvane_impl::renderer::cache {

namespace pk = kelvane_graphics::gpu_program::property_kind;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

// The view a material value of the same kind as a shader property takes.
template <class Kind>
struct BoundView;
template <>
struct BoundView<pk::Float> {
    using type = const float*;
};
template <>
struct BoundView<pk::FloatArray> {
    using type = std::span<const float>;
};
template <>
struct BoundView<pk::Int> {
    using type = const std::int32_t*;
};
template <>
struct BoundView<pk::IntArray> {
    using type = std::span<const std::int32_t>;
};
template <>
struct BoundView<pk::UInt> {
    using type = const std::uint32_t*;
};
template <>
struct BoundView<pk::UIntArray> {
    using type = std::span<const std::uint32_t>;
};
template <>
struct BoundView<pk::Bool> {
    using type = const bool*;
};
template <>
struct BoundView<pk::Vector2> {
    using type = const glm::vec2*;
};
template <>
struct BoundView<pk::Vector2Array> {
    using type = std::span<const glm::vec2>;
};
template <>
struct BoundView<pk::Vector3> {
    using type = const glm::vec3*;
};
template <>
struct BoundView<pk::Vector3Array> {
    using type = std::span<const glm::vec3>;
};
template <>
struct BoundView<pk::Vector4> {
    using type = const glm::vec4*;
};
template <>
struct BoundView<pk::Vector4Array> {
    using type = std::span<const glm::vec4>;
};
template <>
struct BoundView<pk::Matrix2> {
    using type = const glm::mat2*;
};
template <>
struct BoundView<pk::Matrix2Array> {
    using type = std::span<const glm::mat2>;
};
template <>
struct BoundView<pk::Matrix3> {
    using type = const glm::mat3*;
};
template <>
struct BoundView<pk::Matrix3Array> {
    using type = std::span<const glm::mat3>;
};
template <>
struct BoundView<pk::Matrix4> {
    using type = const glm::mat4*;
};
template <>
struct BoundView<pk::Matrix4Array> {
    using type = std::span<const glm::mat4>;
};
template <>
struct BoundView<pk::Color> {
    using type = const kelvane_core::color::Color*;
};

template <class Kind>
concept ArrayKind = requires(const Kind& k) {
    k.max_len;
};

template <class Kind, class View>
void write_view(const Kind& kind, View view, StagingBuffer& out) {
    if constexpr (ArrayKind<Kind>) {
        out.push_slice_with_max_size(view, kind.max_len);
    } else {
        out.push(*view);
    }
}

}  // namespace

void write_shader_values(std::span<const ShaderProperty> properties, StagingBuffer& out) {
    for (const ShaderProperty& property : properties) {
        std::visit(
            [&]<class Kind>(const Kind& kind) {
                if constexpr (std::is_same_v<Kind, pk::Color>) {
                    out.push(kelvane_core::color::Color{kind.r, kind.g, kind.b, kind.a});
                } else if constexpr (ArrayKind<Kind>) {
                    using Element = typename decltype(kind.value)::value_type;
                    out.push_slice_with_max_size(std::span<const Element>(kind.value), kind.max_len);
                } else {
                    out.push(kind.value);
                }
            },
            property.kind);
    }
}

bool write_bound_value(const ShaderProperty& property, const MaterialPropertyRef& value, StagingBuffer& out) {
    return std::visit(
        [&]<class Kind>(const Kind& kind) {
            const auto* view = std::get_if<typename BoundView<Kind>::type>(&value.value);
            if (view == nullptr) return false;
            write_view(kind, *view, out);
            return true;
        },
        property.kind);
}

void write_bound_values(std::span<const ShaderProperty> properties,
                        std::span<const NamedValue<MaterialPropertyRef>> bound, StagingBuffer& out) {
    for (const ShaderProperty& property : properties) {
        const MaterialPropertyRef* value = find_named(bound, property.name);
        if (value != nullptr && write_bound_value(property, *value, out)) continue;
        if (value != nullptr) {
            Log::writeln(MessageKind::Error,
                         fmt::format("Unable to use material property {} because of mismatching types."
                                     "Expected {} got {}. Fallback to shader default value.",
                                     property.name.text(),
                                     kelvane_core::reflect::Ref::of(property).debug_text(), value->debug()));
        }
        write_shader_values(std::span<const ShaderProperty>(&property, 1), out);
    }
}

}  // namespace kelvane_impl::renderer::cache
