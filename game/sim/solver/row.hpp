#pragma once
// One scalar constraint row (a joint axis, a suspension link, a driveline
// coupling) over up to six terms, with its effective mass and the impulse it
// applies. What the error, softness, bias and bounds mean is up to the solver
// that owns the row; the row only carries them.

#include <array>
#include <cstdint>
#include <span>

#include "game/sim/fixed.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/softness.hpp"
#include "game/sim/vec3.hpp"

namespace game::sim::solver {

// One part of a row's Jacobian.
struct Term {
    enum class Kind : std::uint8_t { none, lin, ang, spin };

    Kind kind = Kind::none;
    std::uint64_t index = 0;  // the body, or the spinning part
    Vec3 vector;              // the direction (lin) or the axis (ang)
    Fixed lever;              // the lever on a spinning part (spin)

    static constexpr Term lin(std::uint64_t body, Vec3 direction) { return {Kind::lin, body, direction, {}}; }
    static constexpr Term ang(std::uint64_t body, Vec3 axis) { return {Kind::ang, body, axis, {}}; }
    static constexpr Term spin(std::uint64_t part, Fixed lever) { return {Kind::spin, part, {}, lever}; }

    friend constexpr bool operator==(const Term&, const Term&) = default;
};

inline constexpr std::size_t max_row_terms = 6;
// The bound that stands for "unbounded" in rows: 2^31.
inline constexpr Fixed row_unbounded{2147483648.0};

struct Row {
    std::array<Term, max_row_terms> terms{};
    std::uint64_t n = 0;  // terms in use
    Fixed k_inv;          // J·M⁻¹·Jᵀ, set by prepare
    Fixed mass;           // 1 / k_inv, set by prepare
    Fixed error;
    Softness soft = Softness::rigid();
    Softness relax = Softness::rigid();
    Fixed max_bias = row_unbounded;
    bool speculative = false;
    Fixed lo = -row_unbounded;
    Fixed hi = row_unbounded;
    Fixed impulse;

    // The row with the term merged in: into a term of the same kind and index
    // when there is one, else appended. A seventh distinct term stops the
    // program.
    Row with(Term term) const;

    // Sets k_inv and mass. A row that moves nothing stops the program.
    void prepare(std::span<const Body> bodies, std::span<const Spinner> spinners);

    // J·v over the car step's five bodies and its one spinning part.
    Fixed velocity(std::span<const Body, 5> bodies, Fixed spin_speed) const;

    // Applies an impulse along the row.
    void apply(std::span<Body> bodies, std::span<Spinner> spinners, Fixed impulse) const;

    friend constexpr bool operator==(const Row&, const Row&) = default;
};

void debug_fields(DebugForm& f, const Term& t);
void debug_fields(DebugForm& f, const Row& r);

}  // namespace game::sim::solver
