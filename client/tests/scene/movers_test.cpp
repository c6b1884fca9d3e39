// The track's movers and loose bodies on graphs and tracks built in code:
// pairing at load with its refusals and its log lines, the quarter-tick
// grid, lamps and wheels, and bodies drawn between their last two ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/scene/movers.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene::movers_test {
namespace {

namespace ks = kelvane_impl::scene;
namespace sm = game::sim::movers;
using ks::graph::NodeHandle;

class MoverLog {
public:
    MoverLog() { common::log::set_test_sink(&MoverLog::keep, this); }
    ~MoverLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    std::string all() const {
        std::string out;
        for (const auto& line : lines_) out += line + "\n";
        return out;
    }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<MoverLog*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

NodeHandle cube_at(ks::graph::Graph& graph, const std::string& name, glm::vec3 size, glm::vec3 at = {}) {
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            ks::mesh::surface::SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), size))));
    auto material =
        kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
            kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
    return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                     ks::transform::TransformBuilder().with_local_position(at).build()))
        .with_surfaces({ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(material).build()})
        .build(graph);
}

NodeHandle pivot_at(ks::graph::Graph& graph, const std::string& name, glm::vec3 at = {},
                    glm::quat turn = {1, 0, 0, 0}) {
    return ks::pivot::PivotBuilder(
               ks::base::BaseBuilder().with_name(name).with_local_transform(ks::transform::TransformBuilder()
                                                                                .with_local_position(at)
                                                                                .with_local_rotation(turn)
                                                                                .build()))
        .build(graph);
}

sm::Mover spinner(const std::string& name, std::uint64_t period, glm::vec3 pivot = {}) {
    sm::Mover m;
    m.name = std::make_shared<const std::string>(name);
    m.motion = sm::Spin{};
    m.pivot = game::sim::Vec3::from_f32(pivot.x, pivot.y, pivot.z);
    m.axis = game::sim::Vec3::from_f32(0.0f, 1.0f, 0.0f);
    m.period = period;
    return m;
}

sm::Profile profile(std::initializer_list<std::pair<sm::StageKind, std::uint32_t>> stages) {
    sm::Profile p;
    for (const auto& [kind, ticks] : stages) {
        p.stages[p.count].kind = kind;
        p.stages[p.count].ticks = ticks;
        ++p.count;
    }
    return p;
}

// The named node list of the node pass for one node.
scene::movers::NamedMovers named(const ks::graph::Graph& graph, NodeHandle node) {
    MoverNode entry;
    entry.node = node;
    entry.rest_rotation = *graph[node].base().local_transform().local_rotation();
    entry.offset = *graph[node].base().local_transform().local_position();
    return {{std::string(graph[node].base().name().text()), entry}};
}

TEST(MoverLoad, AParentTurnedAHundredthOfADegreeIsRefusedAndThreeThousandthsPass) {
    struct Case {
        float degrees;
        bool passes;
    };
    for (const Case c : {Case{0.01f, false}, Case{0.003f, true}, Case{0.0f, true}}) {
        SCOPED_TRACE(c.degrees);
        ks::Scene scene = ks::Scene::create();
        auto& g = scene.graph;
        const NodeHandle parent =
            pivot_at(g, "Holder", {}, glm::angleAxis(glm::radians(c.degrees), glm::vec3(0, 1, 0)));
        const NodeHandle mover = cube_at(g, "Blade_mover_spin", {1, 1, 1});
        g.link_nodes(mover, parent);
        g.update_hierarchical_data_for(g.root());
        game::track::Track track;
        track.movers.push_back(spinner("Blade_mover_spin", 100));
        const auto gathered = scene::movers::gather(g, track, "t", named(g, mover), {});
        EXPECT_EQ(gathered.has_value(), c.passes);
        if (!c.passes) {
            EXPECT_TRUE(gathered.error().message.starts_with(
                "track 't': the mover 'Blade_mover_spin' hangs under a node that is moved or turned ("))
                << gathered.error().message;
        }
    }
}

TEST(MoverLoad, MissingNodesAreRefusedByName) {
    ks::Scene scene = ks::Scene::create();
    game::track::Track track;
    track.movers.push_back(spinner("Gate_mover_swing", 10));
    auto gathered = scene::movers::gather(scene.graph, track, "t", {}, {});
    ASSERT_FALSE(gathered);
    EXPECT_EQ(gathered.error().message,
              "track 't': the mover 'Gate_mover_swing' has no node of that name in the "
              "render model");

    game::track::Track with_body;
    game::sim::bodies::BodySpec body;
    body.name = std::make_shared<const std::string>("phys_body_crate");
    with_body.pieces.bodies.push_back(body);
    gathered = scene::movers::gather(scene.graph, with_body, "t", {}, {});
    ASSERT_FALSE(gathered);
    EXPECT_EQ(gathered.error().message,
              "track 't': the body 'phys_body_crate' has no node of that name in the render model");
}

TEST(MoverLoad, NoColPartsStayOutOfTheDrawnBoxAndLampsAndWheelsAreFound) {
    ks::Scene scene = ks::Scene::create();
    auto& g = scene.graph;
    const NodeHandle mover = pivot_at(g, "Mill_mover_spin", {0, 2, 0});
    const NodeHandle blade = cube_at(g, "Blade", {2, 2, 2});  // a unit cube scaled: ±1 m
    g.link_nodes(blade, mover);
    const NodeHandle hidden = pivot_at(g, "Collider_NO_COL");
    g.link_nodes(hidden, mover);
    g.link_nodes(cube_at(g, "Far", {1, 1, 1}, {50, 0, 0}), hidden);
    const NodeHandle on = pivot_at(g, "Lamp_Alert_On_cycle_wheel");
    g.link_nodes(on, mover);
    const NodeHandle off = pivot_at(g, "lamp_alert_off");
    g.link_nodes(off, mover);
    const NodeHandle wheel = pivot_at(g, "Cycle_Wheel.001", {1, 0, 0});
    g.link_nodes(wheel, mover);
    g.update_hierarchical_data_for(g.root());

    game::track::Track track;
    track.movers.push_back(spinner("Mill_mover_spin", 100, {0, 2, 0}));
    MoverLog log;
    const auto gathered = scene::movers::gather(g, track, "t", named(g, mover), {});
    ASSERT_TRUE(gathered) << gathered.error().message;
    // The collided box is empty without triangles, so the distance is large.
    EXPECT_TRUE(
        log.has("track model 't': mover 'Mill_mover_spin' drawn [-1, 1, -1]..[1, 3, 1], collided "
                "[3.4028235e+38, 3.4028235e+38, 3.4028235e+38]..[-3.4028235e+38, -3.4028235e+38, "
                "-3.4028235e+38], 340282346638528859811704183484516925440.000 m apart"))
        << log.all();
    EXPECT_TRUE(log.has("track model 't': 1 moving parts"));
    EXPECT_TRUE(log.has("track model 't': 0 bodies in 0 pieces"));
    ASSERT_EQ(gathered->movers.size(), 1u);
    const MoverNode& n = gathered->movers[0];
    ASSERT_EQ(n.lamps.size(), 2u);
    for (const MoverLamp& lamp : n.lamps) EXPECT_EQ(lamp.lit_while_moving, lamp.node == on);
    ASSERT_EQ(n.spinners.size(), 1u);  // a lamp's name holding the wheel's word is a lamp only
    EXPECT_EQ(n.spinners[0].node, wheel);
    EXPECT_EQ(n.spinners[0].rest_position, glm::vec3(1, 0, 0));
    EXPECT_EQ(n.offset, glm::vec3(0, 2, 0));
}

TEST(MoverFrames, AlphaPicksTheQuarterTick) {
    struct Case {
        float alpha;
        std::uint32_t substep;
    };
    for (const Case c : {Case{0.0f, 0}, Case{0.2499f, 0}, Case{0.25f, 1}, Case{0.5f, 2}, Case{0.9999f, 3},
                         Case{1.0f, 3}, Case{-0.5f, 0}, Case{std::nanf(""), 0}}) {
        SCOPED_TRACE(c.alpha);
        EXPECT_EQ(scene::movers::substep_of(c.alpha), c.substep);
    }
}

TEST(MoverFrames, ProfileStagesAfterASlamStillCountAsMoving) {
    sm::Mover m = spinner("m", 6);
    m.motion = sm::Snap{profile({{sm::StageKind::Hold, 1},
                                 {sm::StageKind::Slam, 2},
                                 {sm::StageKind::Ease, 1},
                                 {sm::StageKind::Hold, 2}})};
    struct Case {
        std::uint64_t cycle;
        bool moving;
    };
    // Quarter ticks: hold 0–3, slam 4–11, ease 12–15 (after a slam), hold 16–23.
    for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}, Case{11, true}, Case{12, true},
                         Case{15, true}, Case{16, false}, Case{23, false}}) {
        SCOPED_TRACE(c.cycle);
        EXPECT_EQ(scene::movers::moving(m, c.cycle), c.moving);
    }
    EXPECT_EQ(common::testing::panic_text([&] { scene::movers::moving(m, 24); }),
              "24 substeps is past the 24 in a cycle of this profile");
    EXPECT_FALSE(scene::movers::moving(spinner("s", 6), 5));
}

struct MillScene {
    ks::Scene scene = ks::Scene::create();
    MapNodes nodes;
    game::track::Track track;
    NodeHandle mover, lamp_on, lamp_off, wheel;

    MillScene() {
        auto& g = scene.graph;
        mover = pivot_at(g, "Mill_mover_spin", {0, 2, 0});
        lamp_on = pivot_at(g, "alert_on");
        lamp_off = pivot_at(g, "alert_off");
        wheel = pivot_at(g, "cycle_wheel", {1, 0, 0});
        for (NodeHandle child : {lamp_on, lamp_off, wheel}) g.link_nodes(child, mover);
        g.update_hierarchical_data_for(g.root());
        track.movers.push_back(spinner("Mill_mover_spin", 8, {0, 2, 0}));
        auto gathered = scene::movers::gather(g, track, "t", named(g, mover), {});
        if (!gathered) ADD_FAILURE() << gathered.error().message;
        nodes.movers = std::move(gathered->movers);
    }
    glm::quat rotation(NodeHandle n) const {
        return *scene.graph[n].base().local_transform().local_rotation();
    }
    glm::vec3 position(NodeHandle n) const {
        return *scene.graph[n].base().local_transform().local_position();
    }
};

TEST(MoverFrames, ASpinnerIsPosedOneTickBehindOnTheQuarterTickGrid) {
    MillScene mill;
    struct Case {
        std::uint64_t run_tick;
        float alpha;
        float degrees;  // about +Y: 8 ticks, 32 quarter ticks a turn
    };
    for (const Case c :
         {Case{0, 0.0f, 0.0f}, Case{1, 1.0f, 33.75f}, Case{3, 0.3f, 101.25f}, Case{5, 0.0f, 180.0f}}) {
        SCOPED_TRACE(c.run_tick);
        scene::movers::place_movers(mill.nodes, mill.scene.graph, mill.track, c.run_tick, c.alpha);
        const glm::quat want = glm::angleAxis(glm::radians(c.degrees), glm::vec3(0, 1, 0));
        EXPECT_NEAR(std::abs(glm::dot(mill.rotation(mill.mover), want)), 1.0f, 1e-5f);
        EXPECT_NEAR(glm::length(mill.position(mill.mover) - glm::vec3(0, 2, 0)), 0.0f, 1e-5f);
        ASSERT_EQ(mill.nodes.carriers.movers.size(), 1u);
        EXPECT_EQ(mill.nodes.carriers.movers[0].kind, 1u);
        EXPECT_NEAR(glm::length(mill.nodes.carriers.movers[0].position - glm::vec3(0, 2, 0)), 0.0f, 1e-5f);
        // A spin has no profile: still, so the lamps lit at rest show.
        EXPECT_FALSE(mill.scene.graph[mill.lamp_on].base().visibility());
        EXPECT_TRUE(mill.scene.graph[mill.lamp_off].base().visibility());
        // The wheel stays where the map put it in the world and turns once a
        // cycle about its own vertical axis, whatever the mover does.
        const glm::quat world = mill.rotation(mill.mover) * mill.rotation(mill.wheel);
        const glm::vec3 at =
            mill.rotation(mill.mover) * mill.position(mill.wheel) + mill.position(mill.mover);
        EXPECT_NEAR(glm::length(at - glm::vec3(1, 2, 0)), 0.0f, 1e-4f);
        EXPECT_NEAR(std::abs(glm::dot(world, glm::angleAxis(glm::radians(c.degrees), glm::vec3(0, 1, 0)))),
                    1.0f, 1e-5f);
    }
}

TEST(MoverFrames, AHolderIsHiddenOnceFullyOpen) {
    MillScene mill;
    sm::Holder holder;
    holder.delay = 10;
    holder.open_ticks = 4;
    holder.open = game::sim::Fixed(1.0);
    mill.track.movers[0].motion = holder;
    scene::movers::place_movers(mill.nodes, mill.scene.graph, mill.track, 14, 1.0f);  // shown at tick 13
    EXPECT_TRUE(mill.scene.graph[mill.mover].base().visibility());
    EXPECT_EQ(mill.nodes.carriers.movers[0].kind, 1u);
    scene::movers::place_movers(mill.nodes, mill.scene.graph, mill.track, 15, 0.0f);  // tick 14
    EXPECT_FALSE(mill.scene.graph[mill.mover].base().visibility());
    EXPECT_EQ(mill.nodes.carriers.movers[0].kind, 0u);
}

TEST(MoverFrames, ANodeCountOtherThanTheTracksStops) {
    MillScene mill;
    mill.track.movers.push_back(spinner("other", 4));
    EXPECT_EQ(common::testing::panic_text(
                  [&] { scene::movers::place_movers(mill.nodes, mill.scene.graph, mill.track, 1, 0.5f); }),
              "the renderer holds 1 moving parts and the track has 2");
}

game::sim::Quat sim_quat(glm::quat q) {
    return {game::sim::Fixed(q.x), game::sim::Fixed(q.y), game::sim::Fixed(q.z), game::sim::Fixed(q.w)};
}

struct BodyScene {
    ks::Scene scene = ks::Scene::create();
    MapNodes nodes;
    std::vector<game::sim::Shared<game::sim::bodies::PieceRun>> pieces;

    explicit BodyScene(std::size_t count) {
        game::sim::bodies::PieceRun piece;
        for (std::size_t i = 0; i < count; ++i) {
            nodes.bodies.push_back(pivot_at(scene.graph, "phys_body_" + std::to_string(i)));
            game::sim::bodies::BodyState body;
            body.position = game::sim::Vec3::from_f32(static_cast<float>(i), 1.0f, 0.0f);
            piece.bodies.push_back(body);
        }
        pieces.emplace_back(std::move(piece));
        nodes.rest_poses.assign(count, RestPose{});
    }
    game::sim::bodies::PieceRun& piece() { return pieces[0].make_unique(); }
    std::vector<game::sim::bodies::BodyPose> poses() const {
        std::vector<game::sim::bodies::BodyPose> out;
        for (const auto& b : pieces[0]->bodies) out.emplace_back(b.position, b.orientation);
        return out;
    }
    void place(std::span<const game::sim::bodies::BodyPose> before, float alpha) {
        nodes.place_bodies(scene.graph, pieces, before, alpha);
    }
};

TEST(BodyFrames, BodiesAreDrawnBetweenTheirLastTwoTicks) {
    struct Case {
        float alpha;
        glm::vec3 at;
        float degrees;
    };
    for (const Case c :
         {Case{0.0f, {0, 1, 0}, 0.0f}, Case{1.0f, {2, 1, 0}, 90.0f}, Case{0.5f, {1, 1, 0}, 45.0f}}) {
        SCOPED_TRACE(c.alpha);
        BodyScene bodies(1);
        const auto before = bodies.poses();
        bodies.piece().bodies[0].position = game::sim::Vec3::from_f32(2.0f, 1.0f, 0.0f);
        bodies.piece().bodies[0].orientation =
            sim_quat(glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)));
        bodies.place(before, c.alpha);
        const auto& t = bodies.scene.graph[bodies.nodes.bodies[0]].base().local_transform();
        EXPECT_NEAR(glm::length(*t.local_position() - c.at), 0.0f, 1e-5f);
        EXPECT_NEAR(std::abs(glm::dot(*t.local_rotation(),
                                      glm::angleAxis(glm::radians(c.degrees), glm::vec3(0, 1, 0)))),
                    1.0f, 1e-5f);
        EXPECT_EQ(bodies.nodes.carriers.bodies[0].kind, 1u);
        EXPECT_EQ(bodies.nodes.rest_poses[0].state, 2u);  // it moved over the tick
    }
}

TEST(BodyFrames, OppositeSignsOfOneRotationBlendToAFiniteRotation) {
    const glm::quat q = glm::angleAxis(glm::radians(30.0f), glm::normalize(glm::vec3(1, 2, 3)));
    for (const float alpha : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(alpha);
        const glm::quat r = scene::movers::blend_rotation(q, -q, alpha);
        EXPECT_TRUE(std::isfinite(r.w) && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z));
        EXPECT_NEAR(std::abs(glm::dot(r, q)), 1.0f, 1e-5f);
    }
    // Through place_bodies as well: a body stored as −q at 0.5.
    BodyScene bodies(1);
    bodies.piece().bodies[0].orientation = sim_quat(q);
    const auto before = bodies.poses();
    bodies.piece().bodies[0].orientation = sim_quat(-q);
    bodies.place(before, 0.5f);
    const glm::quat shown =
        *bodies.scene.graph[bodies.nodes.bodies[0]].base().local_transform().local_rotation();
    EXPECT_TRUE(std::isfinite(shown.w));
    EXPECT_NEAR(std::abs(glm::dot(shown, q)), 1.0f, 1e-5f);
}

TEST(BodyFrames, AHiddenBodyIsScaledToNothingAndCarriesNothing) {
    BodyScene bodies(2);
    bodies.piece().bodies[1].lost = true;
    bodies.place({}, 1.0f);
    const auto& g = bodies.scene.graph;
    EXPECT_EQ(*g[bodies.nodes.bodies[1]].base().local_transform().local_scale(), glm::vec3(0.0f));
    EXPECT_FALSE(g[bodies.nodes.bodies[1]].base().visibility());
    EXPECT_EQ(bodies.nodes.carriers.bodies[1].kind, 0u);
    EXPECT_EQ(*g[bodies.nodes.bodies[0]].base().local_transform().local_scale(), glm::vec3(1.0f));
    EXPECT_TRUE(g[bodies.nodes.bodies[0]].base().visibility());
    EXPECT_EQ(bodies.nodes.carriers.bodies[0].kind, 1u);
    // Without poses before the tick each entry holds the pose and hidden flag.
    EXPECT_EQ(bodies.nodes.rest_poses[0].state, 0u);
    EXPECT_EQ(bodies.nodes.rest_poses[1].state, 1u);
}

TEST(BodyFrames, ARestingBodyShownOnceLeavesTheGraphAlone) {
    BodyScene bodies(3);
    const auto before = bodies.poses();
    bodies.place(before, 0.3f);  // still over the tick, first shown: placed
    EXPECT_EQ(bodies.nodes.rest_poses[0].state, 0u);
    const std::uint64_t count = bodies.scene.graph.change_count();
    bodies.place(before, 0.7f);
    EXPECT_EQ(bodies.scene.graph.change_count(), count);
    // One body moves: it alone is placed again and leaves rest.
    bodies.piece().bodies[2].position = game::sim::Vec3::from_f32(9.0f, 1.0f, 0.0f);
    bodies.place(before, 1.0f);
    EXPECT_NE(bodies.scene.graph.change_count(), count);
    EXPECT_EQ(bodies.nodes.rest_poses[2].state, 2u);
    EXPECT_EQ(bodies.nodes.rest_poses[0].state, 0u);
    EXPECT_EQ(*bodies.scene.graph[bodies.nodes.bodies[2]].base().local_transform().local_position(),
              glm::vec3(9, 1, 0));
}

TEST(BodyFrames, SurplusBodiesOnEitherSideAreIgnored) {
    BodyScene bodies(2);
    bodies.nodes.bodies.pop_back();
    bodies.nodes.rest_poses.pop_back();
    bodies.place({}, 1.0f);
    EXPECT_EQ(bodies.nodes.carriers.bodies.size(), 1u);
    BodyScene fewer(1);
    fewer.nodes.bodies.push_back(pivot_at(fewer.scene.graph, "spare"));
    fewer.place({}, 1.0f);
    EXPECT_EQ(fewer.nodes.carriers.bodies.size(), 2u);
    EXPECT_EQ(fewer.nodes.carriers.bodies[1].kind, 0u);
}

}  // namespace
}  // namespace client::scene::movers_test
