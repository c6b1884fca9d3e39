// SurfaceDetail over what the scenario saw of the surfaces: detail drawn at
// load and never lost in a later frame, and the looks having made detail
// materials for some surfaces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/scenario/surface_facts.hpp"

namespace client::scenario {
namespace {

using client::scene::surface_look::Applied;
using client::scene::surface_look::Drawn;

TEST(ScenarioSurfaceDetail, PassesOnlyForDetailDrawnFromTheLoadOn) {
    const Applied made{.unnamed = 1, .materials = 3, .surfaces = 4, .ground = 0};
    struct Case {
        const char* name;
        std::optional<Applied> applied;
        std::optional<Drawn> at_load;
        std::vector<Drawn> frames;
        bool passed;
        std::string message;
    };
    const std::string prefix = "SurfaceDetail: ";
    const std::string middle =
        ", (surfaces drawn, with detail) when the track loaded and in the first frame that differed ";
    const std::string made_text = "Some(Applied { unnamed: 1, materials: 3, surfaces: 4, ground: 0 })";
    const std::vector<Case> cases{
        {"detail drawn and kept",
         made,
         Drawn{12, 4},
         {{12, 4}, {12, 4}},
         true,
         prefix + made_text + middle + "Some(((12, 4), (12, 4)))"},
        {"no track loaded", std::nullopt, std::nullopt, {}, false, prefix + "None" + middle + "None"},
        {"nothing drawn with detail",
         Applied{.unnamed = 0, .materials = 0, .surfaces = 0, .ground = 0},
         Drawn{12, 0},
         {},
         false,
         prefix + "Some(Applied { unnamed: 0, materials: 0, surfaces: 0, ground: 0 })" + middle +
             "Some(((12, 0), (12, 0)))"},
        // The first frame that differs is kept; later ones change nothing.
        {"detail lost in a frame",
         made,
         Drawn{12, 4},
         {{12, 4}, {12, 1}, {12, 4}, {10, 0}},
         false,
         prefix + made_text + middle + "Some(((12, 4), (12, 1)))"},
        {"materials made but none drawn",
         made,
         Drawn{12, 0},
         {},
         false,
         prefix + made_text + middle + "Some(((12, 0), (12, 0)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceFacts facts;
        if (c.applied && c.at_load) facts.loaded(*c.applied, *c.at_load);
        // The watch reports only the first frame that differs.
        bool told = false;
        for (const Drawn& d : c.frames)
            if (!told && c.at_load && d != *c.at_load) {
                facts.drawn(d);
                told = true;
            }
        const auto [passed, message] = surface_detail(facts);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(message, c.message);
    }
}

TEST(ScenarioSurfaceDetail, EachLoadStartsTheCountsAfresh) {
    SurfaceFacts facts;
    const Applied made{.unnamed = 0, .materials = 2, .surfaces = 2, .ground = 0};
    facts.loaded(made, Drawn{5, 2});
    facts.drawn(Drawn{5, 0});
    EXPECT_FALSE(surface_detail(facts).first);
    facts.loaded(made, Drawn{8, 3});
    EXPECT_TRUE(surface_detail(facts).first) << surface_detail(facts).second;
    facts.drawn(Drawn{8, 2});
    facts.drawn(Drawn{8, 3});  // the first difference stays
    EXPECT_EQ(facts.counts->second, (Drawn{8, 2}));
}

}  // namespace
}  // namespace client::scenario
