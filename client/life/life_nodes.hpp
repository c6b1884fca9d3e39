#pragma once
// The map's ambient life as the track load hands it to the frame: the life
// nodes read from the map, moved clear of the track where they came too
// near, each paired with its scene node and sorted by what animates it:
// - things that move by themselves (circling, crossing, flapping, running a
//   route, blinking), moved per frame through their own node;
// - smoke and steam stacks, drawn per frame as the particles of one
//   particle system made here ("life_smoke");
// - swarms and the vapour trails of high airliners, handed to the ambient
//   life (`life::Swarms`), which draws them with nodes of its own; an
//   airliner's trail built into its mesh is cut away first.
// The life clock may be set ahead by VELARKIN_LIFE_CLOCK (seconds), so that
// a given moment of the life's cycles can be shown.
//
// It is the track load's ambient life step (`scene::map_render::StepsFromAbove::life`).
//
//   auto life = client::life::life_nodes::build(graph, root, bytes, "test_loop", track, sky, air, light);
//   if (!life) return std::unexpected(life.error());  // the map's life does not fit its model
//
// A map that holds what its render model lacks (a life without its node,
// a node standing elsewhere than its life) is refused with a sentence
// naming the track: maps come from outside.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/scene/map_render.hpp"
#include "common/error.hpp"
#include "game/scenery/life.hpp"
#include "game/scenery/sky.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"

namespace game::track {
struct Track;
}
namespace client::life {
struct Swarms;
}

namespace client::life::life_nodes {

// One thing of the map's ambient life that moves by itself.
struct LifeProp {
    game::scenery::Movement movement;  // swarms and smoke are not moved here
    kelvane_impl::scene::graph::NodeHandle node;
    glm::quat rest{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 place{0.0f};
};

// A smoke plume's source, and the drift of the map's wind.
struct SmokeSource {
    glm::vec3 position{0.0f};
    float width = 0.0f;
    float rise = 0.0f;
    float phase = 0.0f;
    std::uint8_t r = 0, g = 0, b = 0;
};
struct SmokeDrift {
    glm::vec3 way{0.0f};  // the wind's direction
    float strength = 0.0f;
};

// The map's smoke plumes, drawn by one particle system.
struct SmokePlumes {
    std::vector<SmokeSource> sources;
    kelvane_impl::scene::graph::NodeHandle node;
    SmokeDrift drift;
};

// The map's ambient life as the frame moves it: the props, the plumes, the
// materials that draw in the fog and the offset of the life clock from T.
struct LifeNodes {
    std::vector<LifeProp> props;
    std::optional<SmokePlumes> smoke;
    std::vector<kelvane_material::MaterialResource> materials;
    float clock_offset = 0.0f;
};

inline constexpr std::string_view log_target = "velarkin_client::life";
inline constexpr std::string_view clock_variable = "VELARKIN_LIFE_CLOCK";

struct Built {
    LifeNodes nodes;
    std::shared_ptr<life::Swarms> swarms;
};

// Reads the map's life and builds it under `root` (the render model's root,
// standing at the world's origin unturned).
common::Result<Built> build(kelvane_impl::scene::graph::Graph& graph,
                            kelvane_impl::scene::graph::NodeHandle root, std::span<const std::uint8_t> bytes,
                            std::string_view track_name, const game::track::Track& track,
                            const game::scenery::Sky& sky, const game::scenery::Air& air,
                            const scene::map_render::LifeLight& light);

// The seed of a swarm: the FNV-1a 64-bit hash of its node's name.
std::uint64_t swarm_seed(std::string_view name);

// The phase of the n-th smoke stack: the fractional part of n × 0.618034.
float stack_phase(std::size_t n);

// A stack's colour: steam takes the sky's cloud colour, smoke is grey.
std::array<std::uint8_t, 3> stack_colour(const game::scenery::Smoke& smoke, const game::scenery::Rgb& clouds);

// The life clock's offset from the variable's value (none when unset):
// seconds, white space round them allowed; anything else is refused with
// "VELARKIN_LIFE_CLOCK=<value>: it takes seconds".
common::Result<float> clock_offset(std::optional<std::string_view> value);

// Cuts the trail the map built into an airliner's mesh: every triangle that
// touches a vertex more than 40 m along the mesh's own z, and the surfaces
// that keep nothing. Whether anything was cut; a node that is no mesh keeps
// all.
bool strip_built_trail(kelvane_impl::scene::graph::Graph& graph, kelvane_impl::scene::graph::NodeHandle node);

}  // namespace client::life::life_nodes
