#pragma once
// Contacts of a posed polytope with a track triangle and with another posed
// polytope, by separating axes: the face normals of both shapes and the
// cross products of their edge directions. A face axis gives up to four
// points of one face clipped against another; an edge axis gives the one
// point between the closest points of two edges.

#include <cstddef>
#include <optional>
#include <utility>

#include "game/sim/bodies/narrow/manifold.hpp"
#include "game/sim/bodies/narrow/placed.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies::narrow {

// The best separating axis among the cross products of two shapes' edge
// directions: its separation, the axis (pointing from the first shape
// towards the second) and the two directions it came from.
struct EdgeAxis {
    Fixed separation;
    Vec3 axis;
    Vec3 first_dir;
    Vec3 second_dir;
};

// The face of `owner` that separates it most from the corners of `other`,
// with that separation; stops at the first face that separates by more than
// the margin.
std::pair<std::size_t, Fixed> best_face(std::size_t face_count, const Solid& owner, const Solid& other,
                                        Fixed margin);

// Face i of the reference shape against the incident shape's face that
// opposes it most, clipped to the reference face's sides. The normal is the
// reference face's, negated with `flip`. A count of 0 means no contact.
Manifold face_contact(const Solid& reference, std::size_t face, const Solid& incident, Fixed margin,
                      bool flip, NarrowScratch& scratch);

// The edge contact of a body against a triangle along an edge axis.
std::optional<Manifold> edge_contact(const Solid& solid, const Flat& flat, const EdgeAxis& axis);

// A posed polytope against one track triangle.
std::optional<Manifold> collide(const Solid& solid, const Flat& flat, NarrowScratch& scratch, Fixed margin);

// Two posed polytopes; the normal points from the second towards the first.
std::optional<Manifold> polytope_pair(const Solid& first, const Solid& second, Fixed margin,
                                      NarrowScratch& scratch);

}  // namespace game::sim::bodies::narrow
