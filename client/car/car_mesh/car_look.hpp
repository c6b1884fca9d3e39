#pragma once
// What every car material of one track shares: the car shader, the track's
// reflection probes and its sun. Made once each time a track has loaded and
// kept until the next; materials made from it hold their own references, so
// replacing it changes no material already made.
//
// Everything here is built from the installed game's own files and the
// track scene the load has just checked, so a fault stops the program.

#include <array>
#include <cstdint>
#include <memory>

#include "client/scene/env_probes.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::car::car_mesh {

using Color = kelvane_core::color::Color;
using MaterialResource = kelvane_material::MaterialResource;

inline constexpr const char* car_shader_path = "data/shaders/car.ron";

// The car shader, read and parsed afresh: an edited shader takes effect at
// the next track.
kelvane_material::shader::ShaderResource load_car_shader();

struct CarLook {
    kelvane_material::shader::ShaderResource shader;
    std::shared_ptr<scene::env_probes::EnvProbes> probes;
    std::array<float, 3> sun_direction{0.0f, 1.0f, 0.0f};  // the sun light's up axis
    std::array<float, 3> sun_color{1.0f, 1.0f, 1.0f};      // linear colour × intensity

    static CarLook make(const kelvane_impl::scene::Scene& scene, kelvane_impl::scene::graph::NodeHandle sun,
                        std::shared_ptr<scene::env_probes::EnvProbes> probes);

    // A material of the car shader (not yet a resource).
    kelvane_material::Material material(std::uint8_t surface_kind, Color color, float roughness,
                                        float coat) const;
    // The material of a rim face: metal for kind 1, plastic otherwise.
    kelvane_material::Material rim(std::uint8_t surface_kind, Color accent, Color rim_color, float rim_radius,
                                   std::uint8_t rim_style) const;
};

// A glowing material of the engine's standard shader.
MaterialResource make_emissive_material(Color color, std::array<float, 3> strength);

// A new shared resource holding the material.
MaterialResource embed(kelvane_material::Material material);

// Linear light of a colour byte: the scene's colour turn, (c / 255) ^ 2.2.
float linear_of(std::uint8_t c);

}  // namespace client::car::car_mesh
