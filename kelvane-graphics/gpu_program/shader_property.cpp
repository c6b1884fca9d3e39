#include "kelvane-graphics/gpu_program/shader_property.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_graphics::gpu_program {

namespace kv = kelvane_core::visitor;

namespace {

constexpr std::array<std::string_view, 8> sampler_kind_names{"Sampler1D",   "Sampler2D",   "Sampler3D",
                                                             "SamplerCube", "USampler1D",  "USampler2D",
                                                             "USampler3D",  "USamplerCube"};
constexpr std::array<std::string_view, 4> sampler_fallback_names{"White", "Normal", "Black", "Volume"};

template <std::size_t N>
std::string name_or_number(const std::array<std::string_view, N>& names, std::uint32_t index) {
    return index < N ? std::string(names[index]) : std::to_string(index);
}

kv::VisitResult unknown_id(std::string_view type_name, std::uint32_t id) {
    return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `{}`: `{}`", type_name, id)));
}

// An enumeration without data: a region with "Id". A number with no variant
// fails and leaves the value as it was.
template <class E, std::size_t N>
kv::VisitResult visit_plain_enum(E& value, std::string_view type_name, std::string_view name,
                                 kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value);
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id >= N) return unknown_id(type_name, id);
    value = static_cast<E>(id);
    return {};
}

// The fields of one property kind inside its "Kind" region, after "Id".
template <class T>
kv::VisitResult visit_kind_fields(T& kind, kv::Visitor& visitor) {
    if constexpr (std::is_same_v<T, property_kind::Color>) {
        if (auto r = kv::visit(kind.r, "R", visitor); !r) return r;
        if (auto r = kv::visit(kind.g, "G", visitor); !r) return r;
        if (auto r = kv::visit(kind.b, "B", visitor); !r) return r;
        return kv::visit(kind.a, "A", visitor);
    } else if constexpr (requires { kind.max_len; }) {
        if (auto r = kv::visit(kind.value, "Value", visitor); !r) return r;
        return kv::visit(kind.max_len, "MaxLen", visitor);
    } else {
        return kv::visit(kind.value, "Value", visitor);
    }
}

template <class V, std::size_t I>
void emplace_empty(V& value) {
    value.template emplace<I>();
}

}  // namespace

std::string debug_text(SamplerKind kind) {
    return name_or_number(sampler_kind_names, static_cast<std::uint32_t>(kind));
}

std::string debug_text(SamplerFallback fallback) {
    return name_or_number(sampler_fallback_names, static_cast<std::uint32_t>(fallback));
}

VisitResult ShaderProperty::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    return kv::visit(kind, "Kind", visitor);
}

VisitResult ShaderResourceDefinition::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    if (auto r = kv::visit(kind, "Kind", visitor); !r) return r;
    return kv::visit(binding, "Binding", visitor);
}

}  // namespace kelvane_graphics::gpu_program

namespace kelvane_core::visitor {

using namespace kelvane_graphics::gpu_program;

VisitResult Visit<ShaderPropertyKind>::visit(ShaderPropertyKind& value, std::string_view name,
                                             Visitor& visitor) {
    using Variant = ShaderPropertyKind::variant;
    constexpr std::size_t count = std::variant_size_v<Variant>;
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value.index());
    if (auto r = visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= count) return unknown_id("ShaderPropertyKind", id);
        // The stored variant starts from a zero payload, even when the value
        // already held that variant.
        static constexpr auto emplacers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(Variant&), count>{&emplace_empty<Variant, I>...};
        }
        (std::make_index_sequence<count>{});
        emplacers[id](value);
    }
    return std::visit([&visitor](auto& kind) { return visit_kind_fields(kind, visitor); },
                      static_cast<Variant&>(value));
}

VisitResult Visit<ShaderResourceKind>::visit(ShaderResourceKind& value, std::string_view name,
                                             Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(value.index());
    if (auto r = visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id > 1) return unknown_id("ShaderResourceKind", id);
        if (id == 0) {
            value = resource_kind::Texture{};
        } else {
            value = resource_kind::PropertyGroup{};
        }
    }
    if (auto* texture = std::get_if<resource_kind::Texture>(&value)) {
        if (auto r = visitor::visit(texture->kind, "Kind", visitor); !r) return r;
        return visitor::visit(texture->fallback, "Fallback", visitor);
    }
    return visitor::visit(std::get<resource_kind::PropertyGroup>(value).properties, "0", visitor);
}

VisitResult Visit<SamplerKind>::visit(SamplerKind& value, std::string_view name, Visitor& visitor) {
    return visit_plain_enum<SamplerKind, sampler_kind_names.size()>(value, "SamplerKind", name, visitor);
}

VisitResult Visit<SamplerFallback>::visit(SamplerFallback& value, std::string_view name, Visitor& visitor) {
    return visit_plain_enum<SamplerFallback, sampler_fallback_names.size()>(value, "SamplerFallback", name,
                                                                            visitor);
}

}  // namespace kelvane_core::visitor
