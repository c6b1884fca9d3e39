#pragma once
// The two friction directions of a contact, and the order in which the
// running gear's raw contacts are taken.

#include <compare>
#include <span>

#include "game/sim/collision/contact.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::car::step {

struct Tangents {
    Vec3 t1;
    Vec3 t2;
    bool degenerate = false;  // the second direction came out zero
};

// Two unit directions in the plane of the unit normal n: the first along the
// hint's part in that plane, or along a fixed axis when that part is short.
Tangents tangents(Vec3 n, Vec3 hint);

// A raw contact with the velocity of the surface at its point.
struct Gathered {
    collision::Contact contact;
    Vec3 surface_velocity;
};

// Deepest first; then the normal most aligned with its face; then the face
// normal's x, y and z; then the surface's name; then the triangle number.
// A non-number among the compared values stops the program.
std::weak_ordering standing_order(const Gathered& a, const Gathered& b);

// Stable insertion sort by standing_order: an element moves in front of its
// predecessor only while that predecessor orders after it.
void sort_standing(std::span<Gathered> list);

}  // namespace game::sim::car::step
