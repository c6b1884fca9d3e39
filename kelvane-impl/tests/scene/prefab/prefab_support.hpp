#pragma once
// What the model and prefab tests share: the door prefab built in code (a
// pivot Door at the root, a cube mesh Panel and a pivot Hinge under it, and a
// custom property of Door naming Hinge) in a few variants a later edit of the
// file could give it, data folders whose resource managers load models, and
// log captures cut into lines.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/resource/model/loader.hpp"
#include "kelvane-impl/scene/graph/resolve.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::prefab_testing {

using base::BaseBuilder;
using kelvane_core::uuid::Uuid;
using node::NodeHandle;
using resource::model::Model;
using resource::model::ModelResource;

inline Uuid fixed(int n) {
    return *Uuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", n));
}

inline void pin(graph::Graph& graph, NodeHandle handle, int n) {
    graph[handle].base_mut().instance_id = base::SceneNodeId{fixed(n)};
}

// How the door file may have changed since a scene placed it.
enum class DoorEdit {
    None,
    HingeDeleted,
    KnobAdded,    // a pivot Knob under Hinge
    HingeIsMesh,  // Hinge a cube mesh at the same handle
};

inline mesh::Surface pinned_cube(int n) {
    auto data = mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<mesh::surface::SurfaceData>(mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
    data.untyped.set_uuid(fixed(n));
    mesh::Surface surface = mesh::surface::SurfaceBuilder(data).build();
    surface.material->untyped.set_uuid(fixed(n + 1));
    return surface;
}

// Door (0:1, the root), Panel (1:1), Hinge (2:1) and, with KnobAdded, Knob
// (3:1); Door's property "hinge_link" names Hinge.
inline Scene door_scene(DoorEdit edit = DoorEdit::None) {
    Scene scene;
    graph::Graph& graph = scene.graph;
    const NodeHandle door = pivot::PivotBuilder(BaseBuilder().with_name("Door")).build(graph);
    const NodeHandle panel =
        mesh::MeshBuilder(BaseBuilder().with_name("Panel")).with_surfaces({pinned_cube(10)}).build(graph);
    graph[panel].base_mut().local_transform_mut().set_local_position({0.5f, 1.0f, 0.0f});
    pin(graph, door, 1);
    pin(graph, panel, 2);
    if (edit == DoorEdit::HingeDeleted) return scene;
    NodeHandle hinge;
    if (edit == DoorEdit::HingeIsMesh) {
        hinge =
            mesh::MeshBuilder(BaseBuilder().with_name("Hinge")).with_surfaces({pinned_cube(20)}).build(graph);
    } else {
        hinge = pivot::PivotBuilder(BaseBuilder().with_name("Hinge")).build(graph);
    }
    graph[hinge].base_mut().local_transform_mut().set_local_position({-0.5f, 1.0f, 0.0f});
    pin(graph, hinge, 3);
    graph[door].base_mut().properties.set_value_and_mark(
        {base::Property{"hinge_link", base::PropertyValue(base::property_value::NodeHandle{hinge})}});
    if (edit == DoorEdit::KnobAdded) {
        const NodeHandle knob = pivot::PivotBuilder(BaseBuilder().with_name("Knob")).build(graph);
        graph.link_nodes(knob, hinge);
        pin(graph, knob, 4);
    }
    graph.update_hierarchical_data_for(graph.root());
    return scene;
}

// The handle a property of `node` names, if its first one names a node.
inline std::optional<NodeHandle> first_link(const graph::Graph& graph, NodeHandle node) {
    const auto& properties = *graph[node].base().properties;
    if (properties.empty()) return std::nullopt;
    const auto* link = std::get_if<base::property_value::NodeHandle>(&properties[0].value);
    if (link == nullptr) return std::nullopt;
    return link->value;
}

inline NodeHandle child_named(const graph::Graph& graph, NodeHandle parent, std::string_view name) {
    for (const NodeHandle child : graph[parent].base().children) {
        if (graph[child].base().name().text() == name) return child;
    }
    return NodeHandle::NONE;
}

// Lines of a capture, in order, without the manager's own "Resource ..."
// and registry lines (which come from other threads and say nothing here).
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.starts_with("[INFO]: Resource ") || line.find("registered") != std::string::npos) continue;
        lines.push_back(std::move(line));
    }
    return lines;
}

inline std::size_t count_matching(const std::vector<std::string>& lines, std::string_view prefix,
                                  std::string_view suffix) {
    std::size_t count = 0;
    for (const auto& line : lines) count += line.starts_with(prefix) && line.ends_with(suffix) ? 1 : 0;
    return count;
}

// Information lines on for the capture's lifetime.
class LogCapture {
public:
    LogCapture() : was_on_(kelvane_core::log::Log::is_enabled(kelvane_core::log::MessageKind::Information)) {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, true);
    }
    ~LogCapture() {
        kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, was_on_);
    }
    std::vector<std::string> take() { return lines_of(capture_.take()); }

private:
    bool was_on_;
    kelvane_core::testing::StdoutCapture capture_;
};

// Gives a manager everything a scene file of meshes and models reads through.
inline void prepare_manager(kelvane_resource::ResourceManager& manager,
                            const std::shared_ptr<script::SerializationContext>& context) {
    mesh::surface::register_surfaces(manager);
    kelvane_material::register_materials(manager);
    kelvane_texture::texture_resource::register_textures(manager);
    auto state = manager.state();
    skybox::register_built_in_faces(state->built_in_resources);
    state->add_loader(std::make_shared<resource::model::ModelLoader>(
        manager, context, std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>()));
}

inline std::shared_ptr<script::SerializationContext> node_kinds() {
    auto context = std::make_shared<script::SerializationContext>();
    register_builtin_node_kinds(context->node_constructors);
    return context;
}

class PrefabFolderTest : public kelvane_resource::testing::DataFolderTest {
protected:
    PrefabFolderTest() : DataFolderTest("prefab") {}
    void prepare(kelvane_resource::ResourceManager& manager) override { prepare_manager(manager, context); }

    // Another manager over the same folder, as after a restart: nothing
    // loaded yet; its registry knows `paths` under their UUIDs.
    kelvane_resource::ResourceManager fresh_manager(
        const std::vector<std::pair<Uuid, std::filesystem::path>>& paths) {
        kelvane_resource::ResourceManager manager(
            std::make_shared<kelvane_core::task::TaskPool>(2, "prefab-fresh"));
        prepare_manager(manager, context);
        {
            auto state = manager.state();
            auto registry = state->registry()->safe_lock();
            for (const auto& [uuid, path] : paths) registry->register_path(uuid, path);
            registry->set_loaded(true);
        }
        return manager;
    }

    std::shared_ptr<script::SerializationContext> context = node_kinds();
};

inline std::string golden_path(const char* name) {
    return std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/" + name;
}

}  // namespace kelvane_impl::scene::prefab_testing
