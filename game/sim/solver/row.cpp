#include "game/sim/solver/row.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/debug_form.hpp"

namespace game::sim::solver {

namespace detail {

void too_many_terms(std::uint64_t n) {
    common::panic(
        fmt::format("a constraint row holds {} terms, and no row holds more than {}", n, max_row_terms));
}

void no_such_entry(std::uint64_t index, const char* what, std::size_t size) {
    common::panic(fmt::format("a constraint row names {} {}, but there are {}", what, index, size));
}

}  // namespace detail

Row Row::with(Term term) const {
    Row out = *this;
    out.add(term);
    return out;
}

Row& Row::add(Term term) {
    const std::uint64_t used = detail::terms_in_use(*this);
    for (std::uint64_t i = 0; i < used; ++i) {
        Term& t = terms[i];
        if (t.kind != term.kind || t.index != term.index || t.kind == Term::Kind::none) continue;
        if (t.kind == Term::Kind::spin) {
            t.lever = t.lever + term.lever;
        } else {
            t.vector = t.vector + term.vector;
        }
        return *this;
    }
    if (used == max_row_terms) {
        common::panic(fmt::format("constraint row has more than {} terms", max_row_terms));
    }
    terms[used] = term;
    n = used + 1;
    return *this;
}

void Row::prepare(std::span<const Body> bodies, std::span<const Spinner> spinners) {
    Fixed sum(0.0);
    const std::uint64_t used = detail::terms_in_use(*this);
    for (std::uint64_t i = 0; i < used; ++i) {
        const Term& t = terms[i];
        switch (t.kind) {
            case Term::Kind::lin:
                sum = sum + t.vector.dot(t.vector) * detail::entry(bodies, t.index, "body").inv_mass;
                break;
            case Term::Kind::ang:
                sum = sum + t.vector.dot(detail::entry(bodies, t.index, "body").inv_inertia * t.vector);
                break;
            case Term::Kind::spin:
                sum =
                    sum + (detail::entry(spinners, t.index, "spinning part").inv_inertia * t.lever) * t.lever;
                break;
            case Term::Kind::none:
                sum = sum + Fixed(0.0);
                break;
        }
    }
    if (!(sum > Fixed(0.0))) common::panic("constraint row moves nothing: " + debug_text(*this));
    k_inv = sum;
    mass = Fixed(1.0) / sum;
}

void debug_fields(DebugForm& f, const Term& t) {
    switch (t.kind) {
        case Term::Kind::none:
            f.raw("None");
            return;
        case Term::Kind::lin:
            f.tuple("Lin").item(t.index).item(t.vector).end_tuple();
            return;
        case Term::Kind::ang:
            f.tuple("Ang").item(t.index).item(t.vector).end_tuple();
            return;
        case Term::Kind::spin:
            f.tuple("Spin").item(t.index).item(t.lever).end_tuple();
            return;
    }
}

void debug_fields(DebugForm& f, const Row& r) {
    f.record("Row")
        .field("terms", r.terms)
        .field("n", r.n)
        .field("k_inv", r.k_inv)
        .field("mass", r.mass)
        .field("error", r.error)
        .field("soft", r.soft)
        .field("relax", r.relax)
        .field("max_bias", r.max_bias)
        .field("speculative", r.speculative)
        .field("lo", r.lo)
        .field("hi", r.hi)
        .field("impulse", r.impulse)
        .end();
}

}  // namespace game::sim::solver
