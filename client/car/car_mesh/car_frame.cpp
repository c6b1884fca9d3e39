// The per-frame side of a drawn car: its pose from a simulated state, the
// blend between two ticks, and everything `apply` and the setters move.

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "client/car/rocket_flame/rocket_flame.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "client/paint/painter/painter.hpp"
#include "client/scene/looks/helpers.hpp"
#include "client/scene/map_render.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::car::car_mesh {

namespace ks = kelvane_impl::scene;

namespace {

constexpr float frame_pi = 3.1415927f;
constexpr float frame_two_pi = 6.2831855f;

ks::node::Node& node_of(ks::graph::Graph& graph, NodeHandle handle) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) common::panic("a car's node is in the scene");
    return *node;
}

const ks::node::Node& node_of(const ks::graph::Graph& graph, NodeHandle handle) {
    const auto* node = graph.try_get(handle);
    if (node == nullptr) common::panic("a car's node is in the scene");
    return *node;
}

// Each writes only a changed value, so an unchanged car posts nothing.
void put_position(ks::graph::Graph& graph, NodeHandle handle, glm::vec3 position) {
    auto& node = node_of(graph, handle);
    if (*node.base().local_transform().local_position() == position) return;
    node.base_mut().local_transform_mut().set_local_position(position);
}

void put_rotation(ks::graph::Graph& graph, NodeHandle handle, glm::quat rotation) {
    auto& node = node_of(graph, handle);
    const glm::quat now = *node.base().local_transform().local_rotation();
    if (now == rotation || now == -rotation) return;
    node.base_mut().local_transform_mut().set_local_rotation(rotation);
}

void put_scale(ks::graph::Graph& graph, NodeHandle handle, glm::vec3 scale) {
    auto& node = node_of(graph, handle);
    if (*node.base().local_transform().local_scale() == scale) return;
    node.base_mut().local_transform_mut().set_local_scale(scale);
}

// The three above for one node, found once: a moving car rewrites most of
// its 85 pivots whole every frame.
void put_transform(ks::graph::Graph& graph, NodeHandle handle, glm::vec3 position, glm::quat rotation,
                   glm::vec3 scale) {
    auto& node = node_of(graph, handle);
    const auto& now = node.base().local_transform();
    const glm::quat turned = *now.local_rotation();
    const bool move = *now.local_position() != position;
    const bool turn = !(turned == rotation || turned == -rotation);
    const bool grow = *now.local_scale() != scale;
    if (!move && !turn && !grow) return;
    auto& transform = node.base_mut().local_transform_mut();
    if (move) transform.set_local_position(position);
    if (turn) transform.set_local_rotation(rotation);
    if (grow) transform.set_local_scale(scale);
}

void put_visible(ks::graph::Graph& graph, NodeHandle handle, bool visible) {
    auto& node = node_of(graph, handle);
    if (node.base().visibility() != visible) node.base_mut().set_visibility(visible);
}

// Changes a loaded material; others are passed over.
template <class F>
bool with_loaded(const MaterialResource& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return false;
    auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data());
    if (material == nullptr) return false;
    change(*material);
    return true;
}

template <class F>
void with_embedded(const MaterialResource& resource, F&& change) {
    if (!with_loaded(resource, std::forward<F>(change))) common::panic("a car's materials are embedded");
}

const kelvane_material::MaterialProperty* group_property(const kelvane_material::Material& material,
                                                         std::string_view name) {
    const auto* binding = material.binding_ref("properties");
    const auto* group =
        binding ? std::get_if<kelvane_material::material_binding::PropertyGroup>(binding) : nullptr;
    return group ? group->value.property_ref(name) : nullptr;
}

template <class T>
bool property_is(const kelvane_material::Material& material, std::string_view name, const T& value) {
    const auto* found = group_property(material, name);
    if (found == nullptr) return false;
    const kelvane_material::MaterialProperty wanted(value);
    return *found == wanted;
}

// The names a frame writes on the car's materials, interned once: a lookup by an
// interned name compares its stored pointer, one by text hashes the text,
// and storing by text interns it again under the strings' lock.
struct FrameNames {
    kelvane_material::ImmutableString properties{"properties"}, car_up{"carUp"}, car_forward{"carForward"},
        env_blend{"envBlend"}, tyre_speed{"tyreSpeed"}, tyre_blur{"tyreBlur"}, rim_spin{"rimSpin"};
};

const FrameNames& frame_names() {
    static const FrameNames names;
    return names;
}

// What `property_is` then `set_property` do, in the "properties" group found
// once for the material's several values. A texture bound under that name
// (which `set_property` refuses) leaves the values to `set_property`.
class FrameProperties {
public:
    explicit FrameProperties(kelvane_material::Material& m) : material_(m) {
        const auto* bound = m.binding_ref(frame_names().properties);
        if (bound == nullptr || bound->as_texture() == nullptr)
            group_ = &m.try_get_or_insert_property_group("properties");
    }

    template <class T>
    void put(const kelvane_material::ImmutableString& name, const T& value) {
        if (group_ == nullptr) {
            material_.set_property(name.text(), value);
            return;
        }
        kelvane_material::MaterialProperty wanted(value);
        const auto found = group_->properties.find(name);
        if (found == group_->properties.end())
            group_->properties.emplace(name, std::move(wanted));
        else if (!(found->second == wanted))
            found->second = std::move(wanted);
    }

private:
    kelvane_material::Material& material_;
    kelvane_material::MaterialPropertyGroup* group_ = nullptr;
};

// One link of a wheel's running gear: a cylinder of the given radius from
// `from` to `to`, or a part of the given natural length stretched along it.
struct Span {
    NodeHandle node;
    glm::vec3 from, to;
    float radius;
    bool stretched;
    float natural;
};

void place_links(ks::graph::Graph& graph, const WheelParts& parts, const SuspensionGeometry& g, glm::vec3 c,
                 float theta) {
    const auto knuckle = [&](float a) {
        return c + glm::vec3(a * std::cos(theta), 0.0f, a * std::sin(theta));
    };
    const glm::vec3 hub = knuckle(g.inward * (g.half_width + 0.05f));
    const glm::vec3 lower = hub - glm::vec3(0.0f, 0.13f, 0.0f);
    const glm::vec3 upper = hub + glm::vec3(0.0f, 0.13f, 0.0f);
    const glm::vec3 mid = (g.lower_front_pivot + g.lower_rear_pivot) * 0.5f;
    const glm::vec3 b = lower + (mid - lower) / 3.0f;
    const glm::vec3 t = g.damper_top;
    const glm::vec3 dir = glm::normalize(t - b);
    const float h = g.damper_half_length;
    const glm::vec3 s1 = b + 0.3f * h * dir;
    const glm::vec3 s2 = t - g.upper_seat_offset * dir;
    const glm::vec3 e = glm::normalize(hub - g.shaft_inner);
    const std::array<Span, 14> spans{{
        {parts.lower_front, g.lower_front_anchor, lower, 0.016f, false, 1.0f},
        {parts.lower_rear, g.lower_rear_anchor, lower, 0.016f, false, 1.0f},
        {parts.upper_front, g.upper_front_anchor, upper, 0.016f, false, 1.0f},
        {parts.upper_rear, g.upper_rear_anchor, upper, 0.016f, false, 1.0f},
        {parts.upright, lower, upper, 0.03f, false, 1.0f},
        {parts.damper_body, b, b + h * dir, 0.036f, false, 1.0f},
        {parts.damper_rod, t, t - h * dir, 0.015f, false, 1.0f},
        {parts.spring, s1, s2, 1.0f, true, g.spring_rest_length},
        {parts.lower_seat, s1 - 0.014f * dir, s1, 0.068f, false, 1.0f},
        {parts.upper_seat, s2, s2 + 0.014f * dir, 0.068f, false, 1.0f},
        {parts.drive_shaft, g.shaft_inner, hub, 0.017f, false, 1.0f},
        {parts.inner_boot, g.shaft_inner, g.shaft_inner + e, 1.0f, true, 1.0f},
        {parts.outer_boot, hub - 0.03f * e, hub - 0.03f * e - e, 1.0f, true, 1.0f},
        {parts.stub_axle, hub, knuckle(-g.inward * (g.half_width - 0.105f)), 0.024f, false, 1.0f},
    }};
    // All the placements first: each is a chain of roots, divisions and
    // an arc cosine, and the chains of one loop overlap where the node
    // writes between them would keep them apart.
    std::array<glm::quat, spans.size()> rotations;
    std::array<float, spans.size()> lengths;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Placement p = placement_between(spans[i].from, spans[i].to);
        rotations[i] = p.rotation;
        lengths[i] = p.length;
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        const float length = lengths[i];
        const glm::vec3 scale = span.stretched ? glm::vec3(1.0f, length / span.natural, 1.0f)
                                               : glm::vec3(span.radius, length, span.radius);
        put_transform(graph, span.node, span.from, rotations[i], scale);
    }
}

float short_way(float d) {
    if (!std::isfinite(d)) return 0.0f;
    if (std::abs(d) > 2.0f * frame_two_pi) d = std::remainder(d, frame_two_pi);
    while (d > frame_pi) d -= frame_two_pi;
    while (d < -frame_pi) d += frame_two_pi;
    return d;
}

constexpr std::array<std::uint8_t, 10> seven_segments{63, 6, 91, 79, 102, 109, 125, 7, 127, 111};

}  // namespace

CarPose car_pose(const game::sim::car::CarState& state, const game::sim::car::CarParams& params) {
    CarPose pose;
    glm::quat q(
        static_cast<float>(state.orientation.w.to_f64()), static_cast<float>(state.orientation.x.to_f64()),
        static_cast<float>(state.orientation.y.to_f64()), static_cast<float>(state.orientation.z.to_f64()));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    pose.orientation = glm::quat(q.w / length, q.x / length, q.y / length, q.z / length);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = params.wheels[i];
        const auto& w = state.wheels[i];
        const double drop = p.rest_length.to_f64() - w.travel.to_f64();
        pose.wheels.centres[i] = {static_cast<float>(p.hardpoint.x.to_f64() + w.offset.x.to_f64()),
                                  static_cast<float>(p.hardpoint.y.to_f64() - drop + w.offset.y.to_f64()),
                                  static_cast<float>(p.hardpoint.z.to_f64() + w.offset.z.to_f64())};
        pose.wheels.steer[i] = static_cast<float>(w.steer_angle.to_f64());
        pose.wheels.spin[i] = static_cast<float>(w.spin_angle.to_f64());
    }
    pose.position = {static_cast<float>(state.position.x.to_f64()),
                     static_cast<float>(state.position.y.to_f64()),
                     static_cast<float>(state.position.z.to_f64())};
    return pose;
}

WheelPoses blend_wheels(const WheelPoses& from, const WheelPoses& to, float t) {
    WheelPoses out = to;
    const float u = 1.0f - t;
    for (std::size_t i = 0; i < 4; ++i) {
        out.centres[i] = u == 0.0f ? to.centres[i] * t : from.centres[i] * u + to.centres[i] * t;
        out.steer[i] = from.steer[i] + (to.steer[i] - from.steer[i]) * t;
        out.spin[i] = from.spin[i] + short_way(to.spin[i] - from.spin[i]) * t;
    }
    return out;
}

std::array<std::uint32_t, 3> speed_digits(float speed) {
    const float rounded = std::round(std::abs(speed));
    std::uint32_t v = 0;
    if (rounded > 0.0f) v = rounded >= 999.0f ? 999u : static_cast<std::uint32_t>(rounded);
    return {v / 100 % 10, v / 10 % 10, v % 10};
}

namespace {

using scene::surface_look::helpers::narrowed;

// The car's up and forward axes, for the shader's lighting of its looks.
void give_axes(const CarNodes& car, glm::quat orientation) {
    const glm::vec3 up = orientation * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 forward = orientation * glm::vec3(0.0f, 0.0f, 1.0f);
    const FrameNames& names = frame_names();
    for (const auto& [material, colour] : car.looks)
        with_loaded(material, [&](kelvane_material::Material& m) {
            FrameProperties properties(m);
            properties.put(names.car_up, up);
            properties.put(names.car_forward, forward);
        });
}

// The tyre lettering painted off the main thread, bound once it is there.
void bind_tyre_lettering(CarNodes& car) {
    if (!car.tyre_brand) return;
    auto picture = paint::painter::painted_decal_layer(car.tyre_brand->key);
    if (!picture) return;
    for (const auto& material : car.tyre_materials)
        with_embedded(material, [&](kelvane_material::Material& m) {
            m.set_property("tyreBrand", glm::vec3(car.tyre_brand->aspect, car.tyre_brand->size, 1.0f));
            m.bind("picture", kelvane_material::MaterialResourceBinding(*picture));
        });
    car.tyre_brand.reset();
}

// The decal layer painted off the main thread, bound once it is there.
void bind_decal_layer(CarNodes& car) {
    if (!car.decal_layer) return;
    auto picture = paint::painter::painted_decal_layer(*car.decal_layer);
    if (!picture) return;
    with_embedded(car.paint, [&](kelvane_material::Material& m) {
        m.set_property("decalShare", 1.0f);
        m.bind("decalLayer", kelvane_material::MaterialResourceBinding(*picture));
    });
    car.decal_layer.reset();
}

std::array<glm::vec3, 4> world_centres(const CarPose& pose) {
    std::array<glm::vec3, 4> world{};
    for (std::size_t i = 0; i < 4; ++i) world[i] = pose.position + pose.orientation * pose.wheels.centres[i];
    return world;
}

// The rims' blur of the front and the rear tyres, 0 to 1.
struct RimBlur {
    float front = 0.0f;
    float rear = 0.0f;
};

// The blur of one tyre group at its surface speed (m/s): none below the
// knob's first speed, whole from its second, smooth between.
float rim_blur_at(float speed, const settings::look_tune::LookTune& knobs) {
    const float a = knobs.rim_blur_from_kmh / 3.6f;
    const float b = knobs.rim_blur_full_kmh / 3.6f;
    if (!(b > a)) return speed >= a ? 1.0f : 0.0f;
    const float t = std::clamp((speed - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Each tyre group's speed and blur, written to its material when they
// changed; gives the rims' blur.
RimBlur blur_tyres(CarNodes& car, const game::sim::car::CarState& state, const FrameView& view,
                   const std::array<glm::vec3, 4>& world) {
    const auto knobs = settings::look_tune::look();
    const FrameNames& names = frame_names();
    RimBlur rims;
    const std::size_t groups =
        std::min({car.tyre_materials.size(), car.tyre_spins.size(), car.tyre_fronts.size()});
    for (std::size_t i = 0; i < groups; ++i) {
        TyreSpin& spin = car.tyre_spins[i];
        float sum = 0.0f;
        float nearest = std::numeric_limits<float>::max();
        for (const std::size_t w : spin.wheels) {
            sum += static_cast<float>(std::abs(state.wheels[w].omega.to_f64()));
            nearest = std::min(nearest, glm::distance(view.camera, world[w]));
        }
        const float speed =
            spin.wheels.empty() ? 0.0f : sum / static_cast<float>(spin.wheels.size()) * spin.radius;
        const float size = view.projection_scale / std::max(nearest, 0.3f);
        (car.tyre_fronts[i] ? rims.front : rims.rear) = rim_blur_at(speed, knobs);
        if (spin.speed == speed && spin.exposure == knobs.tyre_blur_exposure &&
            spin.cap == knobs.tyre_blur_cap && spin.size == size)
            continue;
        spin.speed = speed;
        spin.exposure = knobs.tyre_blur_exposure;
        spin.cap = knobs.tyre_blur_cap;
        spin.size = size;
        with_embedded(car.tyre_materials[i], [&](kelvane_material::Material& m) {
            FrameProperties properties(m);
            properties.put(names.tyre_speed, speed);
            properties.put(names.tyre_blur, glm::vec3(spin.exposure, spin.cap, size));
        });
    }
    return rims;
}

// The blurred rims shown and their shadows off while they spin, the spin
// materials told; only when the blur changed.
void blur_rims(ks::graph::Graph& graph, CarNodes& car, RimBlur rims) {
    if (rims.front == car.front_blur && rims.rear == car.rear_blur) return;
    car.front_blur = rims.front;
    car.rear_blur = rims.rear;
    const bool blurred = rims.front > 0.0f || rims.rear > 0.0f;
    put_visible(graph, car.rim_blur, blurred);
    auto& rims_node = node_of(graph, car.rims);
    const auto* mesh = rims_node.cast<ks::mesh::Mesh>();
    if (mesh == nullptr) common::panic("the rims are a mesh");
    const bool shadows = !blurred && mesh->render_path() == ks::mesh::RenderPath::Deferred;
    if (*rims_node.base().cast_shadows != shadows)
        rims_node.base_mut().cast_shadows.set_value_and_mark(shadows);
    const FrameNames& names = frame_names();
    for (const SpinMaterial& s : car.spin_materials)
        with_embedded(s.material, [&](kelvane_material::Material& m) {
            FrameProperties(m).put(names.rim_spin,
                                   glm::vec4(rims.front, rims.rear, static_cast<float>(s.kind), s.radius));
        });
}

// The look clock's step since the last frame, none on the first.
float frame_step(CarNodes& car, const FrameView& view) {
    const float dt = car.last_time ? std::fmax(view.look_clock - *car.last_time, 0.0f) : 0.0f;
    car.last_time = view.look_clock;
    return dt;
}

// The flags' cloth, with the masts' world transforms brought up to the new
// pose.
void wave_flags(ks::graph::Graph& graph, CarNodes& car, float dt, const game::sim::car::CarState& state) {
    if (car.flags.empty()) return;
    graph.update_hierarchical_data_for(car.root);
    const glm::vec3 velocity = narrowed(state.velocity);
    for (car_flag::CarFlag& flag : car.flags) flag.advance(graph, dt, velocity);
}

// The looks reflect the two probes nearest the car, blended; the pair is
// bound again only when it changed.
void mirror_probes(CarNodes& car, glm::vec3 position) {
    if (!car.env_probes || car.env_probes->captures.empty()) return;
    const auto [first, second, blend] = car.env_probes->mirror_for_car(position);
    const std::pair<const void*, const void*> pair{first.untyped.identity(), second.untyped.identity()};
    const bool rebind = !car.env_pair || *car.env_pair != pair;
    const FrameNames& names = frame_names();
    for (const auto& [material, colour] : car.looks)
        with_loaded(material, [&](kelvane_material::Material& m) {
            if (rebind) {
                m.bind("envMap", kelvane_material::MaterialResourceBinding(first));
                m.bind("envMapNext", kelvane_material::MaterialResourceBinding(second));
            }
            FrameProperties(m).put(names.env_blend, blend);
        });
    car.env_pair = pair;
}

// The driver's head sways with what the driver feels.
void sway_head(ks::graph::Graph& graph, CarNodes& car, const game::sim::car::CarState& state, float alpha) {
    car.sway.advance(state, car.neck, car.neck_axis);
    const HeadPose head_pose = car.sway.drawn(alpha, car.neck, car.neck_axis);
    put_rotation(graph, car.head, head_pose.rotation);
    put_position(graph, car.head, head_pose.position);
}

// The steering wheel turns nine times the front wheels, a quarter turn at
// most either way.
void turn_steering(ks::graph::Graph& graph, const CarNodes& car, const WheelPoses& wheels) {
    const float turn = std::clamp(9.0f * wheels.steer[0], -frame_pi / 4.0f, frame_pi / 4.0f);
    put_rotation(graph, car.steering, glm::quat(std::cos(turn / 2.0f), 0.0f, 0.0f, std::sin(turn / 2.0f)));
}

// Each wheel steered and spun, or its ski in its place, and its links.
void place_wheels(ks::graph::Graph& graph, const CarNodes& car, const WheelPoses& wheels) {
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec3 centre = wheels.centres[i];
        const float ss = std::sin(-wheels.steer[i] / 2.0f), cs = std::cos(-wheels.steer[i] / 2.0f);
        const float s2 = std::sin(wheels.spin[i] / 2.0f), c2 = std::cos(wheels.spin[i] / 2.0f);
        put_transform(graph, car.wheels[i], centre, glm::quat(cs * c2, cs * s2, ss * c2, -ss * s2),
                      glm::vec3(car.ski_flags[i] ? 0.0f : 1.0f));
        put_transform(graph, car.skis[i], centre, glm::quat(cs, 0.0f, ss, 0.0f),
                      glm::vec3(car.ski_flags[i] ? 1.0f : 0.0f));
        place_links(graph, car.wheel_parts[i], car.suspension[i], centre, wheels.steer[i]);
    }
}

// The lit bars' shown scale for this frame's view, each digit measured
// where it stands: the bars along the car's x widened in y, the upright
// ones in x.
void widen_digits(CarNodes& car, const CarPose& pose, const FrameView& view) {
    for (std::size_t d = 0; d < car.digits.size(); ++d) {
        const glm::vec2 widening = digit_widening(pose, car.digit_centres[d], view);
        for (std::size_t k = 0; k < car.digits[d].size(); ++k) {
            const bool upright = k == 1 || k == 2 || k == 4 || k == 5;
            car.digits[d][k].scale =
                upright ? glm::vec3(widening.y, 1.0f, 1.0f) : glm::vec3(1.0f, widening.x, 1.0f);
        }
    }
}

}  // namespace

glm::vec2 digit_widening(const CarPose& pose, glm::vec3 digit_centre, const FrameView& view) {
    constexpr float bar = 0.015f;  // m across a bar (`segment_faces`)
    if (!(view.projection_scale > 0.0f)) return glm::vec2(1.0f);
    const glm::vec3 at = pose.position + pose.orientation * digit_centre;
    const glm::vec3 to_eye = view.camera - at;
    const float distance = std::max(glm::length(to_eye), 0.3f);
    const glm::vec3 seen_along = to_eye / distance;
    const float pixels_per_metre = view.projection_scale / distance;
    // A bar's width on the screen is the part of its way across that lies
    // square to the line of sight and square to the bar's own run as the
    // screen shows it: seen slantwise both across and along (a car leaning
    // over, seen from above and aside), the run's slant takes its share too.
    const auto widening = [&](glm::vec3 across, glm::vec3 run) {
        const glm::vec3 a = pose.orientation * across, r = pose.orientation * run;
        const glm::vec3 a_seen = a - glm::dot(a, seen_along) * seen_along;
        const glm::vec3 r_seen = r - glm::dot(r, seen_along) * seen_along;
        const float run_length = glm::dot(r_seen, r_seen);
        float square = glm::dot(a_seen, a_seen);
        if (run_length > 1e-6f) {
            const float shared = glm::dot(a_seen, r_seen);
            square -= shared * shared / run_length;
        }
        const float pixels = bar * pixels_per_metre * std::sqrt(std::max(square, 0.0f));
        if (!(pixels > 0.0f)) return DIGIT_MOST_WIDENING;
        return std::clamp(DIGIT_LEAST_PIXELS / pixels, 1.0f, DIGIT_MOST_WIDENING);
    };
    return {widening({0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}),
            widening({1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f})};
}

void CarNodes::apply(ks::graph::Graph& graph, const CarPose& pose, const game::sim::car::CarState& state,
                     float alpha, const FrameView& view) {
    // 1: the root.
    put_position(graph, root, pose.position);
    put_rotation(graph, root, pose.orientation);

    // 2: the car's axes for the shader.
    give_axes(*this, pose.orientation);

    // 3, 4: pictures painted off the main thread, bound once they are there.
    bind_tyre_lettering(*this);
    bind_decal_layer(*this);

    // 5, 6: tyre speed and blur per tyre group.
    const RimBlur rims = blur_tyres(*this, state, view, world_centres(pose));

    // 7: the rims' blur.
    blur_rims(graph, *this, rims);

    // 8: the frame's time step (the flags' cloth takes it).
    const float dt = frame_step(*this, view);

    // 9: the underglow by its style, fading as the body sinks.
    if (underglow)
        underglow->update(graph, view.look_clock, glm::length(narrowed(state.velocity)),
                          static_cast<float>(state.body_water_depth.to_f64()));

    // 10: the flags.
    wave_flags(graph, *this, dt, state);

    // 11: the reflection probes around the car.
    mirror_probes(*this, pose.position);

    // 12: the driver's head.
    sway_head(graph, *this, state, alpha);

    // 13: the steering wheel.
    turn_steering(graph, *this, pose.wheels);

    // 14: wheels, skis and links.
    place_wheels(graph, *this, pose.wheels);

    // 15: the links hidden where the camera asks.
    if (links_hidden) hide_links(graph);

    // The speed digits' bars kept a pixel wide for this view; `set_speed`
    // lights them at this scale.
    widen_digits(*this, pose, view);
}

void CarNodes::set_revs(std::int8_t gear, bool limiter_active, float rpm, float time) {
    const auto shown =
        shift_lights::strip_state(shift_points, lamp_starts, limiter_rpm, gear, limiter_active, rpm, time);
    with_loaded(lamps, [&](kelvane_material::Material& m) {
        if (!property_is(m, "lampsLit", shown.lit)) m.set_property("lampsLit", shown.lit);
        if (!property_is(m, "lampsAllRed", shown.all_red)) m.set_property("lampsAllRed", shown.all_red);
    });
}

void CarNodes::set_brake(float brake) {
    const float lit = shift_lights::brake_lit(brake);
    with_loaded(lamps, [&](kelvane_material::Material& m) {
        if (!property_is(m, "brakeLit", lit)) m.set_property("brakeLit", lit);
    });
}

void CarNodes::set_booster(ks::graph::Graph& graph, bool on, float strength, float time,
                           const ks::SceneRenderingOptions* fog) {
    if (on != booster_on) {
        for (const NodeHandle node : flame_nodes) put_visible(graph, node, on);
        booster_on = on;
    }
    if (!on) return;
    if (fog != nullptr) scene::map_render::fog_forward(flame_material, *fog);
    const auto values = rocket_flame::flame_values(strength, time);
    with_loaded(flame_material, [&](kelvane_material::Material& m) {
        m.set_property("flameLength", values.length);
        m.set_property("heat", values.heat);
        m.set_property("time", values.time);
    });
}

void CarNodes::set_speed(ks::graph::Graph& graph, float speed) {
    const auto shown = speed_digits(speed);
    for (std::size_t d = 0; d < 3; ++d) {
        const std::uint8_t code = seven_segments[shown[d]];
        for (std::size_t k = 0; k < 7; ++k) {
            const bool lit = (code >> k) & 1u;
            put_scale(graph, digits[d][k].node, lit ? digits[d][k].scale : glm::vec3(0.0f));
        }
    }
}

void CarNodes::set_visible(ks::graph::Graph& graph, bool visible) const {
    put_visible(graph, root, visible);
}

void CarNodes::set_opacity(ks::graph::Graph& graph, float opacity) {
    const float o = std::clamp(opacity, 0.0f, 1.0f);
    const auto alpha = static_cast<std::uint8_t>(o * 255.0f);
    for (const auto& [material, colour] : looks)
        with_loaded(material, [&](kelvane_material::Material& m) {
            const Color faded{colour.r, colour.g, colour.b, alpha};
            if (!property_is(m, "diffuseColor", faded)) m.set_property("diffuseColor", faded);
        });
    if (flame_material.untyped.identity() != nullptr)
        with_loaded(flame_material, [&](kelvane_material::Material& m) { m.set_property("opacity", o); });
    put_visible(graph, root, opacity > 0.02f);
}

void CarNodes::set_fade(ks::graph::Graph& graph, float opacity) {
    set_opacity(graph, opacity);
    const bool solid = !(opacity < 1.0f);
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle next = stack.back();
        stack.pop_back();
        auto& node = node_of(graph, next);
        for (const NodeHandle child : node.base().children) stack.push_back(child);
        auto* mesh = node.cast_mut<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        if (next == flame_nodes[1]) continue;  // the flame is see-through light whatever the car
        mesh->set_render_path(solid ? ks::mesh::RenderPath::Deferred : ks::mesh::RenderPath::Forward);
        bool shadows = solid;
        if (next == rim_blur) shadows = false;
        if (next == rims) shadows = solid && !(front_blur > 0.0f || rear_blur > 0.0f);
        if (*node.base().cast_shadows != shadows) node.base_mut().cast_shadows.set_value_and_mark(shadows);
    }
}

bool coat_moved(std::optional<float> last, float next) {
    if (!last) return true;
    return std::abs(next - *last) >= 0.01f || (*last > 0.0f) != (next > 0.0f);
}

void CarNodes::set_mud_coat(float mud) {
    if (!coat_moved(last_mud_coat, mud)) return;
    with_embedded(paint, [&](kelvane_material::Material& m) { m.set_property("mudCoat", mud); });
    last_mud_coat = mud;
}

void CarNodes::set_tyre_coats(const std::array<glm::vec4, 2>& coats) {
    if (last_tyre_coat) {
        bool due = false;
        for (std::size_t pair = 0; pair < 2; ++pair) {
            const glm::vec4& was = (*last_tyre_coat)[pair];
            const glm::vec4& now = coats[pair];
            due = due || glm::vec3(was) != glm::vec3(now) || coat_moved(was.w, now.w);
        }
        if (!due) return;
    }
    last_tyre_coat = coats;
    const std::size_t count = std::min(tyre_materials.size(), tyre_fronts.size());
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec4 coat = coats[tyre_fronts[i] ? 0 : 1];
        with_embedded(tyre_materials[i],
                      [&](kelvane_material::Material& m) { m.set_property("tyreCoat", coat); });
    }
}

void CarNodes::hide_links(ks::graph::Graph& graph) const {
    for (const WheelParts& parts : wheel_parts)
        for (const NodeHandle link : parts.all()) put_scale(graph, link, glm::vec3(0.0f));
}

DrawnLooks CarNodes::drawn_looks(const ks::graph::Graph& graph) const {
    const auto& node = node_of(graph, body);
    const auto* mesh = node.cast<ks::mesh::Mesh>();
    if (mesh == nullptr) common::panic("the body node is a mesh");
    if (mesh->surfaces().empty()) common::panic("the body mesh has the sculpted body first");
    DrawnLooks out;
    out.flags = flags.size();
    out.underglow = underglow.has_value();
    bool loaded = with_loaded(*mesh->surfaces().front().material, [&](kelvane_material::Material& m) {
        const auto uint_of = [&](std::string_view name) {
            const auto* p = group_property(m, name);
            const auto* v = p ? std::get_if<kelvane_material::material_property::UInt>(p) : nullptr;
            if (v == nullptr)
                common::panic(fmt::format("the body's {} is {}", name, p ? "of another kind" : "None"));
            return v->value;
        };
        const auto float_of = [&](std::string_view name) {
            const auto* p = group_property(m, name);
            const auto* v = p ? std::get_if<kelvane_material::material_property::Float>(p) : nullptr;
            if (v == nullptr)
                common::panic(fmt::format("the body's {} is {}", name, p ? "of another kind" : "None"));
            return v->value;
        };
        out.finish = uint_of("paintFinish");
        out.pattern = uint_of("patternKind");
        out.lower_band = float_of("lowerBand");
        out.upper_band = float_of("upperBand");
        const auto* share = group_property(m, "decalShare");
        const auto* value = share ? std::get_if<kelvane_material::material_property::Float>(share) : nullptr;
        const auto* bound = m.binding_ref("decalLayer");
        const auto* texture =
            bound ? std::get_if<kelvane_material::material_binding::Texture>(bound) : nullptr;
        out.decals_bound = value && value->value > 0.0f && texture && texture->value.value.has_value();
    });
    if (!loaded) common::panic("a car's materials are embedded");
    return out;
}

float projection_scale(float frame_height, float fov) {
    const float half = std::tan(0.5f * fov);
    return frame_height > 0.0f && half > 0.0f ? frame_height / (2.0f * half) : 0.0f;
}

}  // namespace client::car::car_mesh
