#include "kelvane-material/material.hpp"

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_material {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::reflect::Ref;
using kelvane_resource::ResourceKind;
using kelvane_resource::ResourceState;
using kelvane_resource::UntypedResource;

namespace {

constexpr std::string_view property_group_name = "properties";

// The names of the property cases, in saved-id order.
constexpr std::array<std::string_view, 20> property_case_names{
    "Float",        "FloatArray",   "Int",          "IntArray",     "UInt",
    "UIntArray",    "Vector2",      "Vector2Array", "Vector3",      "Vector3Array",
    "Vector4",      "Vector4Array", "Matrix2",      "Matrix2Array", "Matrix3",
    "Matrix3Array", "Matrix4",      "Matrix4Array", "Bool",         "Color"};

template <class V, std::size_t I>
void emplace_zero(V& value) {
    value.template emplace<I>();
}

}  // namespace

// ---------------------------------------------------------------------------
// Property values

MaterialPropertyRef MaterialProperty::as_ref() const {
    return std::visit(
        [](const auto& held) -> MaterialPropertyRef {
            using T = std::remove_cvref_t<decltype(held.value)>;
            if constexpr (requires {
                              held.value.data();
                              held.value.size();
                          }) {
                return MaterialPropertyRef{std::span<const typename T::value_type>(held.value)};
            } else {
                return MaterialPropertyRef{&held.value};
            }
        },
        static_cast<const variant&>(*this));
}

VisitResult MaterialProperty::visit(std::string_view name, Visitor& visitor) {
    constexpr std::size_t count = std::variant_size_v<variant>;
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(index());
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= count) {
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `MaterialProperty`: `{}`", id)));
        }
        static constexpr auto emplacers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(variant&), count>{&emplace_zero<variant, I>...};
        }
        (std::make_index_sequence<count>{});
        emplacers[id](*this);
    }
    return std::visit([&visitor](auto& held) { return kv::visit(held.value, "0", visitor); },
                      static_cast<variant&>(*this));
}

std::string MaterialPropertyRef::debug() const {
    const std::size_t index = value.index();
    std::string out(property_case_names[index]);
    out += '(';
    std::visit(
        [&out](const auto& view) {
            using V = std::remove_cvref_t<decltype(view)>;
            if constexpr (std::is_pointer_v<V>) {
                out += Ref::of(*view).debug_text();
            } else {
                out += '[';
                for (std::size_t i = 0; i < view.size(); ++i) {
                    if (i > 0) out += ", ";
                    out += Ref::of(view[i]).debug_text();
                }
                out += ']';
            }
        },
        value);
    out += ')';
    return out;
}

// ---------------------------------------------------------------------------
// Bindings

const MaterialProperty* MaterialPropertyGroup::property_ref(std::string_view name) const {
    const auto found = properties.find(name);
    return found == properties.end() ? nullptr : &found->second;
}

const MaterialProperty* MaterialPropertyGroup::property_ref(const ImmutableString& name) const {
    const auto found = properties.find(name);
    return found == properties.end() ? nullptr : &found->second;
}

void MaterialPropertyGroup::set_property(std::string_view name, MaterialProperty value) {
    properties.insert_or_assign(ImmutableString(name), std::move(value));
}

const MaterialTextureBinding* MaterialResourceBinding::as_texture() const {
    const auto* texture = std::get_if<material_binding::Texture>(this);
    return texture == nullptr ? nullptr : &texture->value;
}

const MaterialPropertyGroup* MaterialResourceBinding::as_property_group() const {
    const auto* group = std::get_if<material_binding::PropertyGroup>(this);
    return group == nullptr ? nullptr : &group->value;
}

MaterialPropertyGroup* MaterialResourceBinding::as_property_group() {
    auto* group = std::get_if<material_binding::PropertyGroup>(this);
    return group == nullptr ? nullptr : &group->value;
}

VisitResult MaterialResourceBinding::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(index());
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id > 1) {
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `MaterialResourceBinding`: `{}`", id)));
        }
        if (id == 0) {
            *this = material_binding::Texture{};
        } else {
            *this = material_binding::PropertyGroup{};
        }
    }
    auto payload = visitor.enter_region("0");
    if (!payload) return kv::fail(std::move(payload.error()));
    if (auto* texture = std::get_if<material_binding::Texture>(this)) {
        std::optional<TextureResource>& value = texture->value.value;
        auto optional = visitor.enter_region("Value");
        if (!optional) return kv::fail(std::move(optional.error()));
        std::uint8_t is_some = value.has_value() ? 1 : 0;
        if (auto r = kv::visit_field(is_some, "IsSome", visitor); !r) return r;
        if (!visitor.is_reading()) return is_some != 0 ? value->visit("Data", visitor) : VisitResult{};
        if (is_some == 0) {
            value.reset();
            return {};
        }
        // A present texture starts as an embedded default texture, which the
        // reference read below replaces.
        value = TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>());
        return value->visit("Data", visitor);
    }
    return kv::visit(std::get<material_binding::PropertyGroup>(*this).value.properties, "Properties",
                     visitor);
}

// ---------------------------------------------------------------------------
// Material

Uuid Material::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("0e54fe44-0c58-4108-a681-d6eefc88c234");
    return uuid;
}

Material::Material() : shader(shader::standard().resource) {}

Material Material::from_shader(ShaderResource shader) {
    return Material(std::move(shader));
}

void Material::bind(std::string_view name, MaterialResourceBinding binding) {
    resource_bindings.insert_or_assign(ImmutableString(name), std::move(binding));
}

void Material::bind(const ImmutableString& name, MaterialResourceBinding binding) {
    resource_bindings.insert_or_assign(name, std::move(binding));
}

const MaterialResourceBinding* Material::binding_ref(std::string_view name) const {
    const auto found = resource_bindings.find(name);
    return found == resource_bindings.end() ? nullptr : &found->second;
}

const MaterialResourceBinding* Material::binding_ref(const ImmutableString& name) const {
    const auto found = resource_bindings.find(name);
    return found == resource_bindings.end() ? nullptr : &found->second;
}

MaterialPropertyGroup& Material::try_get_or_insert_property_group(std::string_view name) {
    auto found = resource_bindings.find(name);
    if (found == resource_bindings.end()) {
        found = resource_bindings.emplace(ImmutableString(name), MaterialResourceBinding{}).first;
    }
    MaterialPropertyGroup* group = found->second.as_property_group();
    if (group == nullptr)
        common::panic(fmt::format("There's already a material resource binding with {}!", name));
    return *group;
}

void Material::store_property(std::string_view name, MaterialProperty value) {
    // A texture under "properties" comes from a file or a caller's bind; the
    // material keeps it and the value is refused, not the program.
    if (const MaterialResourceBinding* existing = binding_ref(property_group_name);
        existing != nullptr && existing->as_texture() != nullptr) {
        Log::writeln(MessageKind::Error, fmt::format("There's already a material resource binding with {}!",
                                                     property_group_name));
        return;
    }
    try_get_or_insert_property_group(property_group_name).set_property(name, std::move(value));
}

VisitResult Material::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (visitor.is_reading()) {
        // The shader changes only when its reference reads whole.
        ShaderResource read = ShaderResource::new_embedded(std::make_unique<shader::Shader>());
        if (auto r = read.visit("Shader", visitor); !r) return r;
        shader = std::move(read);
    } else if (auto r = shader.visit("Shader", visitor); !r) {
        return r;
    }
    return kv::visit(resource_bindings, "ResourceBindings", visitor);
}

std::expected<void, std::string> Material::save(const std::filesystem::path& path) {
    kv::Visitor writer;
    if (auto r = visit("Material", writer); !r) return std::unexpected(r.error().to_string());
    auto text = writer.save_ascii_to_string();
    if (!text) return std::unexpected(text.error().to_string());
    if (auto written = common::write_file_atomic(path, std::string_view(*text)); !written) {
        return std::unexpected(written.error().message);
    }
    return {};
}

std::string debug_text(const Material& material) {
    return fmt::format("Material {{ shader: {}, resource_bindings: {} }}", material.shader.debug(),
                       Ref::of(material.resource_bindings).debug_text());
}

std::string Material::debug() const {
    return debug_text(*this);
}

std::unique_ptr<kelvane_resource::ResourceData> Material::try_clone_box() const {
    return std::make_unique<Material>(*this);
}

MaterialResource deep_copy(const MaterialResource& source) {
    auto header = source.untyped.lock();
    const auto& state = header->state.value();
    if (const auto* ok = std::get_if<ResourceState::Ok>(&state)) {
        const auto* material = dynamic_cast<const Material*>(ok->data.get());
        if (material == nullptr) common::panic("Type mismatch!");
        return MaterialResource(
            UntypedResource::new_ok(Uuid::new_v4(), std::make_unique<Material>(*material)));
    }
    if (const auto* failed = std::get_if<ResourceState::LoadError>(&state)) {
        return MaterialResource(UntypedResource::new_load_error(failed->path, failed->error));
    }
    // Not loaded, or loading: a second handle to the same external resource,
    // unloaded, so that the manager loads it like any reference by UUID.
    return MaterialResource(UntypedResource::new_unloaded(header->uuid, ResourceKind::External));
}

}  // namespace kelvane_material
