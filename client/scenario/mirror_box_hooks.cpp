// Where the mirror box rig meets the client's frame: before rendering it
// hangs the ball once and keeps its reflection bound to the car's capture;
// the camera takes the choreography's pose; in the frame tail of the update
// the frames the timeline wants are measured as the game reads them back.
// Each returns at once without a rig.
#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/scenario/runner.hpp"
#include "client/scene/env_probes.hpp"
#include "client/session/frame/track_effects.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"

namespace client::scenario {

namespace mirror_hooks_parts {

namespace ks = kelvane_impl::scene;
namespace mb = mirror_ball;

constexpr std::string_view BALL_LOG = "velarkin_client::mirror_ball";

std::string vector_text(glm::vec3 v) {
    return fmt::format("Vec3({}, {}, {})", v.x, v.y, v.z);
}

// The car's body planes, car-local, as the rig reads them.
std::vector<mb::BodyPlane> body_planes(const game::sim::car::CarParams& params) {
    std::vector<mb::BodyPlane> planes;
    for (const auto& face : params.hull.faces)
        planes.push_back(
            {{face.normal.x.to_f64(), face.normal.y.to_f64(), face.normal.z.to_f64()}, face.offset.to_f64()});
    return planes;
}

// Where a capture of the track's probes was taken from.
glm::vec3 capture_centre(const client::scene::env_probes::EnvProbes& probes, const ks::graph::Graph& graph,
                         const client::scene::env_probes::TextureResource& capture) {
    const void* identity = capture.untyped.identity();
    if (identity == probes.follow_capture.untyped.identity() && graph.is_valid_handle(probes.follow_probe))
        if (const auto* probe = graph[probes.follow_probe].cast<ks::probe::ReflectionProbe>())
            return probe->capture_position();
    for (std::size_t i = 0; i < probes.captures.size() && i < probes.positions.size(); ++i)
        if (probes.captures[i].untyped.identity() == identity) return probes.positions[i];
    common::panic("the ball's capture is one of the track's probes");
}

// The check reads the lean of white paint toward the walls, which shows in
// what the paint mirrors of them: the car wears white metallic paint all
// over, its side intakes white too, so every point the check reads is paint
// that mirrors the room. The look is put on as a player would put it on,
// through the settings, which belong to the scenario's own folder.
void paint_car_white(client::settings::GameSettings& settings, const std::function<void()>& repaint) {
    constexpr game::wire::style::Rgb WHITE{235, 235, 240};
    game::wire::style::CarStyle style;
    style.body_color = WHITE;
    style.intake_ring_color = WHITE;
    style.intake_inner_color = WHITE;
    style.paint_finish = "metallic";
    settings.set_car_style(style);
    repaint();
}

bool captures_taken(const session::TrackDrawing& drawing, const ks::graph::Graph& graph) {
    const auto& probes = drawing.map_nodes->probes;
    if (!probes || !session::frame::captures_made(graph, *probes)) return false;
    if (!graph.is_valid_handle(probes->follow_probe)) return true;
    const auto* follow = graph[probes->follow_probe].cast<ks::probe::ReflectionProbe>();
    return follow != nullptr && follow->updated;
}

void hang(ScenarioRunner& runner, ks::Scene& scene, const client::session::SessionView& s,
          const game::sim::car::CarParams& params, float clock) {
    mb::MirrorBox& box = *runner.mirror_box;
    box.room = mb::Room::load(s.identity->track_path);
    // A chrome ball lit only by the capture it is bound to.
    kelvane_material::Material paint =
        s.drawing->car_look->material(0, kelvane_core::color::Color{255, 255, 255, 255}, 0.0f, 0.0f);
    // White chrome: the paint's own colour list is the metal's tint, and a
    // material made without it would be black metal, which mirrors nothing.
    paint.set_property("paintCount", std::int32_t{1});
    paint.set_property("paintColors", std::vector<glm::vec4>{glm::vec4(1.0f)});
    paint.set_property("paintFinish", static_cast<std::uint32_t>(6));
    paint.set_property("softboxStrength", 0.0f);
    paint.set_property("stripStrength", 0.0f);
    runner.ball_material = car::car_mesh::embed(std::move(paint));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(
        ks::mesh::surface::SurfaceBuilder(
            ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
                ks::mesh::surface::SurfaceData::make_sphere(96, 96, 1.0f, glm::mat4(1.0f)))))
            .with_material(*runner.ball_material)
            .build());
    const glm::vec3 centre = mb::ball_centre(*box.room);
    runner.ball =
        ks::mesh::MeshBuilder(
            ks::base::BaseBuilder()
                .with_name("mirror_ball")
                .with_local_transform(ks::transform::TransformBuilder().with_local_position(centre).build()))
            .with_surfaces(std::move(surfaces))
            .build(scene.graph);
    box.hung_at = clock;
    box.paint_points = mb::paint_points(body_planes(params));
    const car::car_mesh::CarPose pose = car::car_mesh::car_pose(s.run->car, params);
    common::log::info(BALL_LOG, "mirror ball hung at {}, the car at {}", vector_text(centre),
                      vector_text(pose.position));
}

}  // namespace mirror_hooks_parts

void ScenarioRunner::before_rendering(kelvane_impl::scene::Scene& scene,
                                      const client::session::SessionView& s,
                                      const game::sim::car::CarParams& params, float clock,
                                      client::settings::GameSettings& settings,
                                      const std::function<void()>& repaint) {
    using namespace mirror_hooks_parts;
    if (!mirror_box || !s.drawing) return;
    const session::TrackDrawing& drawing = *s.drawing;
    if (!drawing.map_nodes || !s.track || !drawing.car_look || !s.run) return;
    if (!mirror_box->hung_at) {
        // The ball mirrors the map's captures, so it hangs once they are
        // taken: their first drawing, in software a frame of many seconds,
        // then falls before the choreography's timeline rather than in it.
        if (!captures_taken(drawing, scene.graph)) return;
        paint_car_white(settings, repaint);
        hang(*this, scene, s, params, clock);
    }
    mb::MirrorBox& box = *mirror_box;
    const car::car_mesh::CarPose pose = car::car_mesh::car_pose(s.run->car, params);
    box.car_rotation = pose.orientation;
    box.car_position = pose.position;
    const auto& probes = drawing.map_nodes->probes;
    if (!probes || probes->captures.empty()) return;
    const auto [first, second, blend] = probes->mirror_for_car(pose.position);
    const std::pair<const void*, const void*> pair{first.untyped.identity(), second.untyped.identity()};
    auto guard = ball_material->untyped.lock();
    auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data()) : nullptr;
    if (m == nullptr) common::panic("the ball's material is embedded");
    if (bound_captures != pair) {
        m->bind("envMap", kelvane_material::MaterialResourceBinding(first));
        m->bind("envMapNext", kelvane_material::MaterialResourceBinding(second));
        // The room is a closed box the captures saw from their own centres;
        // read that way, the ball mirrors the room from where it hangs.
        const auto [least, most] = box.room->box();
        m->set_property("envCentre", capture_centre(*probes, scene.graph, first));
        m->set_property("envCentreNext", capture_centre(*probes, scene.graph, second));
        m->set_property("envBoxMin", least);
        m->set_property("envBoxMax", most);
        m->set_property("envBoxed", 1.0f);
    }
    m->set_property("envBlend", blend);
    bound_captures = pair;
}

namespace mirror_hooks_parts {

// The rig's clock: the time since the ball was hung, standing still while a
// wanted frame waits for a slow frame to show it.
std::optional<float> since_hung(std::optional<mb::MirrorBox>& box, float clock) {
    if (!box || !box->hung_at) return std::nullopt;
    return box->clock(clock - *box->hung_at);
}

}  // namespace mirror_hooks_parts

std::optional<mirror_ball::CameraOverride> ScenarioRunner::mirror_camera(float clock) {
    const auto a = mirror_hooks_parts::since_hung(mirror_box, clock);
    if (!a) return std::nullopt;
    mirror_box->drawn_at = *a;
    return mirror_box->camera(*a);
}

std::optional<mirror_ball::WantedFrame> ScenarioRunner::mirror_frame_due(float clock) {
    using namespace mirror_hooks_parts;
    const auto a = since_hung(mirror_box, clock);
    if (!a) return std::nullopt;
    mb::MirrorBox& box = *mirror_box;
    std::optional<mb::WantedFrame> due = box.take_due(*a, box.drawn_at);
    if (!due && mb::MirrorBox::done(*a) && !facts.walk_done) {
        // When the check ended tells a judged run from one that ran out of ticks.
        common::log::info(BALL_LOG, "mirror check done {:.1f} s after hanging the ball, at tick {}", *a,
                          ticks_counted);
        facts.walk_done = true;
    }
    return due;
}

std::vector<std::uint8_t> ScenarioRunner::mirror_view_seen(std::uint32_t view,
                                                           const mirror_ball::FrameView& frame) {
    mirror_ball::Measured measured = mirror_box->measure(view, frame);
    MirrorFacts& f = facts.mirror;
    f.paint.insert(f.paint.end(), measured.paint.begin(), measured.paint.end());
    f.samples.insert(f.samples.end(), measured.samples.begin(), measured.samples.end());
    ++f.poses_read;
    return std::move(measured.marked);
}

}  // namespace client::scenario
