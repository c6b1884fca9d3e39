#include "client/session/car_placement.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <variant>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/effects/piece_tells/tells.hpp"
#include "client/scene/movers.hpp"
#include "client/session/camera/camera_check.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/camera/depth_of_field.hpp"
#include "client/session/camera/near_plane.hpp"
#include "client/session/camera/views.hpp"
#include "client/session/flow.hpp"
#include "client/session/frame/air_specks.hpp"
#include "client/session/frame/car_gauges.hpp"
#include "client/session/frame/ghost_car.hpp"
#include "client/session/frame/remote_cars.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/scenery/tables.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace client::session {
namespace {

glm::vec3 placement_vec(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

glm::quat placement_quat(const game::sim::Quat& q) {
    return {static_cast<float>(q.w.to_f64()), static_cast<float>(q.x.to_f64()),
            static_cast<float>(q.y.to_f64()), static_cast<float>(q.z.to_f64())};
}

// How many wheels stand on ground that runs along the car's floor: the
// camera leans with the car only while they hold it.
std::uint32_t aligned_wheels(const game::sim::car::CarState& car) {
    const double x = car.orientation.x.to_f64(), y = car.orientation.y.to_f64(),
                 z = car.orientation.z.to_f64(), w = car.orientation.w.to_f64();
    // The car's +Y in the world.
    const double rx = 2.0 * (x * y - w * z), ry = 1.0 - 2.0 * (x * x + z * z), rz = 2.0 * (y * z + w * x);
    std::uint32_t count = 0;
    for (const auto& wheel : car.wheels) {
        if (!wheel.in_contact) continue;
        const double along = wheel.contact_normal.x.to_f64() * rx + wheel.contact_normal.y.to_f64() * ry +
                             wheel.contact_normal.z.to_f64() * rz;
        if (along > 0.7) ++count;
    }
    return count;
}

}  // namespace

car::car_mesh::CarPose tick_start_pose(const Pose& start, const car::car_mesh::WheelPoses& wheels) {
    car::car_mesh::CarPose pose;
    pose.position = {static_cast<float>(start.position[0]), static_cast<float>(start.position[1]),
                     static_cast<float>(start.position[2])};
    pose.orientation = glm::normalize(
        glm::quat(static_cast<float>(start.rotation[3]), static_cast<float>(start.rotation[0]),
                  static_cast<float>(start.rotation[1]), static_cast<float>(start.rotation[2])));
    pose.wheels = wheels;
    return pose;
}

car::car_mesh::CarPose blend_pose(const car::car_mesh::CarPose& from, const car::car_mesh::CarPose& to,
                                  float f) {
    car::car_mesh::CarPose out;
    // At the end of the tick the car stands exactly on its state, with no
    // rounding of the start's share.
    out.position = 1.0f - f == 0.0f ? f * to.position : (1.0f - f) * from.position + f * to.position;
    out.orientation = glm::slerp(glm::normalize(from.orientation), to.orientation, f);
    out.wheels = car::car_mesh::blend_wheels(from.wheels, to.wheels, f);
    return out;
}

namespace placement_detail {

Pose pose_of(const game::sim::car::CarState& car) {
    return {{car.position.x.to_f64(), car.position.y.to_f64(), car.position.z.to_f64()},
            {car.orientation.x.to_f64(), car.orientation.y.to_f64(), car.orientation.z.to_f64(),
             car.orientation.w.to_f64()}};
}

// The idle rules' view of the run: a new run starts the wait afresh, the
// driver's hands end the aerial view and hold it off for the run, a finish
// lets it come back 4 s later.
void watch_driver(Session& s, camera::AerialView& rig, float now, bool driving) {
    if (rig.seen_run != s.own.number) {
        rig.seen_run = s.own.number;
        rig.run_started_at = now;
        rig.idle_blocked = false;
    }
    if (s.run->phase == game::race::Phase::Finished && s.this_run.finished_at) {
        rig.idle_pending = static_cast<float>(*s.this_run.finished_at);
    } else {
        rig.idle_pending.reset();
    }
    // Behind the menu the keys move through the menu; the recording drives.
    if (!s.backdrop.on && rig.view != camera::VIEW_FREE && driving) {
        rig.idle_blocked = true;
        camera::end_aerial(rig, now);
    }
}

// The bumps under the wheels on the ground, each contact at least a little.
float ground_roughness(const game::sim::car::CarState& car, const game::sim::car::CarParams& params) {
    float sum = 0.0f;
    for (const auto& wheel : car.wheels) {
        if (!wheel.in_contact) continue;
        const auto kind = static_cast<std::size_t>(wheel.surface);
        const float rough = kind < params.surfaces.size()
                                ? static_cast<float>(params.surfaces[kind].roughness.to_f64())
                                : 0.0f;
        sum += std::max(rough, 0.0003f);
    }
    return sum;
}

// A car of the session drawn between its last two ticks.
car::car_mesh::CarPose draw_car(kelvane_impl::scene::graph::Graph& graph, CarNodes& nodes, const Pose& start,
                                const game::sim::car::CarState& car, const game::sim::car::CarParams& params,
                                float alpha, const car::car_mesh::FrameView& view) {
    const car::car_mesh::CarPose now = car::car_mesh::car_pose(car, params);
    const car::car_mesh::CarPose drawn = blend_pose(tick_start_pose(start, now.wheels), now, alpha);
    if (graph.is_valid_handle(nodes.root)) nodes.mesh.apply(graph, drawn, car, alpha, view);
    return drawn;
}

// Whether the backdrop car's nodes wear the look they should: the player's
// own, unless a record holder other than the signed-in player drove the
// recording. Compared in place, so a frame whose look holds makes nothing.
bool wears_wanted_look(const BackdropSide& backdrop, const CarLooks& looks, const CarAppearance& worn) {
    const std::string* account = looks.account;
    if (backdrop.driver && !(account && *account == backdrop.driver->name)) {
        const KeptDriver& d = *backdrop.driver;
        return worn.color == name_hue(d.name) && worn.name == d.name && worn.style.empty() &&
               worn.flag == d.flag &&
               (d.style ? worn.car_style == *d.style : worn.car_style == game::wire::style::CarStyle{});
    }
    return looks.own && worn == *looks.own;
}

// The look the backdrop car should wear, made afresh.
std::optional<CarAppearance> backdrop_look_wanted(const BackdropSide& backdrop, const CarLooks& looks) {
    const std::string* account = looks.account;
    if (backdrop.driver && !(account && *account == backdrop.driver->name))
        return kept_appearance(*backdrop.driver);
    return looks.own;
}

// The car the backdrop run replays, built in the look it should wear (and
// built again when that look changes), drawn between its last two ticks.
// Gives its drawn pose and velocity, none without a backdrop run.
std::optional<camera::Focus> place_backdrop_car(Session& s, kelvane_impl::scene::Scene& target,
                                                const CarLooks& looks, float alpha,
                                                const car::car_mesh::FrameView& view) {
    if (!s.backdrop.run) {
        if (s.backdrop.car) s.backdrop.car->remove(target.graph);
        s.backdrop.car.reset();
        return std::nullopt;
    }
    if (!s.drawing.car_look) common::panic("the car look is set when the track loads");
    if (!s.backdrop.look || !wears_wanted_look(s.backdrop, looks, *s.backdrop.look)) {
        if (std::optional<CarAppearance> wanted = backdrop_look_wanted(s.backdrop, looks)) {
            if (s.backdrop.car) s.backdrop.car->remove(target.graph);
            s.backdrop.car.reset();
            s.backdrop.look = std::move(wanted);
        }
    }
    if (!s.backdrop.car && s.backdrop.look)
        s.backdrop.car = CarNodes::build(target, looks.params, *s.backdrop.look, *s.drawing.car_look,
                                         "aerial_replay", false);
    const game::sim::car::CarState& car = s.backdrop.run->car;
    car::car_mesh::CarPose drawn{};
    if (s.backdrop.car) {
        drawn = draw_car(target.graph, *s.backdrop.car, s.backdrop.pose, car, looks.params, alpha, view);
        if (target.graph.is_valid_handle(s.backdrop.car->root))
            frame::show_gauges(target.graph, s.backdrop.car->mesh, *s.backdrop.run, looks.speed_unit,
                               view.look_clock, false);
    } else {
        const car::car_mesh::CarPose now = car::car_mesh::car_pose(car, looks.params);
        drawn = blend_pose(tick_start_pose(s.backdrop.pose, now.wheels), now, alpha);
    }
    return camera::Focus{drawn.position, drawn.orientation, placement_vec(car.velocity)};
}

}  // namespace placement_detail

bool room_race_live(const RoomSide& side) {
    if (!side.room_state) return false;
    const auto& room = side.room_state->first;
    using game::wire::messages::RoomPhase;
    const bool race_phase =
        room.phase == RoomPhase::Grid || room.phase == RoomPhase::Race || room.phase == RoomPhase::Results;
    return race_phase && (room.mode == 3 || room.mode == 4);
}

float ghost_opacity(float distance) {
    return std::clamp((distance - 1.0f) * 0.5f, 0.0f, 1.0f);
}

void save_player_tick_start(Session& session) {
    if (!session.run) return;
    session.own.pose = placement_detail::pose_of(session.run->car);
    session.run->pieces.poses_into(session.own.body_poses);
}

void save_tick_start(Session& session) {
    save_player_tick_start(session);
    if (session.ghosts.run) session.ghosts.pose = placement_detail::pose_of(session.ghosts.run->run.car);
    if (session.backdrop.run) session.backdrop.pose = placement_detail::pose_of(session.backdrop.run->car);
}

namespace placement_detail {

// The time spent looking elsewhere is not the run's: it starts again.
bool fresh_start() {
    common::log::info("velarkin_client::camera",
                      "the view is back on a car nobody has driven, the run starts afresh");
    return true;
}

}  // namespace placement_detail

bool toggle_free_camera(Session& s, double now) {
    if (!s.drawing.aerial_view) return false;
    const bool afresh = camera::toggle_free_camera(*s.drawing.aerial_view, static_cast<float>(now),
                                                   room_race_live(s.room), s.room.status.has_value());
    return afresh && placement_detail::fresh_start();
}

bool wake(Session& s, double now) {
    if (s.backdrop.on || s.room.status || !s.drawing.aerial_view) return false;
    camera::AerialView& rig = *s.drawing.aerial_view;
    const auto at = static_cast<float>(now);
    rig.last_input_at = at;
    if (rig.view != camera::VIEW_AERIAL) return false;
    camera::end_aerial(rig, at);
    // A car driven this run, or one whose run is over, keeps its run.
    if (rig.idle_blocked || rig.idle_pending || room_race_live(s.room)) return false;
    return placement_detail::fresh_start();
}

void next_camera(CameraMode& mode, camera::ChaseCamera& chase) {
    mode = camera::next_mode(mode);
    chase.place_afresh();
}

// The steps of a drawn frame's placing, in the order the frame takes them.
namespace placement_steps {

using camera::CameraShot;
using kelvane_impl::scene::Scene;

// The other drivers' cars where network time puts them; the one the player
// watches is the car the camera follows, and the recording the backdrop
// replays before it. Gives the focus the camera follows.
camera::Focus place_other_cars(Session& s, Scene& target, const camera::ChaseCamera& chase,
                               const FramePlacing& placing, const car::car_mesh::CarPose& drawn,
                               car::car_mesh::FrameView& view) {
    using namespace placement_detail;
    camera::Focus focus{drawn.position, drawn.orientation, placement_vec(s.run->car.velocity)};
    frame::place_remote_cars(s, target, placing.looks, placing.rate, drawn.position, placing.network_now,
                             view);
    // Their engines are heard from where the last frame's camera stood.
    frame::sound_remote_engines(
        placing.audio, s,
        target.graph.is_valid_handle(placing.camera_node)
            ? glm::vec3(*target.graph[placing.camera_node].base().local_transform().local_position())
            : chase.eye);
    if (const std::optional<camera::Focus> watched = frame::spectated(s)) focus = *watched;
    if (const std::optional<camera::Focus> shown =
            place_backdrop_car(s, target, placing.looks, placing.alpha, view))
        focus = *shown;
    s.drawing.followed = focus;
    if (s.drawing.map_nodes && s.drawing.map_nodes->probes)
        s.drawing.map_nodes->probes->follow_car(target.graph, focus.position, focus.rotation);
    return focus;
}

// The chase camera after the focus, in the mode the player picked. Gives
// the shot and what the camera was handed (the track it keeps clear of).
std::pair<CameraShot, camera::FrameInput> aim_chase_camera(const Session& s, camera::ChaseCamera& chase,
                                                           const FramePlacing& placing,
                                                           const camera::Focus& focus) {
    using namespace placement_detail;
    const auto& car = s.run->car;
    const CameraSetup& setup = placing.camera;
    const float dt = placing.dt;
    chase.mode = setup.mode;
    if (chase.mode == CameraMode::Orbit)
        chase.orbit_angle =
            std::fmod(chase.orbit_angle + 6.2831855f * std::clamp(dt, 0.0f, 0.1f) / 24.0f, 6.2831855f);
    camera::FrameInput frame_input{s.own.number, aligned_wheels(car), dt, setup.fov_degrees};
    frame_input.roughness = ground_roughness(car, placing.looks.params);
    frame_input.shake_on = setup.shake_on;
    if (s.track) frame_input.world = &s.track->collision;
    camera::Shot shot = chase.update(focus, frame_input);
    camera::ModeInput mode_input{focus,           chase.heading,     chase.up,          setup.fov_degrees,
                                 chase.fov_boost, chase.orbit_angle, setup.orbit_around};
    if (auto mode = camera::mode_shot(chase.mode, mode_input)) {
        const float roll = shot.roll;
        shot = *mode;
        if (chase.mode == CameraMode::Hood) {
            chase.eye = shot.eye;
            // The bonnet shakes as the chase view does.
            std::tie(shot.eye, shot.target) = chase.shaken(shot.eye, shot.target);
            shot.roll = roll;
        }
        if (chase.mode == CameraMode::Orbit && !mode_input.orbit_around && frame_input.world)
            shot.eye = chase.clear(*frame_input.world, focus.position, shot.eye,
                                   std::clamp(dt, 0.0001f, 0.1f), true);
    }
    return {shot, frame_input};
}

// The rig may take the screen over: the aerial view, the free camera or the
// blend back from either; then a scripted flight takes it over while it
// runs. Gives the share of the screen the rig took.
float choose_view(Session& s, const FramePlacing& placing, const PlacingHooks& hooks,
                  const camera::Focus& focus, CameraShot& shot) {
    using namespace placement_detail;
    const CameraSetup& setup = placing.camera;
    const auto now_s = static_cast<float>(placing.now);
    float taken = 0.0f;
    if (s.drawing.aerial_view) {
        camera::AerialView& rig = *s.drawing.aerial_view;
        watch_driver(s, rig, now_s, setup.driving);
        camera::ViewInput view_input;
        view_input.base = shot;
        view_input.now = now_s;
        view_input.dt = std::clamp(placing.dt, 0.0001f, 0.1f);
        view_input.aspect =
            setup.screen.x > 0.0f && setup.screen.y > 0.0f ? setup.screen.x / setup.screen.y : 16.0f / 9.0f;
        view_input.permitted = !room_race_live(s.room);
        view_input.free = setup.free;
        view_input.clock = now_s;
        if (s.backdrop.run) view_input.backdrop_car = camera::FollowedCar{focus.position, focus.velocity};
        const camera::ChosenView chosen = camera::choose_view(rig, view_input);
        shot = chosen.view;
        taken = chosen.taken_share;
    }
    if (hooks.flown)
        if (const std::optional<CameraShot> flown = hooks.flown()) shot = *flown;
    return taken;
}

// The near plane the view is drawn with, and when the hooks judge them the
// check of the chase and far views it draws.
float near_plane(const Session& s, const camera::ChaseCamera& chase, camera::CameraCheck& check,
                 const FramePlacing& placing, const PlacingHooks& hooks, const camera::Focus& focus,
                 const camera::FrameInput& frame_input, const CameraShot& shot, float taken) {
    const glm::vec2 screen = placing.camera.screen;
    const float aspect = screen.x / std::max(screen.y, 1.0f);
    const float near =
        camera::near_plane(frame_input.world, shot, chase.mode, taken,
                           s.drawing.aerial_view ? s.drawing.aerial_view->distance : 0.0f, aspect);
    if (hooks.judged && frame_input.world && taken == 0.0f &&
        (chase.mode == CameraMode::Chase || chase.mode == CameraMode::Far)) {
        camera::JudgedView judged;
        judged.car = focus.position;
        judged.up = chase.up;
        judged.eye = shot.eye;
        judged.rotation = camera::look_rotation(shot.eye, shot.target, shot.up, shot.roll);
        judged.near = near;
        judged.fov = shot.fov;
        judged.aspect = aspect;
        judged.unguarded_eye = chase.unguarded_eye;
        judged.target = shot.target;
        judged.roll = shot.roll;
        judged.lift = chase.lift;
        check.judge(*frame_input.world, judged);
        hooks.judged();
    }
    return near;
}

// The player's car wears the look of the settings: one changed since the
// car was built (in the menu over the track, or by the account's settings
// arriving mid-race) builds it again. A car drawn as the ghost of a watched
// run keeps the ghost's look.
void place_local_car(Session& s, Scene& target, const camera::ChaseCamera& chase, const FramePlacing& placing,
                     const car::car_mesh::CarPose& drawn, const car::car_mesh::FrameView& view, float taken) {
    const auto& car = s.run->car;
    const CarLooks& looks = placing.looks;
    if (s.own.car && s.drawing.car_look && looks.own && !s.own.car->ghost &&
        s.own.car->appearance != *looks.own) {
        s.own.car->remove(target.graph);
        s.own.car = local_car_nodes(s, target, looks.params, *looks.own);
    }
    if (!s.own.car || !target.graph.is_valid_handle(s.own.car->root)) return;
    // The player's car stands aside while a recording drives, behind the
    // menu or after the finish, and while someone else is followed.
    s.own.car->mesh.set_visible(target.graph, !s.backdrop.run && !s.backdrop.on && !s.room.status && !s.room.watched);
    // The ground the car picked up: the mud its wheel effects caked on
    // the body, and on the tyres what the run gave them.
    s.own.car->mesh.set_mud_coat(s.effects.wheel ? s.effects.wheel->world.body_mud : 0.0f);
    s.own.car->mesh.set_tyre_coats(frame::tyre_coats(car));
    s.own.car->mesh.apply(target.graph, drawn, car, placing.alpha, view);
    frame::show_gauges(target.graph, s.own.car->mesh, *s.run, looks.speed_unit, view.look_clock,
                       placing.show_booster);
    // From the bonnet the body and its wheel links would fill the view.
    const bool from_hood = chase.mode == CameraMode::Hood && taken == 0.0f;
    const auto body = s.own.car->mesh.body;
    if (target.graph.is_valid_handle(body)) {
        auto& base = target.graph[body].base_mut();
        if (base.visibility() == from_hood) base.set_visibility(!from_hood);
    }
    if (from_hood) s.own.car->mesh.hide_links(target.graph);
}

// The track's movers and loose bodies at the frame's share of the tick; the
// wheel effects ride on them where they are drawn.
void place_movers(Session& s, Scene& target, const game::sim::car::CarParams& params, float alpha) {
    using namespace placement_detail;
    const auto& car = s.run->car;
    if (s.track && s.drawing.map_nodes) {
        scene::MapNodes& nodes = *s.drawing.map_nodes;
        // The belts scroll at the conveyor speeds of the car in use.
        const auto& motion = params.surface_motion;
        scene::map_render::run_belts(nodes.belt_screens,
                                     {motion.conveyor_speed.to_f64(), motion.conveyor_slow_speed.to_f64(),
                                      motion.conveyor_grip.to_f64(), motion.conveyor_pull.to_f64(),
                                      motion.bumper_kick.to_f64(), motion.bumper_restitution.to_f64()});
        if (!nodes.movers.empty())
            scene::movers::place_movers(nodes, target.graph, *s.track, s.run->ticks, alpha);
        if (!nodes.bodies.empty()) {
            nodes.place_bodies(target.graph, s.run->pieces.pieces, s.own.body_poses, alpha);
            // The pieces' tells follow the bodies they sit on.
            if (s.drawing.map_extras && s.drawing.map_extras->tells)
                effects::piece_tells::show_tells(*s.drawing.map_extras->tells, target, *s.track, *s.run,
                                                 s.run->ticks);
        }
        const auto carried = [](const std::vector<scene::Carrier>& from,
                                std::vector<effects::wheel_effects::Carriers::Entry>& to) {
            to.resize(from.size());
            for (std::size_t i = 0; i < from.size(); ++i)
                to[i] = {from[i].kind == 1, from[i].rotation, from[i].position};
        };
        carried(nodes.carriers.movers, s.effects.carriers.movers);
        carried(nodes.carriers.bodies, s.effects.carriers.bodies);
    } else if (s.track) {
        s.effects.carriers.movers.resize(s.track->movers.size());
        const std::uint64_t shown_tick = car.tick > 0 ? car.tick - 1 : 0;
        for (std::size_t m = 0; m < s.track->movers.size(); ++m) {
            const auto pose = s.track->movers[m].pose(shown_tick, 3);
            s.effects.carriers.movers[m] = {true, placement_quat(pose.orientation),
                                            placement_vec(pose.position)};
        }
    }
}

// The wheels' effects as this frame shows them: moved back from the last
// tick by the frame's lag, the marks on movers where the movers are. The
// player's first, then every remote car's.
void sync_wheel_effects(Session& s, Scene& target, const CameraShot& shot, float screen_height, float alpha) {
    if (!s.track) return;
    effects::wheel_effects::FxView fx_view;
    fx_view.rotation = camera::look_rotation(shot.eye, shot.target, shot.up, shot.roll);
    fx_view.position = shot.eye;
    fx_view.fov = glm::radians(shot.fov);
    fx_view.height = screen_height;
    fx_view.lag =
        std::clamp((1.0f - alpha) * effects::wheel_effects::tick_s, 0.0f, effects::wheel_effects::tick_s);
    if (s.effects.wheel) s.effects.wheel->sync(target, fx_view, s.effects.carriers);
    for (auto& [id, remote] : s.room.remotes)
        if (remote.effects) remote.effects->sync(target, fx_view, s.effects.carriers);
}

// Views taken over from the car soften the distance; the car's own never.
void set_depth_of_field(Scene& target, const CameraShot& shot, float taken) {
    const camera::DepthOfField dof = camera::depth_of_field(shot, taken);
    if (const auto& options = target.rendering_options.get();
        options.dof_start != dof.start || options.dof_strength != dof.strength) {
        auto& changed = target.rendering_options.get_value_mut_silent();
        changed.dof_start = dof.start;
        changed.dof_strength = dof.strength;
        target.rendering_options.mark_modified();
    }
}

// The camera node takes the shot, its projection the near plane and the
// horizon. Gives false when the scene has no camera node to place.
bool place_camera_node(const Session& s, Scene& target, kelvane_impl::scene::node::NodeHandle camera_node,
                       const CameraShot& shot, float near) {
    if (!target.graph.is_valid_handle(camera_node)) return false;
    auto& node = target.graph[camera_node];
    auto& transform = node.base_mut().local_transform_mut();
    transform.set_local_position(shot.eye);
    transform.set_local_rotation(camera::look_rotation(shot.eye, shot.target, shot.up, shot.roll));
    if (auto* view = node.cast_mut<kelvane_impl::scene::camera::Camera>()) {
        const auto& projection = *view->projection;
        if (const auto* perspective =
                std::get_if<kelvane_impl::scene::camera::projection::Perspective>(&projection)) {
            auto value = perspective->value;
            // The scenery reaches out to the horizon the fog is made for.
            float far = static_cast<float>(game::scenery::environment_rule("HORIZON_VIEW"));
            if (s.drawing.aerial_view)
                far = std::max(far, 3.0f * glm::length(shot.eye - s.drawing.aerial_view->centre));
            const float fov = glm::radians(shot.fov);
            if (value.fov != fov || value.z_near != near || value.z_far != far) {
                value.fov = fov;
                value.z_near = near;
                value.z_far = far;
                view->set_projection(value);
            }
        }
    }
    return true;
}

// The air's specks around the eye the camera now stands at.
void place_air(Session& s, Scene& target, const CameraShot& shot, float screen_height, float now_s) {
    if (s.effects.air && s.drawing.map_nodes)
        frame::place_air(target, *s.effects.air, {shot.eye, shot.target, shot.fov, screen_height}, now_s,
                         settings::look_tune::look());
}

}  // namespace placement_steps

void place_cars_and_camera(Session& s, kelvane_impl::scene::Scene& target, camera::ChaseCamera& chase,
                           camera::CameraCheck& check, const FramePlacing& placing,
                           const PlacingHooks& hooks) {
    namespace step = placement_steps;
    s.drawing.followed.reset();
    if (!s.run) return;
    const float now_s = static_cast<float>(placing.now);
    const float alpha = placing.alpha;
    const float screen_height = placing.camera.screen.y;
    // The cars' digits and tyres are judged by the pixels they are drawn in.
    const float drawn_height =
        placing.camera.drawn_height > 0.0f ? placing.camera.drawn_height : screen_height;

    const car::car_mesh::CarPose now = car::car_mesh::car_pose(s.run->car, placing.looks.params);
    const car::car_mesh::CarPose drawn = blend_pose(tick_start_pose(s.own.pose, now.wheels), now, alpha);
    car::car_mesh::FrameView view;
    view.look_clock = now_s;
    view.camera = chase.eye;
    // The tyres' tread and the rims blur by how many pixels a metre of them
    // covers: the other cars are placed before this frame's shot is chosen,
    // through the player's field of view, the own car through the shot's.
    view.projection_scale =
        car::car_mesh::projection_scale(drawn_height, glm::radians(placing.camera.fov_degrees));

    const camera::Focus focus = step::place_other_cars(s, target, chase, placing, drawn, view);
    auto [shot, frame_input] = step::aim_chase_camera(s, chase, placing, focus);
    const float taken = step::choose_view(s, placing, hooks, focus, shot);
    const float near = step::near_plane(s, chase, check, placing, hooks, focus, frame_input, shot, taken);
    view.camera = shot.eye;
    view.projection_scale = car::car_mesh::projection_scale(drawn_height, glm::radians(shot.fov));
    step::place_local_car(s, target, chase, placing, drawn, view, taken);
    // The ghost beside the player, in the look of whoever drove it.
    frame::place_ghost(s, target, placing.looks, drawn.position, alpha, view);
    step::place_movers(s, target, placing.looks.params, alpha);
    step::sync_wheel_effects(s, target, shot, screen_height, alpha);
    step::set_depth_of_field(target, shot, taken);
    // The light, fog, sky dome, captures and shadows for this view, before the camera takes it.
    (void)frame::dress_frame(s, target, shot.eye, taken, placing.now, placing.dressing);
    if (!step::place_camera_node(s, target, placing.camera_node, shot, near)) return;
    step::place_air(s, target, shot, screen_height, now_s);
}

}  // namespace client::session
