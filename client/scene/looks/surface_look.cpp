#include "client/scene/looks/surface_look.hpp"

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <fmt/format.h>

#include "client/scene/assets.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::scene::surface_look {

namespace {

using game::track::SurfaceKind;
namespace km = kelvane_material;

// A look from the table's columns; the other fields at their defaults.
DetailLook base(Pattern pattern, float tile, float relief, float cavity, float shade, glm::vec3 chroma,
                float roughness = 1.0f, float matte = 0.0f, glm::vec3 scale = glm::vec3(1.0f),
                float depth = 0.0f) {
    DetailLook l;
    l.pattern = pattern;
    l.tile_size = tile;
    l.relief_height = relief;
    l.cavity_gain = cavity;
    l.shade_amount = shade;
    l.chroma = chroma;
    l.roughness_scale = roughness;
    l.matte = matte;
    l.colour_scale = scale;
    l.depth = depth;
    return l;
}

std::size_t count_of(std::string_view text, std::string_view line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string_view::npos;
         at = text.find(line, at + line.size()))
        ++n;
    return n;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The source material's data for reading, or the stop naming it.
template <class F>
auto with_loaded(const km::MaterialResource& resource, std::string_view map, std::string_view name,
                 F&& read) {
    auto guard = resource.untyped.lock();
    const auto* material =
        guard->state.is_ok() ? dynamic_cast<const km::Material*>(guard->state.data()) : nullptr;
    if (material == nullptr) common::panic(fmt::format("{}: material '{}' is not loaded", map, name));
    return read(*material);
}

}  // namespace

std::optional<DetailLook> look_of_kind(SurfaceKind kind) {
    switch (kind) {
        case SurfaceKind::Asphalt: {
            DetailLook l = base(Pattern::Asphalt, 2.4f, 0.0012f, 3.0f, 0.55f, {0, 0, 0});
            l.shade_offset = -0.12f;
            return l;
        }
        case SurfaceKind::Concrete: {
            DetailLook l = base(Pattern::Poured, 3.0f, 0.001f, 0.0f, 1.0f, {0, 0, 0}, 0.55f, 0.15f);
            l.side_colour = glm::vec3(0.6975f, 0.6525f, 0.5928f);
            l.side_scale = 1.6363635f;
            l.bump_switch = true;
            return l;
        }
        case SurfaceKind::Kerb:
            return base(Pattern::Cast, 2.5f, 0.0004f, 2.0f, 0.08f, {0, 0, 0}, 0.6f);
        case SurfaceKind::Dirt:
            return base(Pattern::Dirt, 3.0f, 0.001f, 2.0f, 0.08f, {0, 0, 0});
        case SurfaceKind::Gravel:
            return base(Pattern::Pebbles, 3.0f, 0.012f, 0.7f, 0.3f, {0.03f, 0.01f, -0.04f}, 1.0f, 0.0f,
                        {1.7f, 1.52f, 1.25f}, 0.04f);
        case SurfaceKind::Grass: {
            DetailLook l = base(Pattern::Grass, 3.0f, 0.0012f, 2.0f, 0.5f, {0.05f, 0.0f, -0.1f}, 1.0f, 0.0f,
                                glm::vec3(1.0f), 0.1f);
            l.grass = Grass{{12.0f, 0.3f, 0.18f, 1.4f}, {2.0f, 0.66f, 0.82f, 0.03f}};
            l.colour_pull = {0.25f, 0.47f, 0.17f, 0.85f};
            return l;
        }
        case SurfaceKind::Turf: {
            DetailLook l = base(Pattern::Grass, 2.0f, 0.0006f, 1.2f, 0.15f, {0.06f, 0.0f, -0.16f}, 1.0f, 0.0f,
                                glm::vec3(1.0f), 0.012f);
            l.grass = Grass{{6.0f, 0.9f, 0.05f, 0.35f}, {0.55f, 0.78f, 0.9f, 0.002f}};
            l.colour_pull = {0.34f, 0.53f, 0.21f, 0.92f};
            return l;
        }
        case SurfaceKind::Sand:
            return base(Pattern::Ripples, 4.0f, 0.002f, 1.0f, 0.11f, {0, 0, 0}, 1.0f, 0.0f, glm::vec3(1.0f),
                        0.03f);
        case SurfaceKind::Ice:
            return base(Pattern::Ice, 2.0f, 0.0f, 0.0f, 0.06f, {0, 0, 0}, 0.3f, 0.0f, {0.9f, 0.92f, 0.95f});
        case SurfaceKind::Snow:
            return base(Pattern::Snow, 3.0f, 0.001f, 0.0f, 0.12f, {0.02f, 0.005f, -0.015f}, 1.12f, 0.0f,
                        {0.88f, 0.89f, 0.91f}, 0.05f);
        case SurfaceKind::Metal: {
            DetailLook l = base(Pattern::TreadPlate, 2.0f, 0.005f, 2.0f, 0.45f, {0.03f, 0.0f, -0.05f}, 1.3f,
                                0.0f, {1.18f, 1.02f, 0.85f});
            l.shade_offset = -0.3f;
            l.mode_param = 0.02f;
            return l;
        }
        case SurfaceKind::Wood:
            return base(Pattern::Planks, 8.0f, 0.0025f, 0.0f, 0.3f, {0.03f, 0.01f, -0.06f}, 0.52f, 0.3f,
                        {1.22f, 1.55f, 2.5f});
        case SurfaceKind::Wall:
            return base(Pattern::Cast, 2.5f, 0.0f, 0.0f, 0.0f, {0, 0, 0}, 0.9f, 0.0f, {0.93f, 0.87f, 0.76f});
        case SurfaceKind::Mud: {
            DetailLook l = base(Pattern::Mud, 4.0f, 0.05f, 0.0f, 0.35f, {0, 0, 0}, 1.05f, 0.6f,
                                {0.95f, 1.1f, 1.35f}, 0.12f);
            l.tint_amount = 1.0f;
            l.tint_scale = 5.0f;
            return l;
        }
        case SurfaceKind::Plastic:
        case SurfaceKind::None:
            return std::nullopt;
    }
    return std::nullopt;
}

DetailLook pool_tile_look() {
    DetailLook l = base(Pattern::PoolTile, 2.6666667f, 0.002f, 0.0f, 0.8902439f,
                        {0.05618471f, 0.0f, -0.2623369f}, 1.0f, 0.45f);
    l.fixed_roughness = 0.28f;
    l.colour_pull = {0.56f, 0.82f, 0.86f, 1.0f};
    return l;
}

float relief_of(const DetailLook& look) {
    const float product = look.relief_height * look.cavity_gain;
    return product / look.tile_size;
}

float pattern_mode(Pattern pattern) {
    switch (pattern) {
        case Pattern::Planks:
        case Pattern::TreadPlate:
        case Pattern::Ripples:
        case Pattern::PoolTile:
            return 0.0f;
        default:
            return 1.0f;
    }
}

std::string variant_text(std::string text, std::string_view path, bool volume, bool blades, bool cutout,
                         bool double_sided) {
    struct Switch {
        std::string_view off;
        bool on;
        std::string_view on_line;
    };
    for (const Switch s : {Switch{"#define VOLUME 0", volume, "#define VOLUME 1"},
                           Switch{"#define BLADES 0", blades, "#define BLADES 1"}}) {
        if (count_of(text, s.off) != 1)
            common::panic(fmt::format("surface shader {} must have '{}' exactly once", path, s.off));
        if (s.on) replace_all(text, s.off, s.on_line);
    }
    if (count_of(text, "#define CUTOUT 1") != 4)
        common::panic(fmt::format(
            "surface shader {} must have '#define CUTOUT 1' in its G-buffer pass and each shadow pass",
            path));
    if (!cutout) replace_all(text, "#define CUTOUT 1", "#define CUTOUT 0");
    if (double_sided) {
        constexpr std::string_view culled = "cull_face: Some(Back)";
        constexpr std::string_view named = "name: \"SurfaceDetail\"";
        constexpr std::string_view off = "#define DOUBLE_SIDED 0";
        if (count_of(text, culled) != 2 || count_of(text, named) != 1 || count_of(text, off) != 1)
            common::panic(
                fmt::format("surface shader {} must be named SurfaceDetail once, cull back faces in "
                            "its G-buffer and forward passes and have '{}' once",
                            path, off));
        replace_all(text, culled, "cull_face: None");
        replace_all(text, named, fmt::format("name: \"{}\"", double_sided_name));
        replace_all(text, off, "#define DOUBLE_SIDED 1");
    }
    return text;
}

km::shader::ShaderResource load_shader(bool volume, bool blades, bool cutout,
                                       const std::filesystem::path& path, bool double_sided) {
    const std::string shown = path.string();
    auto definition = km::shader::from_str(
        variant_text(assets::read_shader(path), shown, volume, blades, cutout, double_sided));
    if (!definition)
        common::panic(
            fmt::format("surface shader {} failed to parse: {}", shown, definition.error().to_string()));
    return km::shader::ShaderResource::new_embedded(
        std::make_unique<km::shader::Shader>(std::move(*definition)));
}

const km::shader::ShaderResource& DetailShaders::get(bool volume, bool blades, bool cutout,
                                                     bool double_sided) {
    const auto key = static_cast<std::uint8_t>((volume ? 1 : 0) | (blades ? 2 : 0) | (cutout ? 4 : 0) |
                                               (double_sided ? 8 : 0));
    auto found = made_.find(key);
    if (found == made_.end())
        found = made_.emplace(key, load_shader(volume, blades, cutout, path_, double_sided)).first;
    return found->second;
}

Switches switches_of(const DetailLook& look) {
    return {.volume = look.depth > 0.0f || look.grass.has_value(), .blades = look.grass.has_value()};
}

float roughness_factor(const km::NameMap<km::MaterialResourceBinding>& bindings) {
    for (const auto& [key, binding] : bindings) {
        if (key.text() != "properties") continue;
        const km::MaterialPropertyGroup* group = binding.as_property_group();
        const km::MaterialProperty* p = group != nullptr ? group->property_ref("roughnessFactor") : nullptr;
        const auto* f = p != nullptr ? std::get_if<km::material_property::Float>(p) : nullptr;
        return f != nullptr ? f->value : 1.0f;
    }
    return 1.0f;
}

bool double_sided(const km::MaterialResource& material, std::string_view map, std::string_view name) {
    return with_loaded(material, map, name, [](const km::Material& m) {
        const std::string& shader = m.shader.data_ref()->definition.name;
        return shader == kelvane_impl::resource::gltf::double_sided_shader_name ||
               shader == double_sided_name;
    });
}

bool cut_out(const km::MaterialResource& material, std::string_view map, std::string_view name) {
    return with_loaded(material, map, name, [](const km::Material& m) {
        for (const auto& [key, binding] : m.resource_bindings) {
            if (key.text() == "diffuseTexture") {
                if (const auto* texture = binding.as_texture(); texture != nullptr && texture->value)
                    return true;
            } else if (key.text() == "properties") {
                const km::MaterialPropertyGroup* group = binding.as_property_group();
                const km::MaterialProperty* p =
                    group != nullptr ? group->property_ref("diffuseColor") : nullptr;
                const auto* c = p != nullptr ? std::get_if<km::material_property::Color>(p) : nullptr;
                if (c != nullptr && static_cast<float>(c->value.a) / 255.0f < 0.5f) return true;
            }
        }
        return false;
    });
}

km::MaterialResource detail_material(const km::shader::ShaderResource& shader,
                                     const km::MaterialResource& source, const DetailLook& look,
                                     const detail_textures::DetailTexture& texture,
                                     std::span<const glm::vec4> planes, std::string_view map,
                                     std::string_view name) {
    auto made = std::make_unique<km::Material>(km::Material::from_shader(shader));
    with_loaded(source, map, name, [&](const km::Material& m) {
        for (const auto& [key, binding] : m.resource_bindings) made->bind(key, binding);
        return 0;
    });
    km::Material& out = *made;
    out.set_property("roughnessFactor", look.fixed_roughness
                                            ? *look.fixed_roughness
                                            : roughness_factor(out.resource_bindings) * look.roughness_scale);
    out.set_property("detail", glm::vec4(look.tile_size, texture.slope_scale * look.relief_height,
                                         look.shade_amount, look.shade_offset));
    out.set_property("detailColorScale",
                     glm::vec4(look.colour_scale, look.side_colour ? look.side_scale : 1.0f));
    out.set_property("detailSide", look.side_colour ? glm::vec4(*look.side_colour, 1.0f) : glm::vec4(0.0f));
    out.set_property("detailChroma", glm::vec4(look.chroma, 0.0f));
    out.set_property("detailColorPull", look.colour_pull);
    out.set_property("detailTint", glm::vec4(look.tint_amount, look.tint_scale, 0.0f, 0.0f));
    // A NaN matte counts as a matte finish.
    if (texture.cavity_alpha && !(look.matte == 0.0f))
        common::panic(fmt::format(
            "{}: the look of '{}' has both a cavity map and a matte finish, which share the texture's alpha",
            map, name));
    out.set_property("detailMode", glm::vec4(pattern_mode(look.pattern), look.mode_param, 2.0f * look.matte,
                                             texture.cavity_alpha ? 2.0f : 0.0f));
    const float q = look.relief_height / look.tile_size;
    out.set_property("detailBump", glm::vec4((texture.slope_variance * q) * q, texture.half_lost_mip, 1024.0f,
                                             look.bump_switch ? 1.0f : 0.0f));
    out.set_property("detailDepth", look.depth);
    out.set_property("detailClearCount", static_cast<std::int32_t>(planes.size() / 3));
    out.set_property("detailClear", std::vector<glm::vec4>(planes.begin(), planes.end()));
    if (look.grass) {
        out.set_property("detailBlades", look.grass->blades);
        out.set_property("detailPatch", look.grass->patch);
        out.bind("bladeTexture", km::MaterialResourceBinding(detail_textures::blades()));
    }
    out.bind("detailTexture", km::MaterialResourceBinding(texture.texture));
    return km::MaterialResource::new_embedded(std::move(made));
}

bool DrawnWatch::see(Drawn now, std::string_view log_target) {
    if (now == last || last != at_load) return false;
    common::log::error(
        log_target,
        "the track draws {} surfaces, {} of them with detail, where it drew {} and {} when it loaded",
        now.surfaces, now.with_detail, at_load.surfaces, at_load.with_detail);
    last = now;
    return true;
}

namespace {

// Whether a material's bindings hold the interned name. Equal texts share
// one interned state, so comparing states is comparing names. A material
// has a handful of bindings, and walking them costs less than hashing the
// name and reaching its bucket every frame; a long list is looked up.
bool binds(const km::NameMap<km::MaterialResourceBinding>& bindings,
           const kelvane_core::sstorage::ImmutableString& name) {
    constexpr std::size_t walked = 8;
    if (bindings.size() > walked) return bindings.contains(name);
    for (const auto& [key, binding] : bindings)
        if (key.shares_state_with(name)) return true;
    return false;
}

}  // namespace

Drawn count_drawn(const kelvane_impl::scene::graph::Graph& graph,
                  kelvane_impl::scene::graph::NodeHandle root) {
    namespace ks = kelvane_impl::scene;
    // Interned once: every frame asks, and an interned key is found by its pointer.
    static const kelvane_core::sstorage::ImmutableString detail_key("detailTexture");
    // The walk's stack keeps its room from one frame's count to the next.
    thread_local std::vector<ks::graph::NodeHandle> stack;
    stack.clear();
    stack.push_back(root);
    Drawn drawn;
    while (!stack.empty()) {
        const ks::graph::NodeHandle handle = stack.back();
        stack.pop_back();
        const auto borrowed = graph.try_borrow(handle);
        if (!borrowed) continue;
        const ks::node::Node* node = *borrowed;
        const auto& children = node->base().children;
        stack.insert(stack.end(), children.begin(), children.end());
        const auto* mesh = node->cast<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        drawn.surfaces += mesh->surfaces().size();
        for (const auto& surface : mesh->surfaces()) {
            auto guard = surface.material->untyped.lock();
            if (!guard->state.is_ok()) continue;
            // Material is final: its type alone says whether the data is one.
            const kelvane_resource::ResourceData* data = guard->state.data();
            if (data != nullptr && typeid(*data) == typeid(km::Material) &&
                binds(static_cast<const km::Material*>(data)->resource_bindings, detail_key))
                ++drawn.with_detail;
        }
    }
    return drawn;
}

}  // namespace client::scene::surface_look
