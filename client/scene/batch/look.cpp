#include "client/scene/batch/look.hpp"

#include <map>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "client/scene/looks/surface_look.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::scene::map_batch {

namespace {

namespace mp = kelvane_material::material_property;

// The type names of a property, in the order of its cases.
constexpr std::array<std::string_view, 20> property_kinds{
    "Float",        "FloatArray",   "Int",          "IntArray",     "UInt",
    "UIntArray",    "Vector2",      "Vector2Array", "Vector3",      "Vector3Array",
    "Vector4",      "Vector4Array", "Matrix2",      "Matrix2Array", "Matrix3",
    "Matrix3Array", "Matrix4",      "Matrix4Array", "Bool",         "Color"};

void numbers_of(std::string& out, float v) {
    out += fmt::format("{}", v);
}
void numbers_of(std::string& out, std::int32_t v) {
    out += fmt::format("{}", v);
}
void numbers_of(std::string& out, std::uint32_t v) {
    out += fmt::format("{}", v);
}
void numbers_of(std::string& out, bool v) {
    out += v ? "true" : "false";
}
void numbers_of(std::string& out, const kelvane_core::color::Color& c) {
    out += fmt::format("{}, {}, {}, {}", c.r, c.g, c.b, c.a);
}
template <int N>
void numbers_of(std::string& out, const glm::vec<N, float>& v) {
    for (int i = 0; i < N; ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("{}", v[i]);
    }
}
template <int C, int R>
void numbers_of(std::string& out, const glm::mat<C, R, float>& m) {
    for (int c = 0; c < C; ++c)
        for (int r = 0; r < R; ++r) {
            if (c > 0 || r > 0) out += ", ";
            out += fmt::format("{}", m[c][r]);
        }
}
template <class T>
void numbers_of(std::string& out, const std::vector<T>& list) {
    out += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ", ";
        if constexpr (std::is_arithmetic_v<T>) {
            numbers_of(out, list[i]);
        } else {
            out += '(';
            numbers_of(out, list[i]);
            out += ')';
        }
    }
    out += ']';
}

// "Some(n)" for a bound texture, n the resource's identity; "None" for an
// empty binding.
std::string texture_text(const kelvane_material::MaterialTextureBinding& binding) {
    if (!binding.value) return "None";
    return fmt::format("Some({})", static_cast<std::uint64_t>(
                                       reinterpret_cast<std::uintptr_t>(binding.value->untyped.identity())));
}

// `text` with its backslashes and double quotes escaped, in double quotes.
std::string quote_text(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string property_text(const kelvane_material::MaterialProperty& property) {
    std::string out(property_kinds[property.index()]);
    out += '(';
    std::visit([&](const auto& value) { numbers_of(out, value.value); },
               static_cast<const kelvane_material::MaterialProperty::variant&>(property));
    out += ')';
    return out;
}

std::optional<SurfaceLook> look_of(const kelvane_impl::scene::mesh::surface::Surface& surface) {
    if (!surface.bones->empty()) return std::nullopt;
    const kelvane_material::MaterialResource& resource = *surface.material;
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return std::nullopt;
    const auto* material = dynamic_cast<const kelvane_material::Material*>(guard->state.data());
    if (material == nullptr) return std::nullopt;
    // An unloaded or foreign shader stops in the resource access with the
    // engine's own message.
    const std::string shader = material->shader.data_ref()->definition.name;
    if (shader != "SurfaceDetail" && shader != "GLTFShader" && shader != surface_look::double_sided_name &&
        shader != kelvane_impl::resource::gltf::double_sided_shader_name)
        return std::nullopt;

    std::map<std::string, std::string> rest;
    std::optional<kelvane_core::color::Color> colour;
    std::optional<float> metallic, roughness;
    std::optional<glm::vec3> emission;
    for (const auto& [name, binding] : material->resource_bindings) {
        const std::string_view key = name.text();
        if (const auto* texture = binding.as_texture()) {
            if (key == "diffuseTexture" || key == "emissionTexture" || key == "metallicRoughnessTexture") {
                if (texture->value) return std::nullopt;
                continue;
            }
            rest.insert_or_assign(std::string(key), texture_text(*texture));
            continue;
        }
        if (key != "properties") return std::nullopt;
        for (const auto& [property_name, property] : binding.as_property_group()->properties) {
            const std::string_view p = property_name.text();
            if (p == "diffuseColor") {
                const auto* c = std::get_if<mp::Color>(&property);
                if (c == nullptr) return std::nullopt;
                colour = c->value;
            } else if (p == "metallicFactor" || p == "roughnessFactor") {
                const auto* f = std::get_if<mp::Float>(&property);
                if (f == nullptr) return std::nullopt;
                (p == "metallicFactor" ? metallic : roughness) = f->value;
            } else if (p == "emissionStrength") {
                const auto* v = std::get_if<mp::Vector3>(&property);
                if (v == nullptr) return std::nullopt;
                emission = v->value;
            } else {
                rest.insert_or_assign(std::string(p), property_text(property));
            }
        }
    }
    if (!colour || !metallic || !roughness || !emission) return std::nullopt;

    SurfaceLook out;
    out.look.colour = {colour->r, colour->g, colour->b, colour->a};
    out.look.metallic = *metallic;
    out.look.roughness = *roughness;
    out.look.emission = *emission;
    out.kind = shader + " {";
    bool first = true;
    for (const auto& [name, text] : rest) {
        if (!first) out.kind += ", ";
        first = false;
        out.kind += quote_text(name) + ": " + quote_text(text);
    }
    out.kind += '}';
    return out;
}

std::size_t index_of(std::vector<Look>& looks, const Look& look) {
    for (std::size_t i = 0; i < looks.size(); ++i)
        if (looks[i] == look) return i;
    looks.push_back(look);
    return looks.size() - 1;
}

std::size_t kind_number(std::vector<Kind>& kinds, std::string_view name,
                        const kelvane_material::MaterialResource& material) {
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i].name == name) return i;
    kinds.push_back(Kind{std::string(name), material});
    return kinds.size() - 1;
}

}  // namespace client::scene::map_batch
