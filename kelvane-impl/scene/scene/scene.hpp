#pragma once
// A scene: what the engine updates, draws, saves and loads as one. Its node
// graph, the settings that hold for the whole scene (rendering options, the
// sky box, the enabled switch), the debug lines node kinds draw over it, the timings of
// its last update, and the render inputs the game sets and the renderer only
// reads (HDRI probes with their parallax boxes, the two probes in use and
// their blend, the mirror maps, the sky cache).
//
//   Scene scene = Scene::create();                 // graph with its root "SceneRoot"
//   PivotBuilder(BaseBuilder().with_name("Start")).build(scene.graph);
//   scene.rendering_options.set_value_and_mark(track_options);
//   scene.update({1280, 720}, 1.0f / 60.0f, GraphUpdateSwitches{});
//
// What callers may rely on:
// - `Scene::create` has a graph with its root; a default scene an empty graph
//   (the target of a load). Both have default options, a copy of the
//   built-in sky box and are enabled, each of those marked MODIFIED.
// - Saved form: region "Scene" holding the graph under "Graph", then
//   "Enabled", "RenderingOptions" and "SkyBox" as inheritable variables
//   (only while changed, or when the visitor writes everything). The sky
//   box's faces are texture references, so a reader needs the resource
//   manager on its blackboard; its cube is rebuilt, never read. A variable that is
//   missing on reading keeps the reader's value and loses its MODIFIED flag;
//   the older bare options are read and count as changed. Reading into a
//   scene whose graph holds records stops the program ("Graph pool must be
//   empty on load!"). The render inputs, debug lines and timings are the
//   running scene's: never saved, empty after a load.
// - `clone_one_to_one` gives every node at its source handle, the identity
//   map, no render target, zero timings, the source's debug lines and render
//   inputs (textures shared, not copied), and the sky box with its flags.
// - Reflected: `graph`, `rendering_options`, `sky_box` (set through
//   `set_sky_box`, which marks it) and `enabled`. A reflected clone is the
//   one-to-one copy.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/graph/node_handle_map.hpp"
#include "kelvane-impl/scene/scene/rendering_options.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene {

using kelvane_core::variable::InheritableVariable;

// The timings of the last scene update: a snapshot of the graph's.
struct PerformanceStatistics {
    graph::GraphPerformanceStatistics graph;
};

// The parallax box of one HDRI probe, in world space.
struct HdriProbeGeometry {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    glm::vec3 capture_position{0.0f};

    bool operator==(const HdriProbeGeometry&) const = default;
};

// The pair of mirror maps shiny surfaces reflect.
struct SceneMirror {
    TextureResource first;
    TextureResource second;
    glm::vec3 first_centre{0.0f};
    glm::vec3 second_centre{0.0f};
    float blend = 0.0f;
};

// A sky a material draws into a texture, refreshed over time.
struct SceneSkyCache {
    kelvane_material::MaterialResource material;
    std::string pass;
    TextureResource texture;
    std::size_t width = 0;
    std::size_t height = 0;
    float refresh = 0.0f;
    float clock = 0.0f;
};

class Scene {
public:
    // An empty graph: what a scene file is read into.
    Scene();
    // A graph with its root node: the game's own scene.
    static Scene create();

    Scene(Scene&&) noexcept = default;
    Scene& operator=(Scene&&) noexcept = default;

    // Updates the graph, then takes a snapshot of its timings.
    void update(glm::vec2 frame_size, float dt, const graph::GraphUpdateSwitches& switches);

    kelvane_core::visitor::VisitResult visit(kelvane_core::visitor::Visitor& visitor);

    // After a load, or after a model the scene uses was reloaded: the sky
    // box's variable is marked and its cube rebuilt (a failure is logged as
    // an error), then the graph is resolved against its models
    // (graph/resolve.hpp). Logs "Starting resolve..." and "Resolve
    // succeeded!" around it.
    void resolve();

    // Every node at its source handle, and the (identity) map of the copy.
    std::pair<Scene, graph::NodeHandleMap> clone_one_to_one() const;

    // Stores the sky, marked MODIFIED and NEED_SYNC, and hands the old one back.
    std::optional<skybox::SkyBox> set_sky_box(std::optional<skybox::SkyBox> sky_box) {
        return this->sky_box.set_value_and_mark(std::move(sky_box));
    }

    graph::Graph graph;
    InheritableVariable<SceneRenderingOptions> rendering_options;
    debug::SceneDrawingContext drawing_context;
    PerformanceStatistics performance_statistics;
    // The sky, and the environment light unless the options take the
    // ambient colour instead.
    InheritableVariable<std::optional<skybox::SkyBox>> sky_box;
    // ---- render inputs: set by the game, read by the renderer, never saved ----
    std::vector<TextureResource> hdri_probes;
    std::vector<std::optional<HdriProbeGeometry>> hdri_probe_geometries;
    std::array<std::optional<std::size_t>, 2> active_hdri_probes;
    float hdri_probe_blend = 0.0f;
    std::optional<SceneMirror> mirror;
    std::optional<SceneSkyCache> sky_cache;
    InheritableVariable<bool> enabled{true};

private:
    explicit Scene(graph::Graph g);
};

KELVANE_REFLECT(
    Scene, "kelvane_impl::scene::Scene", "kelvane-impl", type_doc(" See module docs."),
    KELVANE_FIELD(graph,
                  doc(" Graph is main container for all scene nodes. It calculates global transforms for "
                      "nodes, updates them and performs all other important work. See `graph` module docs "
                      "for more info.")),
    KELVANE_FIELD(rendering_options,
                  doc(" Rendering options of a scene. See [`SceneRenderingOptions`] docs for more info.")),
    KELVANE_FIELD(sky_box, setter<&Scene::set_sky_box>),
    KELVANE_FIELD(
        enabled, doc(" Whether the scene will be updated and rendered or not. Default is true. This flag "
                     "allowing you to build a scene manager for your game. For example, you may have a scene "
                     "for menu and one per level. Menu's scene is persistent, however you don't want it to "
                     "be updated and renderer while you have a level loaded and playing a game. When you're "
                     "start playing, just set `enabled` flag to false for menu's scene and when you need to "
                     "open a menu - set it to true and set `enabled` flag to false for level's scene.")))

}  // namespace kelvane_impl::scene

namespace kelvane_core::reflect {

// A scene cannot be copied by a copy constructor (its graph's channels and
// node connections are its own), so a reflected clone is the one-to-one copy.
template <>
struct Reflector<kelvane_impl::scene::Scene> : detail::RecordReflector<kelvane_impl::scene::Scene> {
    using S = kelvane_impl::scene::Scene;

    static std::optional<ReflectBox> try_clone_box(Ref self) {
        return ReflectBox::make<S>(cast<S>(self).clone_one_to_one().first);
    }
};

}  // namespace kelvane_core::reflect
