#pragma once
// One scalar constraint row (a joint axis, a suspension link, a driveline
// coupling) over up to six terms, with its effective mass and the impulse it
// applies. What the error, softness, bias and bounds mean is up to the solver
// that owns the row; the row only carries them.

#include <array>
#include <cstdint>
#include <span>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/softness.hpp"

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
    // The same merge in place, without copying the row.
    Row& add(Term term);

    // Sets k_inv and mass. A row that moves nothing stops the program.
    void prepare(std::span<const Body> bodies, std::span<const Spinner> spinners);

    // J·v over the car step's five bodies and its one spinning part.
    Fixed velocity(std::span<const Body, 5> bodies, Fixed spin_speed) const;

    // Applies an impulse along the row.
    void apply(std::span<Body> bodies, std::span<Spinner> spinners, Fixed impulse) const;

    // The impulse one solve leaves the row with, at relative velocity `v` in
    // a substep of length `h`: soft as the pass asks (a speculative row with
    // a gap closes it within the substep instead), then within its bounds.
    Fixed solved_impulse(Fixed v, bool biased, Fixed h) const;

    friend constexpr bool operator==(const Row&, const Row&) = default;
};

namespace detail {

[[noreturn, gnu::cold]] void too_many_terms(std::uint64_t n);
[[noreturn, gnu::cold]] void no_such_entry(std::uint64_t index, const char* what, std::size_t size);

// Both checks sit in the solvers' innermost loops: the passing path stays
// inline, the message is built out of line.
inline std::uint64_t terms_in_use(const Row& row) {
    if (row.n > max_row_terms) [[unlikely]]
        too_many_terms(row.n);
    return row.n;
}

template <class T>
inline T& entry(std::span<T> list, std::uint64_t index, const char* what) {
    if (index >= list.size()) [[unlikely]]
        no_such_entry(index, what, list.size());
    return list[index];
}

}  // namespace detail

// Inline: they are the solvers' innermost work, called for every row on
// every pass.
inline Fixed Row::velocity(std::span<const Body, 5> bodies, Fixed spin_speed) const {
    Fixed v(0.0);
    const std::span<const Body> list = bodies;
    const std::uint64_t used = detail::terms_in_use(*this);
    for (std::uint64_t i = 0; i < used; ++i) {
        const Term& t = terms[i];
        switch (t.kind) {
            case Term::Kind::lin:
                v = v + t.vector.dot(detail::entry(list, t.index, "body").velocity);
                break;
            case Term::Kind::ang:
                v = v + t.vector.dot(detail::entry(list, t.index, "body").angular_velocity);
                break;
            case Term::Kind::spin:
                v = v + t.lever * spin_speed;
                break;
            case Term::Kind::none:
                break;
        }
    }
    return v;
}

inline Fixed Row::solved_impulse(Fixed v, bool biased, Fixed h) const {
    const Softness& s = biased ? soft : relax;
    Fixed bias;
    Fixed mass_scale = s.mass_scale;
    Fixed impulse_scale = s.impulse_scale;
    if (speculative && error > Fixed(0.0)) {
        bias = error / h;
        mass_scale = Fixed(1.0);
        impulse_scale = Fixed(0.0);
    } else {
        bias = (error * s.bias_rate).clamp(-max_bias, max_bias);
    }
    const Fixed lambda = ((-mass_scale) * mass) * (v + bias) - impulse_scale * impulse;
    const Fixed next = impulse + lambda;
    if (next < lo) return lo;
    if (next > hi) return hi;
    return next;
}

inline void Row::apply(std::span<Body> bodies, std::span<Spinner> spinners, Fixed p) const {
    const std::uint64_t used = detail::terms_in_use(*this);
    for (std::uint64_t i = 0; i < used; ++i) {
        const Term& t = terms[i];
        switch (t.kind) {
            case Term::Kind::lin: {
                Body& b = detail::entry(bodies, t.index, "body");
                const Fixed c = b.inv_mass * p;
                b.velocity = b.velocity + t.vector * c;
                break;
            }
            case Term::Kind::ang: {
                Body& b = detail::entry(bodies, t.index, "body");
                b.angular_velocity = b.angular_velocity + (b.inv_inertia * t.vector) * p;
                break;
            }
            case Term::Kind::spin: {
                Spinner& s = detail::entry(spinners, t.index, "spinning part");
                s.speed = s.speed + (t.lever * s.inv_inertia) * p;
                break;
            }
            case Term::Kind::none:
                break;
        }
    }
}

void debug_fields(DebugForm& f, const Term& t);
void debug_fields(DebugForm& f, const Row& r);

}  // namespace game::sim::solver
