// Reading whole maps: the node walk, the checks of the whole map, the
// hashes, the build, and maps that are broken in every way an author or a
// stranger could hand one over.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/track/track.hpp"

namespace game::track {
namespace {

using tests::GlbBuilder;
using tests::NodeDesc;
using tests::Vec3f;

// A map that is valid as it stands; tests add nodes to it before building.
struct MapFixture {
    GlbBuilder glb;
    std::uint32_t road;
    std::uint32_t marker;
    std::uint32_t metal_box;

    MapFixture() {
        road = glb.add_plane_mesh(20.0f, glb.add_material("Road.002"));
        marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
        metal_box = glb.add_box_mesh({1.0f, 0.5f, 1.0f}, glb.add_material("Metal"));
    }

    std::uint32_t node(std::string name, std::optional<std::uint32_t> mesh = std::nullopt,
                       Vec3f at = {0, 0, 0}, std::optional<std::string> extras = std::nullopt) {
        NodeDesc d;
        d.name = std::move(name);
        d.mesh = mesh;
        d.translation = at;
        d.extras = std::move(extras);
        return glb.add_node(d);
    }

    // Road, a start, two checkpoints and a finish.
    void basics(std::string_view start = "Start", std::string_view checkpoint = "Checkpoint_1") {
        node("Road", road);
        node(std::string(start), std::nullopt, {0, 0.5f, -10});
        node(std::string(checkpoint), marker, {0, 2, 0});
        node("Checkpoint_2", marker, {0, 2, 5});
        node("Finish", marker, {0, 2, 10});
    }

    std::vector<std::uint8_t> bytes() const { return glb.build(); }
};

common::Result<Gathered> gather(const MapFixture& map) {
    return Track::gather(map.bytes(), "m", "mem");
}

common::Result<Track> read(const MapFixture& map) {
    return Track::from_glb(map.bytes(), "m", "mem");
}

std::string problems_of(const MapFixture& map) {
    const common::Result<Gathered> g = gather(map);
    return g ? "<usable>" : g.error().message;
}

// The one problem a map with the basics and one more node reports.
std::string problem_with(const std::function<void(MapFixture&)>& add) {
    MapFixture map;
    map.basics();
    add(map);
    const std::string message = problems_of(map);
    const std::string head = "track 'm' at mem cannot be used:\n  - ";
    return message.starts_with(head) ? message.substr(head.size()) : message;
}

std::string known_effects() {
    return "turbo, superturbo, rocketbooster, reset, spring, overdrive, skisfront, skisrear, skisall, "
           "spring1, "
           "spring2, spring3, spring4";
}

struct LogLines {
    std::vector<std::string> lines;
    LogLines() { common::log::set_test_sink(&LogLines::take, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    static void take(std::string_view target, common::log::Level, std::string_view message, void* self) {
        if (target == "game::track") static_cast<LogLines*>(self)->lines.emplace_back(message);
    }
};

TEST(TrackLoad, TestLoopFromBlenderLoadsAndSaysWhatItHolds) {
    LogLines log;
    const std::filesystem::path path =
        std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
    const common::Result<Track> track = Track::load(path);
    ASSERT_TRUE(track) << track.error().message;
    EXPECT_EQ(track->name, "test_loop");
    EXPECT_EQ(track->start.position, (sim::Vec3{sim::Fixed(-20.0), sim::Fixed(0.5), sim::Fixed(40.0)}));
    EXPECT_NEAR(track->start.forward.x.to_f64(), 1.0, 1e-6);  // along the lower straight
    EXPECT_EQ(track->checkpoints.size(), 3u);
    ASSERT_EQ(track->effect_zones.size(), 1u);
    EXPECT_EQ(track->effect_zones[0].kind, sim::EffectKind::Turbo);
    EXPECT_EQ(track->effect_zones[0].span, (sim::EffectSpan{sim::EffectSpan::Tag::ticks, 200}));
    ASSERT_EQ(track->collision.water.size(), 1u);
    EXPECT_EQ(track->collision.water[0].flow,
              (sim::Vec3{sim::Fixed(0.0), sim::Fixed(0.0), sim::Fixed(-0.5)}));
    ASSERT_EQ(track->movers.size(), 1u);
    EXPECT_EQ(*track->movers[0].name, "Windmill_mover_spin");
    EXPECT_EQ(track->movers[0].axis, (sim::Vec3{sim::Fixed(0.0), sim::Fixed(1.0), sim::Fixed(0.0)}));
    EXPECT_EQ(track->movers[0].period, 800u);
    ASSERT_TRUE(track->sun);
    EXPECT_EQ(track->sun->angle, 0.01f);
    EXPECT_LT(track->sun->direction[1], 0.0f);  // shining down
    // Asphalt, grass, and walls from both Wall and Wall.001.
    std::set<SurfaceKind> surfaces;
    for (const auto& t : track->collision.triangles) surfaces.insert(t.surface);
    EXPECT_EQ(surfaces, (std::set<SurfaceKind>{SurfaceKind::Asphalt, SurfaceKind::Grass, SurfaceKind::Wall}));

    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        log.lines[0],
        std::regex(
            R"(track 'test_loop': mover 'Windmill_mover_spin' spin every 4\.000 s, \d+ triangles \(0 degenerate dropped\), surface up to \d+\.\d{6} m/s)")))
        << log.lines[0];
    EXPECT_TRUE(std::regex_match(
        log.lines[1],
        std::regex(
            R"(track 'test_loop': \d+ triangles \(\d+ degenerate dropped\), start at Vec3 \{ x: -20\.000000, y: 0\.500000, z: 40\.000000 \}, 3 checkpoints, 1 special blocks, 1 water volumes, 1 movers, bounds Vec3 \{ .* \}\.\.Vec3 \{ .* \})")))
        << log.lines[1];
}

TEST(TrackGather, ReportsEveryProblemOfTheMapInOneMessage) {
    MapFixture map;
    map.node("Road", map.road);
    map.node("Start", std::nullopt, {0, 1, 0});
    map.node("Effect_Bogus", map.marker);
    map.node("start.001", std::nullopt, {0, 1, 5});
    EXPECT_EQ(problems_of(map),
              "track 'm' at mem cannot be used:\n"
              "  - 'Effect_Bogus': unknown effect 'bogus'. Known: " +
                  known_effects() +
                  "\n"
                  "  - 2 start markers ('Start', 'start.001'), but a track has exactly one `start`\n"
                  "  - expected exactly one `finish` mesh, found 0");

    MapFixture markers_only;
    markers_only.node("Finish", markers_only.marker);
    EXPECT_EQ(problems_of(markers_only),
              "track 'm' at mem cannot be used:\n"
              "  - no `start` marker. A track has exactly one, where every run begins\n"
              "  - no collision geometry");
}

TEST(TrackGather, NodeNamesDecideWhatANodeIs) {
    struct Case {
        std::function<void(MapFixture&)> add;
        std::string problem;
    };
    const Case cases[] = {
        {[](MapFixture& m) { m.node("Reset_Zone", m.marker); },
         "'Reset_Zone': reset zones were removed, since where the car goes is always up to the driver. "
         "Delete this "
         "marker from the map"},
        {[](MapFixture& m) { m.node("start_2"); },
         "'start_2': numbered start slots were replaced by a single marker named `start`. Keep one, name it "
         "`start` "
         "and delete the others"},
        // A keyword is a substring, and start comes before mover_.
        {[](MapFixture& m) { m.node("mover_start"); },
         "2 start markers ('Start', 'mover_start'), but a track has exactly one `start`"},
        {[](MapFixture& m) { m.node("restart_gate"); },
         "2 start markers ('Start', 'restart_gate'), but a track has exactly one `start`"},
        {[](MapFixture& m) { m.node("FINISH.003", m.marker); },
         "expected exactly one `finish` mesh, found 2"},
        {[](MapFixture& m) { m.node("checkpoint_finish", m.marker); },
         "expected exactly one `finish` mesh, found 2"},
        {[](MapFixture& m) { m.node("Checkpoint", m.marker); }, "'Checkpoint': checkpoint without a number"},
        {[](MapFixture& m) { m.node("Checkpoint_4", m.marker); },
         "checkpoint numbers must run 1..N without gaps, found [1, 2, 4]"},
        {[](MapFixture& m) { m.node("Ramp", m.marker); },
         "mesh 'Ramp' uses material '', which names no surface. Name the material after a surface (asphalt, "
         "concrete, kerb, dirt, gravel, grass, turf, sand, ice, snow, metal, wood, plastic, wall, mud), tag "
         "the "
         "mesh `material_<surface>`, or name it `no_col_` if it is decoration."},
        {[](MapFixture& m) {
             m.node("Effect_Spring", m.marker, {0, 0, 0}, R"({"effect_secs": 1})");
         },
         "'Effect_Spring': a spring pad acts at once and lasts no time, so it takes neither `effect_secs` "
         "nor "
         "`effect_until_reset`"},
        {[](MapFixture& m) { m.node("Lift_mover_spin", m.metal_box); },
         "'Lift_mover_spin': a mover needs a `mover_period` custom property, its cycle in seconds"},
    };
    for (const Case& c : cases) EXPECT_EQ(problem_with(c.add), c.problem);
}

TEST(TrackGather, SomeNodesAddNothingToTheSimulation) {
    MapFixture map;
    map.basics();
    map.node("FINISH");  // no mesh: no finish box
    map.node("Sky_Dome", map.road, {0, 50, 0});
    const std::uint32_t decoration = map.node("road_no_col", map.road, {0, 5, 0});
    map.glb.add_child(decoration, map.node("Road", map.road, {0, 5, 0}));  // walked: 5 m above its parent
    // A mesh without vertices hides its subtree, finish and all. It is drawn
    // as points, which the drawing makes nothing of: as triangles without
    // positions, the drawing (and so the reader) would refuse the map.
    const std::uint32_t empty_mesh = map.glb.add_box_mesh({1, 1, 1}, std::nullopt);
    nlohmann::json& primitive = map.glb.json()["meshes"][empty_mesh]["primitives"][0];
    primitive["attributes"]["NORMAL"] = primitive["attributes"]["POSITION"];
    primitive["attributes"].erase("POSITION");
    primitive.erase("indices");
    primitive["mode"] = 0;
    const std::uint32_t hidden = map.node("Props", empty_mesh);
    map.glb.add_child(hidden, map.node("Finish", map.marker));
    map.node("Trigger_Box_phys_trigger_a", map.marker);  // not a feature of any piece: just kept

    const common::Result<Gathered> g = gather(map);
    ASSERT_TRUE(g) << g.error().message;
    const Builder& b = g->builder;
    EXPECT_EQ(b.triangles.size(), 4u);  // the two road planes
    EXPECT_EQ(b.triangles[0].a.y.to_f64() + b.triangles[3].a.y.to_f64(), 10.0);
    EXPECT_EQ(b.finishes.size(), 1u);
    EXPECT_EQ(b.triggers.size(), 1u);
    EXPECT_EQ(g->checkpoints.size(), 2u);
}

TEST(TrackGather, LifeMeshesAreNoSolids) {
    // A life mesh is scenery that moves, whatever material it wears; its
    // children are walked like any other node's. The marker's letter case
    // counts: Kite_LIFE_1 is an ordinary solid.
    MapFixture map;
    map.basics();
    const std::uint32_t airliner = map.node("Far_life_airliner", map.metal_box, {0, 900, 3500});
    map.glb.add_child(airliner, map.node("Road", map.road, {0, -895, -3500}));  // 5 m above the road
    map.node("Kite_LIFE_1", map.metal_box, {0, 14, 40});
    const common::Result<Gathered> g = gather(map);
    ASSERT_TRUE(g) << g.error().message;
    const std::size_t box = 12;
    ASSERT_EQ(g->builder.triangles.size(), 4u + box);  // the two road planes and the kite
    for (const auto& t : g->builder.triangles) EXPECT_LT(t.a.y.to_f64(), 20.0);
}

// A road mesh named `name` of `corners` vertices in a row (a zigzag that
// makes triangles in any mode), drawn in `mode`, with indices when given.
std::uint32_t drawn_mesh(MapFixture& map, std::string_view name, std::uint8_t mode, std::uint32_t corners,
                         std::optional<std::vector<std::uint32_t>> indices = std::nullopt) {
    std::vector<Vec3f> positions;
    for (std::uint32_t i = 0; i < corners; ++i)
        positions.push_back({static_cast<float>(i), 0.0f, static_cast<float>(i % 2)});
    const std::uint32_t at = map.glb.add_positions(positions);
    const std::optional<std::uint32_t> index =
        indices ? std::optional<std::uint32_t>(map.glb.add_indices(*indices)) : std::nullopt;
    const std::uint32_t mesh = map.glb.add_mesh(at, index, map.glb.add_material("Road"), name);
    map.glb.json()["meshes"][mesh]["primitives"][0]["mode"] = mode;
    return mesh;
}

// The simulation, the server and the drawing make the same triangles of a
// map or refuse it alike: a mesh the car drives on is a triangle list, and no
// mesh, decoration or not, holds a primitive the drawing cannot make
// triangles of.
TEST(TrackGather, EveryReaderMakesTheSameTrianglesOrNone) {
    constexpr std::uint8_t lines = 1;
    constexpr std::uint8_t list = 4;
    constexpr std::uint8_t strip = 5;
    constexpr std::uint8_t fan = 6;
    const std::string not_driven =
        ", but the car drives on triangle lists only. Export the mesh triangulated, or name it `no_col_` if "
        "it "
        "is decoration.";
    struct Case {
        std::string what;
        std::function<void(MapFixture&)> add;
        std::string problem;  // empty: the map is usable
    };
    const Case cases[] = {
        {"a collidable strip",
         [](MapFixture& m) {
             m.node("Ramp", drawn_mesh(m, "RampMesh", strip, 5), {0, 0, 30});
         },
         "'Ramp': mesh 'RampMesh': primitive 0 is drawn in triangle strip mode" + not_driven},
        {"a collidable fan",
         [](MapFixture& m) {
             m.node("Ramp", drawn_mesh(m, "RampMesh", fan, 4), {0, 0, 30});
         },
         "'Ramp': mesh 'RampMesh': primitive 0 is drawn in triangle fan mode" + not_driven},
        {"collidable lines",
         [](MapFixture& m) {
             m.node("Rail", drawn_mesh(m, "", lines, 4), {0, 0, 30});
         },
         "'Rail': mesh 3: primitive 0 is drawn in lines mode" + not_driven},
        {"a collidable list of 4 indices",
         [](MapFixture& m) {
             m.node("Ramp", drawn_mesh(m, "RampMesh", list, 4, {{0, 1, 2, 3}}), {0, 0, 30});
         },
         "mesh 'RampMesh': primitive 0 is a triangle list of 4 indices, and a triangle list takes a multiple "
         "of three"},
        {"a decoration list of 4 indices",
         [](MapFixture& m) {
             m.node("Flag_no_col", drawn_mesh(m, "FlagMesh", list, 4, {{0, 1, 2, 3}}), {0, 0, 30});
         },
         "mesh 'FlagMesh': primitive 0 is a triangle list of 4 indices, and a triangle list takes a multiple "
         "of three"},
        {"a list of 5 vertices that no node uses", [](MapFixture& m) { drawn_mesh(m, "Spare", list, 5); },
         "mesh 'Spare': primitive 0 is a triangle list of 5 indices, and a triangle list takes a multiple of "
         "three"},
        {"a decoration fan of 2",
         [](MapFixture& m) {
             m.node("Flag_no_col", drawn_mesh(m, "FlagMesh", fan, 2), {0, 0, 30});
         },
         "mesh 'FlagMesh': primitive 0 is a triangle fan of 2 indices, and a triangle fan takes at least "
         "three"},
        {"a strip on a mover",
         [](MapFixture& m) {
             m.node("Lift_mover_spin", drawn_mesh(m, "LiftMesh", strip, 5), {0, 0, 30},
                    R"({"mover_period": 4})");
         },
         "'Lift_mover_spin': mesh 'LiftMesh': primitive 0 is drawn in triangle strip mode" + not_driven},
        {"a decoration strip", [](MapFixture& m) { m.node("Flag_no_col", drawn_mesh(m, "F", strip, 5)); },
         ""},
        {"decoration lines", [](MapFixture& m) { m.node("Wire_no_col", drawn_mesh(m, "W", lines, 3)); }, ""},
        {"a strip as a checkpoint's box",
         [](MapFixture& m) {
             m.node("Checkpoint_3", drawn_mesh(m, "Gate", strip, 5), {0, 2, 8});
         },
         ""},
        {"a collidable list of 6",
         [](MapFixture& m) {
             m.node("Ramp", drawn_mesh(m, "R", list, 6), {0, 0, 30});
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = problem_with(c.add);
        EXPECT_EQ(said, c.problem.empty() ? "<usable>" : c.problem);
    }
}

// test_loop with one mesh added, as an author might hand it over: the reader
// refuses what the drawing makes otherwise or cannot draw, one sentence
// naming the mesh, and takes a plain list.
TEST(TrackLoad, TestLoopWithAMeshAddedLoadsOnlyAsItIsDrawn) {
    const std::filesystem::path loop =
        std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
    std::ifstream in(loop, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const common::Result<Track> plain = Track::from_glb(bytes, "test_loop", "mem");
    ASSERT_TRUE(plain) << plain.error().message;
    const std::size_t triangles = plain->collision.triangles.size();
    struct Case {
        std::string what;
        tests::AddedMesh mesh;
        std::string problem;  // empty: it loads
    };
    const Case cases[] = {
        {"a collidable strip of 5",
         {"Extra", 5, 5, std::nullopt},
         "'Extra': mesh 'ExtraMesh': primitive 0 is drawn in triangle strip mode, but the car drives on "
         "triangle lists only. Export the mesh triangulated, or name it `no_col_` if it is decoration."},
        {"a collidable list of 4 indices",
         {"Extra", 4, 4, {{0, 1, 2, 3}}},
         "mesh 'ExtraMesh': primitive 0 is a triangle list of 4 indices, and a triangle list takes a "
         "multiple of three"},
        {"a decoration list of 4 indices",
         {"Extra_no_col", 4, 4, {{0, 1, 2, 3}}},
         "mesh 'Extra_no_colMesh': primitive 0 is a triangle list of 4 indices, and a triangle list takes a "
         "multiple of three"},
        {"a collidable list of 6", {"Extra", 4, 6, std::nullopt}, ""},
        // What the drawing refuses of a mesh's vertices, on a mesh the car
        // meets and on decoration alike: a bone past the skin's one joint
        // and past what a vertex can name, and a primitive without positions.
        {"a collidable skinned mesh with bone 300",
         {"Extra", 4, 6, std::nullopt, 300},
         "mesh 'ExtraMesh': primitive 0 names bone 300 for vertex 0 in JOINTS_0, and a vertex's bones are "
         "numbered 0 to 255"},
        {"a decoration skinned mesh with bone 300",
         {"Extra_no_col", 4, 6, std::nullopt, 300},
         "mesh 'Extra_no_colMesh': primitive 0 names bone 300 for vertex 0 in JOINTS_0, and a vertex's bones "
         "are numbered 0 to 255"},
        {"a collidable skinned mesh with bone 0", {"Extra", 4, 6, std::nullopt, 0}, ""},
        {"a collidable mesh without positions",
         {"Extra", 4, 6, std::nullopt, std::nullopt, false},
         "mesh 'ExtraMesh': primitive 0 has no POSITION to place its vertices"},
        {"a decoration mesh without positions",
         {"Extra_no_col", 4, 6, std::nullopt, std::nullopt, false},
         "mesh 'Extra_no_colMesh': primitive 0 has no POSITION to place its vertices"},
        {"a collidable list reaching past its positions",
         {"Extra", 4, 3, {{0, 1, 5}}},
         "mesh 'ExtraMesh': primitive 0 has vertex index 5, past its 3 positions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> crafted = tests::with_mesh_added(bytes, c.mesh);
        ASSERT_FALSE(crafted.empty());
        const common::Result<Track> track = Track::from_glb(crafted, "crafted", "mem");
        if (c.problem.empty()) {
            ASSERT_TRUE(track) << track.error().message;
            EXPECT_EQ(track->collision.triangles.size(), triangles + 2);
        } else {
            ASSERT_FALSE(track);
            EXPECT_EQ(track.error().message, "track 'crafted' at mem cannot be used:\n  - " + c.problem);
        }
    }
}

// A name or a path from outside stands in a refusal escaped and cut as a log
// line shows it: no control of it reaches the sentence, it cannot forge a
// line after it, and 3,000 letters do not set the sentence's length. The
// list's own line breaks stay.
TEST(TrackLoad, NamesAndPathsInARefusalAreEscapedAndCut) {
    const std::filesystem::path loop =
        std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
    std::ifstream in(loop, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const std::string fault = ": primitive 0 has vertex index 5, past its 3 positions";
    struct Case {
        std::string what;
        std::string node;
        std::string track;
        std::string source;
        std::string said;
    };
    const Case cases[] = {
        {"an escape in the mesh's name", "Sail\x1b[2J", "crafted", "mem",
         "track 'crafted' at mem cannot be used:\n  - mesh 'Sail\\u{1b}[2JMesh'" + fault},
        {"a forged line in the mesh's name", "Sail\r\n[2027-01-04T00:00:00.000Z error MODEL FORGED]",
         "crafted", "mem",
         "track 'crafted' at mem cannot be used:\n  - mesh 'Sail\\r\\n[2027-01-04T00:00:00.000Z error MODEL "
         "FORGED]Mesh'" +
             fault},
        {"3,000 letters of a mesh's name", std::string(3000, 'a'), "crafted", "mem",
         "track 'crafted' at mem cannot be used:\n  - mesh '" + std::string(99, 'a') + "\u2026'" + fault},
        {"the track's name and its path", "Extra", "crafted\x1b[31m",
         "/tmp/x\r\n" + std::string(3000, 'b') + ".glb",
         "track 'crafted\\u{1b}[31m' at /tmp/x\\r\\n" + std::string(389, 'b') +
             "\u2026 cannot be used:\n  - mesh 'ExtraMesh'" + fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> crafted = tests::with_mesh_added(bytes, {c.node, 4, 3, {{0, 1, 5}}});
        ASSERT_FALSE(crafted.empty());
        const common::Result<Track> track = Track::from_glb(crafted, c.track, c.source);
        ASSERT_FALSE(track);
        EXPECT_EQ(track.error().message, c.said);
        EXPECT_EQ(track.error().message.find('\r'), std::string::npos);
        EXPECT_EQ(track.error().message.find('\x1b'), std::string::npos);
        EXPECT_LT(track.error().message.size(), 1000u);
    }
}

// A crate piece of one box body; `release` is its piece_release_secs.
void add_crate(MapFixture& map, std::string name, std::optional<double> release, Vec3f at) {
    const std::string extras =
        release ? fmt::format(R"({{"piece_kind": "crate", "piece_release_secs": {}}})", *release)
                : std::string(R"({"piece_kind": "crate"})");
    const std::uint32_t piece = map.node(std::move(name), std::nullopt, at, extras);
    map.glb.add_child(piece, map.node("phys_body_box", std::nullopt, {0, 0, 0},
                                      R"({"body_shape": "box", "body_size": [1, 1, 1], "body_mass": 10,
                                          "body_material": "wood", "body_density": 500})"));
}

TEST(TrackGather, HoldersOpenOnTheirPiecesRelease) {
    const std::string holder =
        R"({"mover_holds": "phys_piece_crate", "mover_open_way": "turn", "mover_open": 90,
                                   "mover_open_secs": 0.5, "mover_open_delay_secs": 0.1})";
    MapFixture map;
    map.basics();
    add_crate(map, "phys_piece_crate.001", 1.0, {0, 1, 0});
    add_crate(map, "phys_piece_loose", 2.0, {5, 1, 0});
    add_crate(map, "phys_piece_stuck", std::nullopt, {-5, 1, 0});
    map.node("Gate_mover_holder", map.metal_box, {0, 3, 0}, holder);
    const common::Result<Gathered> g = gather(map);
    ASSERT_TRUE(g) << g.error().message;
    const Builder& b = g->builder;
    // Its own delay, the piece's release and 241 ticks.
    EXPECT_EQ(std::get<sim::movers::Holder>(b.movers[0].motion).delay, 20u + 200u + 241u);
    ASSERT_EQ(b.pieces.pieces.size(), 3u);
    EXPECT_FALSE(b.pieces.pieces[0].held);  // its holder lets it go
    EXPECT_TRUE(b.pieces.pieces[1].held);   // it lets itself go
    EXPECT_FALSE(b.pieces.pieces[2].held);  // it is never let go
    EXPECT_EQ(b.densities.size(), 3u);

    EXPECT_EQ(problem_with([&](MapFixture& m) {
                  add_crate(m, "phys_piece_crate", std::nullopt, {0, 1, 0});
                  m.node("Gate_mover_holder", m.metal_box, {0, 3, 0}, holder);
              }),
              "'Gate_mover_holder': it holds 'phys_piece_crate', which has no release time "
              "(`piece_release_secs`) to "
              "open at");
    EXPECT_EQ(problem_with([&](MapFixture& m) {
                  m.node("Gate_mover_holder", m.metal_box, {0, 3, 0}, holder);
              }),
              "'Gate_mover_holder': `mover_holds` names 'phys_piece_crate', which is no piece of the track");
}

// One variation of the basics map at a time, for the drive hash.
struct Variant {
    std::string start = "Start";
    std::string checkpoint = "Checkpoint_1";
    bool swap_roads = false;
    bool nudge_vertex = false;
    bool with_mover = false;
};

std::vector<std::uint8_t> variant_bytes(const Variant& v) {
    MapFixture map;
    // A square apron; one corner may sit one unit in the last place further out.
    const float corner = v.nudge_vertex ? std::nextafter(5.0f, 6.0f) : 5.0f;
    const std::uint32_t second_road =
        map.glb.add_mesh(map.glb.add_positions({{-5, 0, -5}, {5, 0, -5}, {corner, 0, 5}, {-5, 0, 5}}),
                         map.glb.add_indices({0, 2, 1, 0, 3, 2}), map.glb.add_material("Concrete"));
    if (v.swap_roads) map.node("Apron", second_road, {0, 0, 50});
    map.basics(v.start, v.checkpoint);
    if (!v.swap_roads) map.node("Apron", second_road, {0, 0, 50});
    if (v.with_mover) map.node("Fan_mover_spin", map.metal_box, {0, 3, 0}, R"({"mover_period": 2})");
    return map.glb.build();
}

TEST(TrackHashes, TheDriveHashFollowsWhatTheCarMeetsAndNothingElse) {
    const auto read_variant = [](const Variant& v) {
        common::Result<Track> t = Track::from_glb(variant_bytes(v), "m", "mem");
        EXPECT_TRUE(t) << t.error().message;
        return t ? std::pair{t->drive_hash, t->file_hash} : std::pair<DriveHash, Sha256Digest>{};
    };
    const auto [drive, file] = read_variant({});
    EXPECT_EQ(file, sha256(variant_bytes({})));

    for (const Variant& same : {Variant{.start = "start.001"}, Variant{.checkpoint = "gate_checkpoint_001"},
                                Variant{.swap_roads = true}}) {
        const auto [d, f] = read_variant(same);
        EXPECT_EQ(d, drive) << same.start << " " << same.checkpoint;
        EXPECT_NE(f, file);
    }
    for (const Variant& other : {Variant{.nudge_vertex = true}, Variant{.with_mover = true}}) {
        EXPECT_NE(read_variant(other).first, drive);
    }
    // Reading is a pure function of the bytes.
    EXPECT_EQ(read_variant({}).first, drive);
}

TEST(TrackGather, RefusesFilesThatAreNoSingleGlb) {
    MapFixture map;
    map.basics();
    const std::string text_gltf = map.glb.json_text();
    const common::Result<Gathered> text = Track::gather(
        {reinterpret_cast<const std::uint8_t*>(text_gltf.data()), text_gltf.size()}, "m", "maps/m/map.glb");
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().message.starts_with("track 'm' at maps/m/map.glb is not a valid GLB: "))
        << text.error().message;

    const std::vector<std::uint8_t> no_bin =
        tests::pack_glb(R"({"asset": {"version": "2.0"}})", std::nullopt);
    EXPECT_EQ(Track::gather(no_bin, "m", "mem").error().message,
              "track 'm' at mem has no binary chunk. Export as GLB, not glTF.");

    nlohmann::json doc = nlohmann::json::parse(map.glb.json_text());
    doc["buffers"].push_back({{"byteLength", 4}, {"uri", "../../etc/passwd"}});
    const std::vector<std::uint8_t> external = tests::pack_glb(doc.dump(), map.glb.bin());
    EXPECT_EQ(Track::gather(external, "m", "mem").error().message,
              "track 'm' at mem references an external buffer '../../etc/passwd'. Export as a single GLB.");
}

TEST(TrackGather, ATrackHoldsAtMost254Movers) {
    const auto with_movers = [](std::size_t n) {
        MapFixture map;
        map.basics();
        for (std::size_t i = 0; i < n; ++i) {
            map.node("Fan_mover_spin", map.metal_box, {static_cast<float>(i % 16) * 3.0f, 3, 0},
                     R"({"mover_period": 2})");
        }
        return read(map);
    };
    const common::Result<Track> most = with_movers(254);
    ASSERT_TRUE(most) << most.error().message;
    EXPECT_EQ(most->movers.size(), 254u);
    const common::Result<Track> one_more = with_movers(255);
    ASSERT_FALSE(one_more);
    EXPECT_EQ(one_more.error().message,
              "track 'm' at mem cannot be used:\n  - 255 movers, but a track may have at most 254");
}

TEST(TrackBuild, RefusesMoversTheSimulationCannotRun) {
    struct Case {
        const char* name;
        const char* extras;
        const char* message;
    };
    const Case cases[] = {
        {"Drum_mover_roll",
         R"({"mover_period": 2, "mover_travel": 4, "mover_radius": 1, "mover_axis": [0, 0, 1]})",
         "track 'm' at mem: mover 'Drum_mover_roll': a roll runs along the ground, never straight up or "
         "down, and "
         "its axis is Vec3 { x: 0.000000, y: 1.000000, z: -0.000000 }"},
        {"Drum_mover_roll", R"({"mover_period": 2, "mover_travel": 4, "mover_radius": 1e-50})",
         "track 'm' at mem: mover 'Drum_mover_roll': a roll needs a radius above 0 to roll on, got 0.000000"},
        {"Fan_mover_spin", R"({"mover_period": 0.01})",
         "track 'm' at mem: mover 'Fan_mover_spin' (spin, 0.010 s) moves its surface at 942.477796 m/s, past "
         "the "
         "80.000000 m/s a mover may reach. Lengthen `mover_period`, or make the mover smaller"},
    };
    for (const Case& c : cases) {
        MapFixture map;
        map.basics();
        map.node(c.name, map.metal_box, {0, 3, 0}, c.extras);
        const common::Result<Track> t = read(map);
        ASSERT_FALSE(t) << c.name;
        EXPECT_EQ(t.error().message, c.message);
    }
}

TEST(TrackLoad, NamesTheTrackAfterItsFolder) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "velarkin_track_test" / "alpine";
    std::filesystem::create_directories(dir);
    MapFixture map;
    map.basics();
    const std::vector<std::uint8_t> bytes = map.bytes();
    std::ofstream(dir / "map.glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    const common::Result<Track> track = Track::load(dir / "map.glb");
    ASSERT_TRUE(track) << track.error().message;
    EXPECT_EQ(track->name, "alpine");
    EXPECT_EQ(track->file_hash, sha256(bytes));

    EXPECT_EQ(Track::load("map.glb").error().message.substr(0, 20), "cannot read track ma");
    std::filesystem::current_path(dir);
    EXPECT_EQ(Track::load("map.glb").error().message, "track path map.glb has no parent folder to name it");
    EXPECT_EQ(Track::load(dir / "none.glb").error().message,
              "cannot read track " + (dir / "none.glb").string() + ": No such file or directory");
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(dir.parent_path());
}

// Cut and flipped map files are refused or read, never more.
TEST(TrackGather, BrokenBytesNeverStopTheProgram) {
    MapFixture map;
    map.basics();
    map.node("Fan_mover_spin", map.metal_box, {0, 3, 0}, R"({"mover_period": 2})");
    const std::vector<std::uint8_t> good = map.bytes();
    common::PanicCatcher catcher;
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (std::size_t cut = 0; cut < good.size(); cut += 7) {
        const std::vector<std::uint8_t> head(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_NO_THROW((void)Track::from_glb(head, "m", "mem")) << cut;
    }
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> bytes = good;
        for (int flips = 1 + static_cast<int>(next() % 4); flips > 0; --flips) {
            bytes[next() % bytes.size()] ^= static_cast<std::uint8_t>(1u << (next() % 8));
        }
        try {
            (void)Track::from_glb(bytes, "m", "mem");
        } catch (const common::PanicCaught& caught) {
            ADD_FAILURE() << round << ": " << caught.what();
        }
    }
}

}  // namespace
}  // namespace game::track
