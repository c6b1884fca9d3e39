#pragma once
// One drawn car: the handles of its scene nodes, the shared materials whose
// values change while it drives, and a little per-frame state. `build` makes
// the car's node tree under a root pivot of the caller's name from the car
// parameters, the car's appearance and the track's car look; `apply` brings
// it into line with the simulated car once per drawn frame.
//
// The running gear is pivots ("bones") under the root whose triangles live
// in three skinned meshes ("parts", "rims", "rim_blur"), so that per frame
// only pivots move. Per-frame code writes a node or a material only when a
// value changed, and allocates nothing.
//
// The record owns its lists and a reference to each material and the
// track's probes; the owner removes the car's subtree (from `root`) when it
// drops the car.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/car/car_flag/car_flag.hpp"
#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/head_sway.hpp"
#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/suspension.hpp"
#include "client/car/underglow/underglow.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::car::car_mesh {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;

struct WheelPoses {
    std::array<glm::vec3, 4> centres{};  // car space, m
    std::array<float, 4> steer{};        // rad
    std::array<float, 4> spin{};         // rad, as the simulation accumulates it
};

struct CarPose {
    glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    WheelPoses wheels;
    glm::vec3 position{0.0f};  // world, m
};

// The drawable pose of one simulated state.
CarPose car_pose(const game::sim::car::CarState& state, const game::sim::car::CarParams& params);
// The wheels between two ticks; the spin turns the shorter way.
WheelPoses blend_wheels(const WheelPoses& from, const WheelPoses& to, float t);

// What the frame driver knows of the frame: the look clock (s), the camera's
// world position and its projection scale (frame height in pixels over
// 2 tan(half the vertical field of view)).
struct FrameView {
    float look_clock = 0.0f;
    glm::vec3 camera{0.0f};
    float projection_scale = 1.0f;
};

// The projection scale of a frame `frame_height` pixels high seen through a
// vertical field of view of `fov` radians: the pixels a metre covers one
// metre from the eye. None for a frame without a height.
float projection_scale(float frame_height, float fov);

struct TyreSpin {
    std::vector<std::size_t> wheels;
    float speed = 0.0f, exposure = 0.0f, cap = 0.0f, size = 0.0f;  // the last values written
    float radius = 0.0f;
};

struct SpinMaterial {
    MaterialResource material;
    float radius = 0.0f;
    std::uint8_t kind = 0;  // 1 rim face, 2 rim back, 3 blur disc
};

struct WheelParts {
    NodeHandle lower_front, lower_rear, upper_front, upper_rear, lower_seat, upper_seat, inner_boot,
        outer_boot, upright, damper_body, damper_rod, spring, stub_axle, drive_shaft;

    std::array<NodeHandle, 14> all() const {
        return {lower_front, lower_rear, upper_front, upper_rear, lower_seat, upper_seat, inner_boot,
                outer_boot,  upright,    damper_body, damper_rod, spring,     stub_axle,  drive_shaft};
    }
};

struct DigitSegment {
    NodeHandle node;
    glm::vec3 scale{1.0f};  // shown when lit: widened across by `apply` (`digit_widening`)
};

struct TyreBrand {
    std::uint64_t key = 0;
    float aspect = 1.0f;
    float size = 0.0f;
};

struct DrawnLooks {
    std::uint32_t finish = 0;
    std::uint32_t pattern = 0;
    float lower_band = 0.0f;
    float upper_band = 0.0f;
    bool decals_bound = false;
    bool underglow = false;
    std::size_t flags = 0;
    friend bool operator==(const DrawnLooks&, const DrawnLooks&) = default;
};

struct CarNodes {
    // Nodes.
    NodeHandle root, body, head, steering, rim_blur, rims;
    std::array<NodeHandle, 4> wheels{}, skis{};
    std::array<WheelParts, 4> wheel_parts{};
    std::array<std::array<DigitSegment, 7>, 3> digits{};
    std::array<NodeHandle, 2> flame_nodes{};  // "booster_bells", "booster_flame"
    // Materials.
    MaterialResource paint, lamps, flame_material;
    // The shift lights' guide (one entry per gear but the top, one per gear).
    std::vector<float> shift_points, lamp_starts;
    float limiter_rpm = 0.0f;
    std::vector<std::pair<MaterialResource, Color>> looks;
    std::vector<MaterialResource> tyre_materials;
    std::vector<bool> tyre_fronts;
    std::vector<TyreSpin> tyre_spins;
    std::vector<SpinMaterial> spin_materials;
    // Pictures the car still waits for.
    std::optional<std::uint64_t> decal_layer;
    std::optional<TyreBrand> tyre_brand;
    // Parts.
    std::vector<car_flag::CarFlag> flags;           // one per flag mount, none to two
    std::optional<underglow::Underglow> underglow;  // when the style has an underglow colour
    std::array<SuspensionGeometry, 4> suspension{};
    std::array<glm::vec3, 3> digit_centres{};  // the middle of each speed digit, car space
    std::shared_ptr<scene::env_probes::EnvProbes> env_probes;
    glm::vec3 neck{0.0f};
    glm::vec3 neck_axis{0.0f, 0.98837f, 0.15206f};
    HeadSway sway;
    // Per frame.
    float front_blur = 0.0f, rear_blur = 0.0f;
    bool booster_on = false;
    std::optional<float> last_time;
    std::array<bool, 4> ski_flags{};
    std::optional<std::pair<const void*, const void*>> env_pair;
    bool links_hidden = false;
    // Written by the frame driver's effects (mud and tyre coats); `apply` reads none.
    float effect_value = 0.0f;
    std::optional<float> last_mud_coat;
    // The first (front) pair's coat, then the second's: colour and amount.
    std::optional<std::array<glm::vec4, 2>> last_tyre_coat;

    // The car's tree in the scene. A tuned car whose geometry cannot be drawn
    // is drawn, with a warning, with the stock car's geometry.
    static CarNodes build(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                          const CarAppearance& appearance, std::string_view name, const CarLook& look);

    void apply(kelvane_impl::scene::graph::Graph& graph, const CarPose& pose,
               const game::sim::car::CarState& state, float alpha, const FrameView& view);
    // The shift lights for the engine: `gear` 1 is first (0 or less neutral
    // and reverse), `rpm` the engine speed, `time` (s) the blinking's clock.
    void set_revs(std::int8_t gear, bool limiter_active, float rpm, float time);
    // The brake lights for the brake input 0..1.
    void set_brake(float brake);
    // The booster's bells and flame shown while it fires, the flame's length
    // and heat from `strength`, under the scene's fog when given.
    void set_booster(kelvane_impl::scene::graph::Graph& graph, bool on, float strength, float time,
                     const kelvane_impl::scene::SceneRenderingOptions* fog = nullptr);
    // |speed| rounded on the three digits, 0 to 999.
    void set_speed(kelvane_impl::scene::graph::Graph& graph, float speed);
    void set_visible(kelvane_impl::scene::graph::Graph& graph, bool visible) const;
    void set_opacity(kelvane_impl::scene::graph::Graph& graph, float opacity);
    void set_fade(kelvane_impl::scene::graph::Graph& graph, float opacity);
    void hide_links(kelvane_impl::scene::graph::Graph& graph) const;
    // The mud on the body ("mudCoat"), written when it moved by 0.01 or
    // more or came off or onto nothing (`coat_moved`).
    void set_mud_coat(float mud);
    // The ground the two tyre pairs carry, (red, green, blue, amount) each,
    // the front pair first ("tyreCoat" of every tyre material): written for
    // both pairs when a colour changed or an amount moved (`coat_moved`).
    void set_tyre_coats(const std::array<glm::vec4, 2>& coats);
    DrawnLooks drawn_looks(const kelvane_impl::scene::graph::Graph& graph) const;
};

// Where a flag's mast stands on the body (car space), how far it leans
// sideways (radians, about the car's z axis) and whether it flies the
// right-hand flag.
struct FlagMount {
    glm::vec3 position{0.0f};
    float lean = 0.0f;
    bool flies_right = false;
};

// The mounts of a flag size ("off", "small", "big") and side ("right",
// "left", "both", "crossed 30", "crossed 45", "crossed 60") for a body whose
// top is at `top`; none for "off". Any other size or side stops the program.
std::vector<FlagMount> flag_mounts(std::string_view size, std::string_view side, float top);

// The body's 16 stations along its length, (z, lowest y, highest y, largest
// |x|) of the painted shell's points within half a step of each; a station
// without height stops the program.
std::vector<glm::vec4> body_sections(const content::CarPart& body, const std::vector<BodyKind>& kinds);

// Whether a coat amount is worth writing over the last written one: it
// moved by 0.01 or more, or one of the two is nothing and the other is not.
// The first amount is always written.
bool coat_moved(std::optional<float> last, float next);

// How much the bars of the speed digit centred at `digit_centre` (car space)
// are widened across for one frame's view, the bars that lie across the tail
// first, then the upright ones: at least 1, so that a lit bar seen from
// `view.camera` is no less than
// `DIGIT_LEAST_PIXELS` across (a bar about a pixel wide falls between the
// pixel centres along much of its length and drops out of its digit, reading
// 130 as 13C; at one and a quarter pixels some still do), and at most
// `DIGIT_MOST_WIDENING`, past which the bars would run into each other and
// the digits could not be read anyway. A view without a projection scale
// widens nothing.
inline constexpr float DIGIT_LEAST_PIXELS = 2.0f;
inline constexpr float DIGIT_MOST_WIDENING = 2.5f;
glm::vec2 digit_widening(const CarPose& pose, glm::vec3 digit_centre, const FrameView& view);

// The digits a speed shows (hundreds, tens, ones).
std::array<std::uint32_t, 3> speed_digits(float speed);

// Free forms over a car, as the frame driver calls them.
inline DrawnLooks drawn_looks(const CarNodes& car, const kelvane_impl::scene::graph::Graph& graph) {
    return car.drawn_looks(graph);
}
inline void set_visible(const CarNodes& car, kelvane_impl::scene::graph::Graph& graph, bool on) {
    car.set_visible(graph, on);
}

}  // namespace client::car::car_mesh
