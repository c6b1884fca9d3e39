#include "game/sim/solver/row.hpp"

#include <array>

#include <gtest/gtest.h>

#include "game/sim/debug_form.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::solver {
namespace {

using testing::panic_text;

using game::tests::v;

// Five bodies with inverse masses 1, 2, 4, 8, 16 and diagonal inverse inertias.
std::array<Body, 5> five_bodies() {
    std::array<Body, 5> bodies{};
    for (int i = 0; i < 5; ++i) {
        const Fixed m(static_cast<double>(1 << i));
        bodies[i].inv_mass = m;
        bodies[i].inv_inertia = {m, m * Fixed(2.0), m * Fixed(4.0), Fixed(0.0), Fixed(0.0), Fixed(0.0)};
    }
    return bodies;
}

TEST(Row, MergesTermsOfTheSameKindAndIndex) {
    const Row row =
        Row{}.with(Term::lin(2, v(1, 0, 0))).with(Term::lin(2, v(0, 2, 0))).with(Term::ang(2, v(0, 0, 1)));
    EXPECT_EQ(row.n, 2u);
    EXPECT_EQ(row.terms[0], Term::lin(2, v(1, 2, 0)));
    EXPECT_EQ(row.terms[1], Term::ang(2, v(0, 0, 1)));

    const Row spun = Row{}.with(Term::spin(0, Fixed(1.5))).with(Term::spin(0, Fixed(0.25)));
    EXPECT_EQ(spun.n, 1u);
    EXPECT_EQ(spun.terms[0].lever, Fixed(1.75));
}

TEST(Row, SeventhDistinctTermStops) {
    Row row;
    for (std::uint64_t body = 0; body < 6; ++body) row = row.with(Term::lin(body, v(1, 0, 0)));
    EXPECT_EQ(panic_text([&] { (void)row.with(Term::ang(0, v(1, 0, 0))); }),
              "constraint row has more than 6 terms");
    // Merging into a term in use still works on a full row.
    EXPECT_EQ(row.with(Term::lin(5, v(0, 1, 0))).terms[5], Term::lin(5, v(1, 1, 0)));
}

TEST(Row, EffectiveMassAndImpulseAgree) {
    std::array<Body, 5> bodies = five_bodies();
    std::array<Spinner, 1> spinners{{{Fixed(3.0), Fixed(0.5)}}};
    Row row = Row{}
                  .with(Term::lin(1, v(1, 2, 2)))    // 9 · 2
                  .with(Term::ang(0, v(0, 1, 0)))    // 2
                  .with(Term::ang(3, v(0, 0, -1)))   // 32
                  .with(Term::spin(0, Fixed(2.0)));  // (0.5 · 2) · 2
    row.prepare(bodies, spinners);
    EXPECT_EQ(row.k_inv, Fixed(54.0));
    EXPECT_EQ(row.mass, Fixed(1.0) / Fixed(54.0));

    // Applying an impulse p changes the row's velocity by k_inv · p.
    const Fixed before = row.velocity(bodies, spinners[0].speed);
    row.apply(bodies, spinners, Fixed(0.25));
    EXPECT_EQ(row.velocity(bodies, spinners[0].speed), before + Fixed(54.0) * Fixed(0.25));
    EXPECT_EQ(spinners[0].speed, Fixed(3.25));
    EXPECT_EQ(bodies[1].velocity, v(0.5, 1, 1));
    EXPECT_EQ(bodies[3].angular_velocity, v(0, 0, -8));
}

TEST(Row, RowThatMovesNothingStopsWithItsDebugForm) {
    const std::array<Body, 5> bodies = five_bodies();
    Row zero = Row{}.with(Term::lin(0, v(0, 0, 0)));
    EXPECT_EQ(
        panic_text([&] { zero.prepare(bodies, {}); }),
        "constraint row moves nothing: Row { terms: [Lin(0, Vec3 { x: 0.000000, y: 0.000000, z: 0.000000 }), "
        "None, None, None, None, None], n: 1, k_inv: 0.000000, mass: 0.000000, error: 0.000000, soft: "
        "Softness { bias_rate: 0.000000, mass_scale: 1.000000, impulse_scale: 0.000000 }, relax: Softness { "
        "bias_rate: 0.000000, mass_scale: 1.000000, impulse_scale: 0.000000 }, max_bias: 2147483648.000000, "
        "speculative: false, lo: -2147483648.000000, hi: 2147483648.000000, impulse: 0.000000 }");
    Row blank;
    EXPECT_NE(panic_text([&] {
                  blank.prepare(bodies, {});
              }).find("constraint row moves nothing: Row { terms: [None"),
              std::string::npos);
}

TEST(Row, IndexOutsideItsListStops) {
    const std::array<Body, 5> bodies = five_bodies();
    Row far = Row{}.with(Term::lin(7, v(1, 0, 0)));
    EXPECT_EQ(panic_text([&] { far.prepare(bodies, {}); }), "a constraint row names body 7, but there are 5");
    Row spin = Row{}.with(Term::spin(0, Fixed(1.0)));
    EXPECT_EQ(panic_text([&] { spin.prepare(bodies, {}); }),
              "a constraint row names spinning part 0, but there are 0");
}

}  // namespace
}  // namespace game::sim::solver
