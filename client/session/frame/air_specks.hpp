#pragma once
// The track's air specks laid around the eye once a drawn frame: each speck
// has a fixed home in a cube of air that tiles the world, drifts with the
// wind and its fall, wanders and twinkles by the scene clock, and is wrapped
// into the cube centred on the eye, fading out at the cube's faces and just
// in front of the eye. The same clock and eye always give the same specks.
//
//   frame::place_air(scene, *s.effects.air, {eye, target, fov, height}, t, look);

#include <cstdint>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "client/session/air.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "kelvane-impl/scene/particle_system/particle.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session::frame {

// The frame's view as the air needs it.
struct AirView {
    glm::vec3 eye{0.0f};
    glm::vec3 target{0.0f, 0.0f, 1.0f};
    float fov_degrees = 60.0f;
    float viewport_height = 0.0f;  // px
};

// A speck's fixed random value of one use, in [0, 1).
float speck_random(std::uint64_t speck, std::uint64_t use);

// The eye's smoothed motion follows the eye; a jump of more than 20 m (a
// cut, a respawn) aims it back at rest instead of smearing the specks.
void follow_eye(AirRecord& air, glm::vec3 eye, float t);

// The smear the shader streaks each speck by: the drift seen from the
// moving eye, over one frame at 30 frames a second.
glm::vec3 air_smear(const AirRecord& air);

// The specks visible from `eye` at clock `t`, in speck order, into `out`
// (emptied first).
void lay_specks(const AirRecord& air, glm::vec3 eye, float t, std::vector<Speck>& out);

// One particle per speck, placed relative to the node at `node_position`.
std::vector<kelvane_impl::scene::particle_system::Particle> air_particles(std::span<const Speck> specks,
                                                                          glm::vec3 node_position);

// The frame's whole air step: the eye's motion, the material's smear and
// trail values, the specks and the particle node's list and place.
void place_air(kelvane_impl::scene::Scene& scene, AirRecord& air, const AirView& view, float t,
               const settings::look_tune::LookTune& look);

}  // namespace client::session::frame
