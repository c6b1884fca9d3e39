// The traffic models built in code: aircraft and vessels, their facet
// counts, the shared box and lathe steps, the banner's cloth, the picks a
// seed makes and the lamps a fleet lights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>

#include <glm/geometric.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/traffic.hpp"

namespace client::life::traffic {
namespace {

float area(const Facet& f) {
    return 0.5f * glm::length(glm::cross(f.corners[1] - f.corners[0], f.corners[2] - f.corners[0]));
}

std::size_t count_if(const Model& m, auto pred) { return std::count_if(m.facets.begin(), m.facets.end(), pred); }

bool is_lamp(const Facet& f) { return std::holds_alternative<paint::Lamp>(f.paint); }

TEST(LifeHashUnit, FollowsTheMixAndStaysInTheUnitRange) {
    // x = 1·0x9e37… ^ 0 then the three mixing steps, worked by hand once.
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 29;
    x *= 0xc4ceb9fe1a85ec53ull;
    EXPECT_EQ(hash_unit(1, 0), static_cast<float>(x >> 40) / 16777216.0f);
    EXPECT_EQ(hash_unit(0, 0), 0.0f);
    EXPECT_NE(hash_unit(7, 1), hash_unit(7, 2));
    EXPECT_NE(hash_unit(7, 1), hash_unit(8, 1));
    for (std::uint64_t s = 0; s < 2000; ++s) {
        const float u = hash_unit(s * 0x1234567ull, s % 13);
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
    }
}

TEST(LifeTrafficModels, AircraftFacetCounts) {
    struct Case {
        std::string_view what;
        Model model;
        std::size_t facets;
    };
    const Case cases[] = {
        {"biplane", plane(0, true), 190},     {"monoplane", plane(1, false), 144}, {"jet", jet(), 130},
        {"blimp", blimp(), 356},              {"helicopter", helicopter(2), 234},  {"banner", banner(), 52},
    };
    for (const Case& c : cases) EXPECT_EQ(c.model.facets.size(), c.facets) << c.what;
}

TEST(LifeTrafficModels, VesselFacetCountsWithoutAndWithLamps) {
    struct Case {
        Vessel kind;
        std::size_t dark, lit;
    };
    const Case cases[] = {
        {Vessel::Pirate, 328, 388},    {Vessel::Sailboat, 83, 95},   {Vessel::Yacht, 173, 209},
        {Vessel::Fishing, 125, 161},   {Vessel::Tug, 137, 173},      {Vessel::Ferry, 185, 221},
        {Vessel::Container, 533, 569}, {Vessel::Tanker, 149, 185},   {Vessel::Cruise, 281, 317},
        {Vessel::Speedboat, 67, 67},   {Vessel::Junk, 311, 323},
    };
    for (const Case& c : cases) {
        const auto name = game::scenery::variant_name(c.kind);
        EXPECT_EQ(vessel_model(c.kind, 42, false).facets.size(), c.dark) << name;
        EXPECT_EQ(vessel_model(c.kind, 42, true).facets.size(), c.lit) << name;
    }
}

TEST(LifeTrafficModels, ABoxOfNoSizeStillHasTwelveFacets) {
    Model m;
    m.cuboid_part({1, 2, 3}, {0, 0, 0}, rgb(0x123456), paint::Lamp{}, motion::Spin{{1, 2, 3}, {0, 0, 1}, 5});
    ASSERT_EQ(m.facets.size(), 12u);
    for (const Facet& f : m.facets) {
        EXPECT_EQ(area(f), 0.0f);
        EXPECT_EQ(f.colour, (Rgba{0x12, 0x34, 0x56, 255}));
        EXPECT_TRUE(is_lamp(f));
        EXPECT_TRUE(std::holds_alternative<motion::Spin>(f.motion));
    }
}

TEST(LifeTrafficModels, BoxFacesPointOutwards) {
    Model m;
    m.cuboid_part({0, 0, 0}, {2, 4, 6}, rgb(0xffffff));
    const std::array<glm::vec3, 6> outward{{{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}};
    for (std::size_t i = 0; i < 12; ++i) {
        const Facet& f = m.facets[i];
        const glm::vec3 n = glm::normalize(glm::cross(f.corners[1] - f.corners[0], f.corners[2] - f.corners[0]));
        EXPECT_NEAR(glm::dot(n, outward[i / 2]), 1.0f, 1e-6f) << "facet " << i;
    }
}

TEST(LifeTrafficModels, LatheEndsCloseOnlyWhereTheRadiusIsZero) {
    // The jet's fuselage: 8 cone facets at each end, both bands ending on
    // the axis.
    const Model j = jet();
    const auto on_axis = [](glm::vec3 p) { return std::abs(p.x) < 1e-5f && std::abs(p.y) < 1e-5f; };
    std::size_t tail = 0, nose = 0;
    for (std::size_t i = 0; i < 96; ++i) {
        for (const glm::vec3 p : j.facets[i].corners) {
            if (on_axis(p) && p.z == -22.0f) ++tail;
            if (on_axis(p) && p.z == 22.0f) ++nose;
        }
    }
    EXPECT_EQ(tail, 8u);
    EXPECT_EQ(nose, 8u);
    // A profile ending off the axis leaves that end open: no facet reaches it.
    Model open;
    const std::array<glm::vec2, 2> tube{{{0.0f, 1.0f}, {2.0f, 1.0f}}};
    lathe(open, {tube, 6, 1.0f, 0.0f}, rgb(0xffffff));
    EXPECT_EQ(open.facets.size(), 12u);
    for (const Facet& f : open.facets)
        for (const glm::vec3 p : f.corners) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0f, 1e-5f);
}

TEST(LifeTrafficModels, TheBlimpEnvelopeHasTipsWithNoAreaAndOneLookPerQuad) {
    const Model b = blimp();
    std::size_t flat = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        if (area(b.facets[i]) < 1e-6f) ++flat;
    }
    EXPECT_EQ(flat, 32u);
    std::size_t logos = 0;
    for (std::size_t i = 0; i < 256; i += 2) {
        EXPECT_EQ(b.facets[i].colour, b.facets[i + 1].colour) << i;
        EXPECT_EQ(b.facets[i].paint.index(), b.facets[i + 1].paint.index()) << i;
        if (std::holds_alternative<paint::Logo>(b.facets[i].paint)) logos += 2;
    }
    EXPECT_GT(logos, 0u);
    EXPECT_GT(count_if(b, [](const Facet& f) { return f.colour == rgb(0x9cf23a); }), 0u);
}

TEST(LifeTrafficModels, BannerRipplesFromTheTowedEdgeAndReadsFromBothSides) {
    const Model b = banner();
    for (const float x : {0.06f, -0.06f}) {
        float least = 1e9f, most = -1e9f;
        for (const Facet& f : b.facets) {
            if (f.corners[0].x != x) continue;
            ASSERT_TRUE(std::holds_alternative<motion::Ripple>(f.motion));
            const auto& logo = std::get<paint::Logo>(f.paint);
            const auto& ripple = std::get<motion::Ripple>(f.motion);
            for (std::size_t k = 0; k < 3; ++k) {
                least = std::min(least, ripple.behind[k]);
                most = std::max(most, ripple.behind[k]);
                EXPECT_NEAR(ripple.behind[k], -33.65f - f.corners[k].z, 1e-4f);
                // u runs back along the +x sheet, forward along the −x sheet.
                const float share = ripple.behind[k] / 34.0f;
                EXPECT_NEAR(logo.uv[k].x, x > 0 ? share : 1.0f - share, 1e-5f);
                EXPECT_EQ(logo.uv[k].y, f.corners[k].y > 0 ? -0.175f : 1.175f);
            }
        }
        EXPECT_FLOAT_EQ(least, 0.0f);
        EXPECT_FLOAT_EQ(most, 34.0f);
    }
}

TEST(LifeTrafficModels, APlaneWithAndWithoutTheBiplaneFlagSharesAllButItsWings) {
    const Model bi = plane(2, true), mono = plane(2, false);
    // Fuselage first (54), then 74 biplane or 28 monoplane facets, then the
    // same tail, wheels, spinner and propeller.
    ASSERT_EQ(bi.facets.size() - 74, mono.facets.size() - 28);
    EXPECT_TRUE(std::equal(bi.facets.begin(), bi.facets.begin() + 54, mono.facets.begin()));
    EXPECT_TRUE(std::equal(bi.facets.begin() + 128, bi.facets.end(), mono.facets.begin() + 82));
    EXPECT_NE(bi, mono);
    const auto& prop = bi.facets.back();
    EXPECT_EQ(std::get<motion::Spin>(prop.motion).rate, 30.0f);
}

TEST(LifeTrafficModels, ContainerStacksStandOnTheDeckOneToThreeHigh) {
    std::set<int> heights;
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        const Model m = vessel_model(Vessel::Container, seed, false);
        for (std::size_t s = 0; s < 36; ++s) {
            // Each stack's box: its −y face is the last two of its 12 facets.
            const Facet& top = m.facets[53 + 12 * s + 8];
            const Facet& bottom = m.facets[53 + 12 * s + 10];
            EXPECT_NEAR(bottom.corners[0].y, 13.8f, 1e-4f);
            const float high = (top.corners[0].y - 13.8f) / 2.76f;
            EXPECT_NEAR(high, std::round(high), 1e-4f);
            heights.insert(static_cast<int>(std::round(high)));
        }
    }
    EXPECT_EQ(heights, (std::set<int>{1, 2, 3}));
}

TEST(LifeTrafficModels, SeedsAgreeingInTheirPicksGiveEqualModels) {
    // Two seeds with the same pick on channel 1 into a list of four.
    const auto pick4 = [](std::uint64_t s) { return static_cast<int>(4.0f * hash_unit(s, 1)); };
    std::uint64_t other = 2;
    while (pick4(other) != pick4(1)) ++other;
    for (const Vessel kind : {Vessel::Fishing, Vessel::Speedboat, Vessel::Sailboat, Vessel::Tug})
        EXPECT_EQ(vessel_model(kind, 1, true), vessel_model(kind, other, true)) << variant_name(kind);
    // Kinds without picks ignore the seed; the container ship's loads follow it.
    EXPECT_EQ(vessel_model(Vessel::Cruise, 1, false), vessel_model(Vessel::Cruise, 99, false));
    EXPECT_NE(vessel_model(Vessel::Container, 1, false), vessel_model(Vessel::Container, 2, false));
    // A seed that picks differently changes only the picked colour.
    std::uint64_t differ = 2;
    while (pick4(differ) == pick4(1)) ++differ;
    const Model a = vessel_model(Vessel::Fishing, 1, false), b = vessel_model(Vessel::Fishing, differ, false);
    ASSERT_EQ(a.facets.size(), b.facets.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.facets.size(); ++i) {
        EXPECT_EQ(a.facets[i].corners, b.facets[i].corners);
        if (a.facets[i].colour != b.facets[i].colour) ++changed;
    }
    EXPECT_EQ(changed, 22u);  // both topsides of the five bands and of the transom
}

TEST(LifeTrafficModels, LampsOnlyWithTheFlagAndTheSpeedboatHasNone) {
    for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(Vessel::Junk); ++k) {
        const auto kind = static_cast<Vessel>(k);
        const Model dark = vessel_model(kind, 5, false);
        EXPECT_EQ(count_if(dark, is_lamp), 0u) << variant_name(kind);
        EXPECT_EQ(count_if(dark, [](const Facet& f) { return f.colour == rgb(0xffd89a); }), 0u);
        if (kind != Vessel::Speedboat && kind != Vessel::Sailboat && kind != Vessel::Junk &&
            kind != Vessel::Pirate) {
            EXPECT_GT(count_if(dark, [](const Facet& f) { return f.colour == rgb(0x1d2a38); }), 0u);
        }
        if (kind != Vessel::Speedboat) {
            EXPECT_GT(count_if(vessel_model(kind, 5, true), is_lamp), 0u);
        }
    }
    EXPECT_EQ(vessel_model(Vessel::Speedboat, 5, false), vessel_model(Vessel::Speedboat, 5, true));
}

TEST(LifeTrafficModels, PirateSailsBillowOnlyAwayFromTheYardAndTheEdges) {
    const Model m = vessel_model(Vessel::Pirate, 3, false);
    // The square sails: runs of 24 billowing facets, 4 columns of 3 rows of
    // two triangles; the jib is the one billowing facet after them.
    std::vector<const Facet*> sails;
    for (const Facet& f : m.facets)
        if (std::holds_alternative<motion::Billow>(f.motion)) sails.push_back(&f);
    ASSERT_EQ(sails.size(), 5u * 24u + 1u);
    const Facet& jib = *sails.back();
    EXPECT_EQ(std::get<motion::Billow>(jib.motion).weights, (std::array<float, 3>{0.0f, 0.0f, 2.208f}));
    sails.pop_back();
    for (std::size_t s = 0; s < 5; ++s) {
        float most = 0.0f;
        std::size_t most_row = 9;
        float most_x = 1.0f;
        for (std::size_t f = 0; f < 24; ++f) {
            const Facet& facet = *sails[24 * s + f];
            const std::size_t column = f / 6, row = (f % 6) / 2;
            const bool second = f % 2 == 1;
            // Corner rows and across positions of (tl, tr, br) or (tl, br, bl).
            const std::array<std::size_t, 3> rows{row, second ? row + 1 : row, row + 1};
            const float left = -1.0f + 0.5f * static_cast<float>(column);
            const std::array<float, 3> across{left, left + 0.5f, second ? left : left + 0.5f};
            for (std::size_t k = 0; k < 3; ++k) {
                const float w = std::get<motion::Billow>(facet.motion).weights[k];
                if (rows[k] == 0 || std::abs(across[k]) == 1.0f) {
                    EXPECT_EQ(w, 0.0f) << s << " " << f << " " << k;
                } else {
                    EXPECT_GT(w, 0.0f) << s << " " << f << " " << k;
                }
                if (w > most) {
                    most = w;
                    most_row = rows[k];
                    most_x = facet.corners[k].x;
                }
            }
        }
        EXPECT_EQ(most_row, 2u) << "sail " << s;  // t = 2/3
        EXPECT_EQ(most_x, 0.0f) << "sail " << s;
    }
}

}  // namespace
}  // namespace client::life::traffic
