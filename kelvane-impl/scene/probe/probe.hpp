#pragma once
// The reflection probe: a node that captures the scene around a point into
// a cube texture, which then serves as the environment map of the cameras
// standing inside its box (its world bounding box). Each probe says by its
// update mode when it is captured again: once (and again on request), every
// frame, or one face at a time at `faces_per_second` of wall-clock time, so
// that a probe kept fresh costs at most one face of each frame.
//
// The probe and the renderer agree on captures through four run-time
// fields. `update` (the graph's, once a frame) clears `updated` when a
// capture is wanted; the renderer's frame then calls `schedule_capture`,
// which says which faces to draw and sets `updated`, `face_budget`,
// `next_face` and `mipmaps_due`; after drawing, the renderer rebuilds the
// cube's mip chain when `take_mipmaps_due` says so.
//
// `resolution` (pixels per face side) is kept within 1..16384: a setter or a
// stored value outside it is refused with the warning "Reflection probe
// resolution {} is outside 1..16384; kept {}.", since a cube of side 0 or
// beyond the GPU's reach would end the frame that draws it.
//
// Saved: "Base", "RenderingPosition", "Resolution", "ZNear", "ZFar",
// "UpdateMode", "FacesPerSecond", "AmbientLightingColor",
// "EnvironmentLightingSource" (inheritable values), "RenderTarget". Every
// entry is optional: one that is missing or unreadable leaves its field as
// it was. A loaded probe gets a fresh cube of its resolution and is
// captured in its first frame, whatever its mode.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/environment_lighting_source.hpp"
#include "kelvane-impl/scene/graph/physics/stored_enum.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::probe {

using kelvane_core::color::Color;
using kelvane_core::variable::InheritableVariable;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_texture::texture_resource::TextureResource;
using NodeHandle = kelvane_core::pool::Handle<node::Node>;

// Saved ids: Once 0, EachFrame 1, FaceEachFrame 2.
enum class UpdateMode : std::uint32_t {
    // Captured when first seen, then again only on request (`need_update`).
    Once = 0,
    // All six faces every frame.
    EachFrame = 1,
    // At most one face a frame, paced by `faces_per_second`.
    FaceEachFrame = 2,
};

KELVANE_REFLECT_OPAQUE(UpdateMode, "kelvane_impl::scene::probe::UpdateMode", "kelvane-impl",
                       type_doc(" Update mode of reflection probes."))

inline constexpr std::uint64_t max_probe_resolution = 16384;

// The faces to draw this frame, in the cube's face order (0 +X, 1 −X, 2 +Y,
// 3 −Y, 4 +Z, 5 −Z): `count` faces from `first`.
struct FacesDue {
    std::size_t first = 0;
    std::size_t count = 0;
    friend bool operator==(const FacesDue&, const FacesDue&) = default;
};

class ReflectionProbe : public node::NodeKind<ReflectionProbe> {
public:
    // The default instance: planes 0.001 and 128, a 512 cube, a capture
    // already requested.
    ReflectionProbe();

    base::Base base;
    // Offset of the capture point from the node's world position; the
    // node's turn and scale do not act on it.
    InheritableVariable<glm::vec3> rendering_position{glm::vec3(0.0f)};
    InheritableVariable<std::uint64_t> resolution{512};
    InheritableVariable<float> z_near{0.001f};
    InheritableVariable<float> z_far{128.0f};
    InheritableVariable<UpdateMode> update_mode{UpdateMode::Once};
    InheritableVariable<float> faces_per_second{120.0f};
    InheritableVariable<Color> ambient_lighting_color{Color{120, 120, 120, 255}};
    InheritableVariable<EnvironmentLightingSource> environment_lighting_source{
        EnvironmentLightingSource::SkyBox};

    // A request for one more capture of a `Once` probe, honoured by `update`.
    bool need_update = true;
    // The renderer's side: set while the faces handed out are the latest.
    mutable bool updated = false;
    // Faces owed to a FaceEachFrame probe; at most 1 after a face is drawn.
    mutable float face_budget = 1.0f;
    mutable std::size_t next_face = 0;
    // The cube's mip chain must be rebuilt after this frame's faces.
    mutable bool mipmaps_due = true;
    // The cube the faces are drawn into; copies share it until one of them
    // gets a new one.
    TextureResource render_target;

    // 7e0c138f-e371-4045-bd2c-ff5b165c7ee6
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Light"; one variant, "Reflection Probe".
    static node::GraphNodeConstructor constructor();

    // A new cube of that side, a new capture; hands the old resolution back.
    // Outside 1..16384 nothing changes, a warning is logged and the value
    // offered is handed back.
    std::uint64_t set_resolution(std::uint64_t value);

    // What `update` does: clears `updated` when a capture is wanted.
    void request_capture_if_due();
    // The capture point: the node's world position plus `rendering_position`.
    glm::vec3 capture_position() const;

    std::string_view type_label() const override { return "probe::ReflectionProbe"; }
    void update(graph::NodeUpdateContext& context) override;
    VisitResult visit(std::string_view name, Visitor& visitor) override;

private:
    // A fresh cube of the current resolution and a capture from scratch.
    void renew_cube();
};

KELVANE_REFLECT(
    ReflectionProbe, "kelvane_impl::scene::probe::ReflectionProbe", "kelvane-impl",
    type_doc(
        " Reflection probe is a node that captures the scene around a point into a cube map of six "
        "square faces, used for reflections and ambient light of the objects inside its volume.\n\n "
        "## Update mode\n\n A probe is captured once (the default, and again when asked), every frame, or "
        "one face at a time; six faces cost six renders of the scene, so prefer `Once` for static "
        "scenes.\n\n ## Performance\n\n Each face is culled against its own frustum.\n\n ## Choosing a "
        "probe\n\n A camera takes the probe whose box holds it.\n\n ```\n let probe = "
        "ReflectionProbeBuilder::new(BaseBuilder::new()).with_resolution(256).build(graph);\n ```"),
    KELVANE_FIELD(base, doc("")),
    KELVANE_FIELD(rendering_position,
                  doc(" Defines rendering position in local coordinate space of the probe. The scene will be "
                      "captured from the point ignoring the orientation of the probe.")),
    KELVANE_FIELD(
        resolution,
        doc(" Resolution of the probe. It defines the size of the cube map face and thus the overall "
            "quality of the image. The larger the value, the more detailed reflections will be. Large "
            "values may slow down rendering of the probe."),
        min(16.0), max(2048.0), setter<&ReflectionProbe::set_resolution>),
    KELVANE_FIELD(z_near, doc(" Position of the near clipping plane."), min(0.0)),
    KELVANE_FIELD(z_far,
                  doc(" Position of the far clipping plane. This parameter can be decreased to improve "
                      "performance."),
                  min(0.0)),
    KELVANE_FIELD(update_mode, doc(" Update mode of the probe. See [`UpdateMode`] docs for more info.")),
    KELVANE_FIELD(
        faces_per_second,
        doc(" How many faces a second a [`UpdateMode::FaceEachFrame`] probe draws, at most one a frame. "
            "It follows the clock rather than the frame rate, so a capture is renewed as often on a "
            "fast machine as on a slow one and costs a share of the frame instead of a whole face of "
            "it. Six of these is one turn round the cube."),
        min(0.0)),
    KELVANE_FIELD(
        ambient_lighting_color,
        doc(" Ambient lighting of the reflection probe. This value is used only if the `environment` is "
            "set to [`EnvironmentLightingSource::AmbientColor`].")),
    KELVANE_FIELD(environment_lighting_source, doc(" Environment lighting source of the reflection probe.")))

// The renderer's capture schedule for one frame, `dt` seconds after the
// previous one: which faces of a globally enabled probe whose `updated` is
// clear are due, with the probe's run-time fields moved on. Nothing for any
// other probe.
FacesDue schedule_capture(const ReflectionProbe& probe, float dt);
// Whether the cube's mip chain is due, clearing the mark.
bool take_mipmaps_due(const ReflectionProbe& probe);

class ReflectionProbeBuilder {
public:
    explicit ReflectionProbeBuilder(base::BaseBuilder base_builder)
        : base_builder_(std::move(base_builder)) {}

    ReflectionProbeBuilder&& with_rendering_local_position(glm::vec3 value) &&;
    // Outside 1..16384: warned about and left at 512.
    ReflectionProbeBuilder&& with_resolution(std::uint64_t value) &&;
    ReflectionProbeBuilder&& with_z_near(float value) &&;
    ReflectionProbeBuilder&& with_z_far(float value) &&;
    ReflectionProbeBuilder&& with_update_mode(UpdateMode value) &&;
    ReflectionProbeBuilder&& with_faces_per_second(float value) &&;
    ReflectionProbeBuilder&& with_ambient_lighting_color(Color value) &&;
    ReflectionProbeBuilder&& with_environment_lighting_source(EnvironmentLightingSource value) &&;

    ReflectionProbe build_probe() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_probe()); }
    // Adds the probe to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    base::BaseBuilder base_builder_;
    glm::vec3 rendering_position_{0.0f};
    std::uint64_t resolution_ = 512;
    float z_near_ = 0.1f;
    float z_far_ = 32.0f;
    UpdateMode update_mode_ = UpdateMode::Once;
    float faces_per_second_ = 120.0f;
    Color ambient_lighting_color_{120, 120, 120, 255};
    EnvironmentLightingSource environment_lighting_source_ = EnvironmentLightingSource::SkyBox;
};

}  // namespace kelvane_impl::scene::probe

namespace kelvane_core::visitor {

template <>
struct Visit<kelvane_impl::scene::probe::UpdateMode> {
    static VisitResult visit(kelvane_impl::scene::probe::UpdateMode& value, std::string_view name,
                             Visitor& visitor) {
        return kelvane_impl::scene::graph::physics::visit_stored_enum(value, "UpdateMode", 3, name, visitor);
    }
};

}  // namespace kelvane_core::visitor

// The kind's node members are compiled once, in probe.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::probe::ReflectionProbe>;
