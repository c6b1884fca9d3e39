#pragma once
// How a track surface is drawn with procedural detail: the look of each
// surface kind (what its detail texture is made of and every value its
// material takes), the eight variants of the surface detail shader chosen
// by three switches (a volume layer with depth, grass blades standing in
// it, a cut-out edge), the detail material made from one source material
// and one look, and the count of drawn surfaces that the frame compares
// with the count at load.
//
// A detail material copies every binding of its source material (the
// source is never changed) and adds the look's properties, the clear
// planes of the track's belts, pads and bands, the detail texture and, for
// grass, the shared blade texture. Built-in data that breaks these rules
// (a shader file without its switch lines, a look with both a cavity map
// and a matte finish) stops the program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/scene/looks/applied.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "game/track/surface_kind.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"

namespace client::scene::surface_look {

using detail_textures::Pattern;

// The grass of a look: how its patches and its blades stand.
struct Grass {
    glm::vec4 patch{0.0f};
    glm::vec4 blades{0.0f};
};

struct DetailLook {
    std::optional<float> fixed_roughness;
    std::optional<glm::vec3> side_colour;
    float side_scale = 0.0f;
    std::optional<Grass> grass;
    float tile_size = 1.0f;  // m
    float relief_height = 0.0f;
    float cavity_gain = 0.0f;
    float shade_amount = 0.0f;
    glm::vec3 chroma{0.0f};
    float tint_amount = 0.0f;
    float tint_scale = 8.0f;
    float shade_offset = 0.0f;
    float roughness_scale = 1.0f;
    float matte = 0.0f;
    glm::vec3 colour_scale{1.0f};
    glm::vec4 colour_pull{0.0f};
    float mode_param = 0.0f;
    float depth = 0.0f;  // m of the volume layer; 0 draws none
    bool bump_switch = false;
    Pattern pattern = Pattern::Asphalt;
};

// The look of a kind; none for plastic.
std::optional<DetailLook> look_of_kind(game::track::SurfaceKind kind);
DetailLook pool_tile_look();
// The relief the detail texture is made with: relief_height × cavity_gain
// / tile_size, in single precision, product first.
float relief_of(const DetailLook& look);
// `detailMode`.x of a pattern.
float pattern_mode(Pattern pattern);

inline constexpr std::string_view shader_path = "data/shaders/surface_detail.ron";

// The definition name of the variants drawn from both sides, for the
// surfaces of double-sided materials: batching keeps them apart from the
// others by it.
inline constexpr std::string_view double_sided_name = "SurfaceDetailDoubleSided";

// The shader file's text with the switches set: "#define VOLUME 0" and
// "#define BLADES 0" must be there once each and become "… 1" when on;
// "#define CUTOUT 1" must be there four times (the G-buffer pass and each
// shadow pass) and becomes "… 0" when off. Double-sided, the two passes
// that cull back faces (the G-buffer and forward ones) cull none,
// "#define DOUBLE_SIDED 0" becomes "… 1" and the name "SurfaceDetail"
// becomes `double_sided_name`. A file that breaks this stops the program
// with a sentence naming `path`.
std::string variant_text(std::string text, std::string_view path, bool volume, bool blades, bool cutout,
                         bool double_sided = false);
// That variant read, parsed and made an embedded shader.
kelvane_material::shader::ShaderResource load_shader(bool volume, bool blades, bool cutout,
                                                     const std::filesystem::path& path = shader_path,
                                                     bool double_sided = false);

// The variants of one track load, each read at most once.
class DetailShaders {
public:
    explicit DetailShaders(std::filesystem::path path = std::filesystem::path(shader_path))
        : path_(std::move(path)) {}
    const kelvane_material::shader::ShaderResource& get(bool volume, bool blades, bool cutout,
                                                        bool double_sided = false);

private:
    std::filesystem::path path_;
    std::unordered_map<std::uint8_t, kelvane_material::shader::ShaderResource> made_;
};

// The variant switches for a look over a source material.
struct Switches {
    bool volume = false;
    bool blades = false;
};
Switches switches_of(const DetailLook& look);

// A new embedded material on `shader` with the source's bindings and the
// look's values; `map` and `name` are for the stop messages.
kelvane_material::MaterialResource detail_material(const kelvane_material::shader::ShaderResource& shader,
                                                   const kelvane_material::MaterialResource& source,
                                                   const DetailLook& look,
                                                   const detail_textures::DetailTexture& texture,
                                                   std::span<const glm::vec4> planes, std::string_view map,
                                                   std::string_view name);

// Whether a material is drawn from both sides: its shader is one of the
// double-sided glTF or detail shaders.
bool double_sided(const kelvane_material::MaterialResource& material, std::string_view map,
                  std::string_view name);
// Whether a material draws cut out: its first binding (in the map's order)
// that is a bound "diffuseTexture", or a "diffuseColor" whose alpha is
// below a half.
bool cut_out(const kelvane_material::MaterialResource& material, std::string_view map, std::string_view name);
// "roughnessFactor" of "properties" when a single float there, else 1.
float roughness_factor(const kelvane_material::NameMap<kelvane_material::MaterialResourceBinding>& bindings);

// Every mesh surface under root, and those drawn with detail.
Drawn count_drawn(const kelvane_impl::scene::graph::Graph& graph,
                  kelvane_impl::scene::graph::NodeHandle root);

}  // namespace client::scene::surface_look
