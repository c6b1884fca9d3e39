#pragma once
// The scene side of one car's wheel effects: it owns the car's effect world
// and the nodes that show it, a pivot with three particle systems (puffs,
// bits, sparks) and one mesh per tyre-mark and rut chunk. Once per drawn
// frame `sync` turns the world's particles, moved back by the frame's lag
// behind the last tick, into engine particles, and uploads the mark chunks
// that changed. The engine never steps these systems.
//
//   WheelEffects fx = WheelEffects::new_in(scene, sun, tread);  // at track load
//   fx.world.step_run(run, track, params, tune);                // after every tick
//   fx.sync(scene, view, carriers);                             // every drawn frame

#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/effects/wheel_effects/world.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"

namespace client::effects::wheel_effects {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using kelvane_material::MaterialResource;

struct CarrierPose {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
};

struct ChunkNode {
    std::optional<CarrierPose> pose;
    std::uint64_t chunk = 0;
    NodeHandle node;
};

// The movers' and loose bodies' poses this frame, by carrier index.
struct Carriers {
    struct Entry {
        bool present = false;
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 position{0.0f};
    };
    std::vector<Entry> movers, bodies;
};

// The camera of the drawn frame.
struct FxView {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
    float fov = 1.0f;       // vertical, rad
    float height = 720.0f;  // px
    float lag = 0.0f;       // s the frame lies before the latest tick, 0..0.005
};

struct Sun {
    glm::vec3 direction{0.0f, -1.0f, 0.0f};
    glm::vec3 colour{1.0f};
};

inline constexpr std::string_view particle_shader_path = "data/shaders/wheel_particles.ron";
inline constexpr std::string_view mark_shader_path = "data/shaders/tyre_marks.ron";
inline constexpr std::string_view rut_shader_path = "data/shaders/tyre_ruts.ron";

// The spark colour at a heat of 0..1, alpha from (1 − heat)².
std::array<std::uint8_t, 4> spark_colour(float heat);

// The triangles of n quads.
std::vector<kelvane_math::TriangleDefinition> chunk_triangles(std::size_t quads);

// The particles of each list as the frame shows them (positions relative to
// the given origin), in place of what `out` held.
using EngineParticle = kelvane_impl::scene::particle_system::Particle;
void puff_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                    std::vector<EngineParticle>& out);
void bit_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                   std::vector<EngineParticle>& out);
void spark_particles(const FxWorld& world, const FxView& view, glm::vec3 origin,
                     std::vector<EngineParticle>& out);

struct WheelEffects {
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    FxWorld world;
    std::deque<ChunkNode> mark_nodes, rut_nodes;
    MaterialResource puff_material, bit_material, spark_material, mark_material, rut_material;
    NodeHandle pivot, puff_node, bit_node, spark_node;
    // Mark meshes made or refilled since the nodes were made.
    std::uint32_t uploads = 0;
    // The per-frame particle properties last set on the three materials;
    // NaN until the first frame, so that frame sets them all.
    std::array<float, 6> particle_properties{nan, nan, nan, nan, nan, nan};

    static WheelEffects new_in(kelvane_impl::scene::Scene& scene, const Sun& sun, std::uint32_t tread_style);
    void sync(kelvane_impl::scene::Scene& scene, const FxView& view, const Carriers& carriers);
    void remove(kelvane_impl::scene::Scene& scene);
};

// Brings one layer's meshes in line with its chunks.
void sync_chunks(kelvane_impl::scene::graph::Graph& graph, NodeHandle pivot, Marks& layer,
                 std::deque<ChunkNode>& nodes, const MaterialResource& material,
                 kelvane_impl::scene::mesh::RenderPath path, std::string_view name, const Carriers& carriers,
                 std::uint32_t& uploads);

}  // namespace client::effects::wheel_effects
