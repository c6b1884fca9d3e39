#include "kelvane-impl/engine/hotreload.hpp"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-impl/engine/engine.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/resource.hpp"

namespace kelvane_impl::engine {

namespace {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using scene::node::Node;
using scene::node::NodeHandle;

using PluginCreate = Plugin* (*)();

std::string dl_error_text() {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

// One value written by a fresh writing visitor, in the binary form.
template <class Visit>
std::expected<Blob, std::string> write_blob(Visit&& visit) {
    kv::Visitor writer = blob_writer();
    if (auto r = visit(writer); !r) return std::unexpected(r.error().to_string());
    auto bytes = writer.save_binary_to_memory();
    if (!bytes) return std::unexpected(bytes.error().to_string());
    return std::move(*bytes);
}

}  // namespace

// ---- the library ----

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) ::dlclose(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) ::dlclose(handle_);
}

DynamicPlugin::DynamicPlugin(std::filesystem::path path) : path_(std::move(path)) {}

std::unique_ptr<DynamicPlugin> DynamicPlugin::open(std::filesystem::path path) {
    std::unique_ptr<DynamicPlugin> plugin(
        new DynamicPlugin(std::filesystem::absolute(path).lexically_normal()));
    // The copies live in a folder of our own that nobody else can write to:
    // a shared temporary folder would let another user put a library there.
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvane-plugin-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        Log::writeln(MessageKind::Error, fmt::format("Unable to load plugin {}: no folder for its copies.",
                                                     plugin->path_.string()));
        return plugin;
    }
    plugin->copies_ = pattern;

    auto watcher = kelvane_resource::FileSystemWatcher::create(plugin->path_.parent_path());
    if (watcher)
        plugin->watcher_ = std::move(*watcher);
    else
        Log::writeln(MessageKind::Error,
                     fmt::format("Unable to watch plugin {}: {}. It will not be reloaded.",
                                 plugin->path_.string(), watcher.error().message));

    auto loaded = plugin->load_copy();
    if (!loaded) {
        Log::writeln(MessageKind::Error,
                     fmt::format("Unable to load plugin {}: {}", plugin->path_.string(), loaded.error()));
        return plugin;
    }
    plugin->library_ = std::move(loaded->library);
    plugin->plugin_ = std::move(loaded->plugin);
    return plugin;
}

DynamicPlugin::~DynamicPlugin() {
    plugin_.reset();
    library_ = SharedLibrary();
    if (!copies_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(copies_, ignored);
    }
}

std::expected<DynamicPlugin::Loaded, std::string> DynamicPlugin::load_copy() {
    if (copies_.empty()) return std::unexpected(std::string("there is no folder for its copies"));
    // The loader keeps a library open under its name: the same name again
    // would give back the old library instead of the new file.
    const std::filesystem::path copy =
        copies_ / fmt::format("{}-{}{}", path_.stem().string(), loads_++, path_.extension().string());
    std::error_code error;
    std::filesystem::copy_file(path_, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return std::unexpected(fmt::format("cannot copy {}: {}", path_.string(), error.message()));

    ::dlerror();
    SharedLibrary library(::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL));
    // Open, the copy's name is no longer needed.
    std::filesystem::remove(copy, error);
    if (library.handle() == nullptr) return std::unexpected(dl_error_text());

    ::dlerror();
    void* entry = ::dlsym(library.handle(), plugin_entry_point);
    if (entry == nullptr)
        return std::unexpected(
            fmt::format("{} has no {}: {}", path_.string(), plugin_entry_point, dl_error_text()));
    std::unique_ptr<Plugin> plugin(reinterpret_cast<PluginCreate>(entry)());
    if (!plugin) return std::unexpected(fmt::format("{} made no plugin", path_.string()));
    return Loaded{std::move(library), std::move(plugin)};
}

bool DynamicPlugin::wants_reload() {
    if (watcher_) {
        while (auto changed = watcher_->try_recv())
            if (changed->lexically_normal() == path_) changed_ = true;
    }
    return changed_;
}

SharedLibrary DynamicPlugin::unload() {
    plugin_.reset();
    return std::move(library_);
}

void DynamicPlugin::prepare_reload() {
    wants_reload();
    changed_ = false;
}

std::expected<void, std::string> DynamicPlugin::reload(const Fill& fill) {
    auto loaded = load_copy();
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    std::expected<void, std::string> filled = fill(*loaded->plugin);
    // The old plug-in goes before its library.
    plugin_ = std::move(loaded->plugin);
    library_ = std::move(loaded->library);
    return filled;
}

// ---- saved blobs ----

kv::Visitor blob_writer() {
    kv::Visitor writer;
    writer.set_flags(kv::Visitor::WRITE_EVERYTHING);
    return writer;
}

std::expected<kv::Visitor, kv::VisitError> make_reading_visitor(std::span<const std::uint8_t> blob,
                                                                const ReadingContext& context) {
    auto visitor = kv::Visitor::load_from_memory(blob);
    if (!visitor) return std::unexpected(std::move(visitor.error()));
    visitor->blackboard.register_object(context.serialization_context);
    visitor->blackboard.register_object(
        std::make_shared<kelvane_resource::ResourceManager>(context.resource_manager));
    if (context.widget_constructors) visitor->blackboard.register_object(context.widget_constructors);
    visitor->blackboard.register_object(context.dyn_type_constructors);
    return visitor;
}

std::expected<void, std::string> deserialize_user_data(scene::Scene& scene,
                                                       std::span<const std::uint8_t> blob,
                                                       const ReadingContext& context) {
    auto visitor = make_reading_visitor(blob, context);
    if (!visitor) return std::unexpected(visitor.error().to_string());
    kelvane_core::dyntype::DynTypeContainer read;
    if (auto r = read.visit("UserData", *visitor); !r) return std::unexpected(r.error().to_string());
    scene.graph.user_data = std::move(read);
    return {};
}

// ---- capture and restore ----

namespace {

bool node_of(script::SerializationContext& context, const Node& node, std::string_view assembly_name) {
    auto constructors = context.node_constructors.lock();
    const auto found = constructors->find(node->id());
    return found != constructors->end() && found->second.assembly_name == assembly_name;
}

bool script_of(script::SerializationContext& context, const script::Script& script,
               std::string_view assembly_name) {
    auto constructors = context.script_constructors.lock();
    const auto found = constructors->find(script.instance().id());
    return found != constructors->end() && found->second.assembly_name == assembly_name;
}

bool user_data_of(kelvane_core::dyntype::DynTypeConstructorContainer& constructors,
                  const kelvane_core::dyntype::DynTypeContainer& user_data, std::string_view assembly_name) {
    if (!user_data.value) return false;
    auto map = constructors.lock();
    const auto found = map->find(user_data.value->value().type_uuid());
    return found != map->end() && found->second.assembly_name == assembly_name;
}

// Takes the plug-in's scripts out of a node that is not the plug-in's own.
std::expected<void, std::string> capture_scripts(Node& node, NodeState& state, std::string_view assembly_name,
                                                 script::SerializationContext& context) {
    auto& records = node.base_mut().scripts;
    for (std::size_t index = 0; index < records.size(); ++index) {
        std::optional<script::Script>& script = records[index].script;
        if (!script || !script_of(context, *script, assembly_name)) continue;
        auto blob = write_blob(
            [&](kv::Visitor& writer) { return scene::base::visit_opt_script(script, "Script", writer); });
        if (!blob) return std::unexpected(std::move(blob.error()));
        script.reset();
        state.scripts.push_back(ScriptState{index, std::move(*blob)});
    }
    return {};
}

void log_unrestored(NodeHandle handle, std::string_view assembly_name, std::string_view reason) {
    Log::writeln(MessageKind::Error, fmt::format("Node {} of plugin {} could not be restored: {}", handle,
                                                 assembly_name, reason));
}

}  // namespace

std::expected<std::optional<SceneState>, std::string> SceneState::try_create_from_plugin(
    SceneHandle handle, scene::Scene& scene, std::string_view assembly_name, const ReadingContext& context) {
    SceneState state{handle, {}, {}};
    // User data of the plug-in's own type would outlive its library: it
    // leaves with the rest. Other user data never leaves the scene, so a
    // type nobody registered for reading cannot fail the reload.
    const bool own_user_data =
        user_data_of(*context.dyn_type_constructors, scene.graph.user_data, assembly_name);
    if (own_user_data) {
        auto user_blob =
            write_blob([&](kv::Visitor& writer) { return scene.graph.user_data.visit("UserData", writer); });
        if (!user_blob) return std::unexpected(std::move(user_blob.error()));
        state.user_data = std::move(*user_blob);
    }

    scene::graph::Graph& graph = scene.graph;
    // A failure puts back what this scene gave so far, from the objects
    // themselves where they are still at hand, else from their bytes.
    auto give_back = [&](std::string error) -> std::expected<std::optional<SceneState>, std::string> {
        (void)std::move(state).restore(scene, assembly_name, context);
        return std::unexpected(std::move(error));
    };

    const std::uint32_t slots = graph.pool().record_count();
    for (std::uint32_t index = 0; index < slots; ++index) {
        const NodeHandle node_handle = graph.pool().handle_from_index(index);
        if (node_handle.is_none() || graph.pool().object_at(index) == nullptr) continue;
        NodeState node_state{node_handle, {}, {}, std::nullopt};
        if (node_of(*context.serialization_context, graph[node_handle], assembly_name)) {
            auto [ticket, node] = graph.take_reserved(node_handle);
            scene::node::NodeContainer container(std::move(node));
            auto blob = write_blob([&](kv::Visitor& writer) { return container.visit("Node", writer); });
            if (!blob) {
                graph.put_back_reserved(std::move(ticket), std::move(*container.take()));
                return give_back(std::move(blob.error()));
            }
            node_state.node_data = std::move(*blob);
            node_state.reserved_slot.emplace(std::move(ticket));
        } else if (auto taken = capture_scripts(graph[node_handle], node_state, assembly_name,
                                                *context.serialization_context);
                   !taken) {
            if (!node_state.scripts.empty()) state.nodes.push_back(std::move(node_state));
            return give_back(std::move(taken.error()));
        }
        if (!node_state.node_data.empty() || !node_state.scripts.empty())
            state.nodes.push_back(std::move(node_state));
    }
    if (state.nodes.empty() && !own_user_data) return std::optional<SceneState>();
    if (own_user_data) graph.user_data.value.reset();
    return std::optional<SceneState>(std::move(state));
}

std::expected<void, std::string> SceneState::restore(scene::Scene& target, std::string_view assembly_name,
                                                     const ReadingContext& context) && {
    std::optional<std::string> first_error;
    auto note = [&](std::string error) {
        if (!first_error) first_error = std::move(error);
    };
    if (!user_data.empty()) {
        if (auto r = deserialize_user_data(target, user_data, context); !r) note(std::move(r.error()));
    }

    scene::graph::Graph& graph = target.graph;
    for (NodeState& node : nodes) {
        if (node.reserved_slot) {
            kelvane_core::pool::PoolTicket<Node> ticket = std::move(*node.reserved_slot);
            node.reserved_slot.reset();
            auto read = [&]() -> std::expected<Node, std::string> {
                auto visitor = make_reading_visitor(node.node_data, context);
                if (!visitor) return std::unexpected(visitor.error().to_string());
                scene::node::NodeContainer container;
                if (auto r = container.visit("Node", *visitor); !r)
                    return std::unexpected(r.error().to_string());
                std::optional<Node> taken = container.take();
                if (!taken) return std::unexpected(std::string("The saved node holds no node."));
                return std::move(*taken);
            }();
            if (!read) {
                log_unrestored(node.handle, assembly_name, read.error());
                graph.forget_reserved(std::move(ticket));
                note(std::move(read.error()));
                continue;
            }
            const NodeHandle handle = graph.put_back_reserved(std::move(ticket), std::move(*read));
            Log::writeln(MessageKind::Information,
                         fmt::format("Node {} was successfully deserialized.", handle));
            continue;
        }
        for (ScriptState& script_state : node.scripts) {
            auto read = [&]() -> std::expected<std::optional<script::Script>, std::string> {
                auto visitor = make_reading_visitor(script_state.script_data, context);
                if (!visitor) return std::unexpected(visitor.error().to_string());
                std::optional<script::Script> script;
                if (auto r = scene::base::visit_opt_script(script, "Script", *visitor); !r)
                    return std::unexpected(r.error().to_string());
                return script;
            }();
            Node* owner = graph.try_get_mut(node.handle);
            if (read && (owner == nullptr || script_state.index >= owner->base().scripts.size()))
                read = std::unexpected(std::string("The node or its script record is gone."));
            if (!read) {
                log_unrestored(node.handle, assembly_name, read.error());
                note(std::move(read.error()));
                continue;
            }
            owner->base_mut().scripts[script_state.index].script = std::move(*read);
            Log::writeln(MessageKind::Information,
                         fmt::format("Script {} of node {} was successfully deserialized.",
                                     script_state.index, node.handle));
        }
    }
    if (first_error) return std::unexpected(std::move(*first_error));
    return {};
}

// ---- the reload ----

namespace {

// Removes every constructor and loader registered under the assembly name;
// the widget kinds it removed.
std::vector<kelvane_core::uuid::Uuid> remove_constructors(Engine& engine, std::string_view assembly_name) {
    auto collect = [&](auto& container) {
        std::vector<kelvane_core::uuid::Uuid> ids;
        auto map = container.lock();
        for (const auto& [id, entry] : *map)
            if (entry.assembly_name == assembly_name) ids.push_back(id);
        return ids;
    };
    for (const auto& id : collect(engine.serialization_context->script_constructors))
        engine.serialization_context->script_constructors.remove(id);
    for (const auto& id : collect(engine.serialization_context->node_constructors))
        engine.serialization_context->node_constructors.remove(id);
    std::vector<kelvane_core::uuid::Uuid> widget_kinds = collect(*engine.widget_constructors);
    for (const auto& id : widget_kinds) engine.widget_constructors->remove(id);
    for (const auto& id : collect(*engine.dyn_type_constructors)) engine.dyn_type_constructors->remove(id);

    const auto own = engine.plugin_loaders.find(assembly_name);
    if (own == engine.plugin_loaders.end()) return widget_kinds;
    auto loaders = engine.resource_manager.state()->loaders()->safe_lock();
    kelvane_resource::ResourceLoadersContainer kept;
    for (const auto& loader : loaders->loaders())
        if (std::ranges::find(own->second.loaders, loader.get()) == own->second.loaders.end())
            kept.push(loader);
    *loaders = std::move(kept);
    own->second.loaders.clear();
    return widget_kinds;
}

// Every widget tree the engine holds: its user interfaces and the loaded
// ".ui" resources (the resource locked while it is used).
template <class F>
void for_each_widget_tree(Engine& engine, F&& use) {
    engine.user_interfaces.for_each([&](EngineUserInterface& entry) {
        if (use(entry.ui) > 0) entry.needs_render = true;
    });
    std::vector<kelvane_resource::UntypedResource> all;
    for (const auto& entry : engine.resource_manager.state()->resources()) all.push_back(entry.value);
    for (const auto& untyped : all) {
        if (untyped.type_uuid() != kelvane_ui::UserInterfaceData::data_type_uuid()) continue;
        auto header = untyped.lock();
        if (auto* data = dynamic_cast<kelvane_ui::UserInterfaceData*>(header->state.data())) use(data->ui);
    }
}

// Releases the data of every resource of the plug-in's types; the resources
// to load again once the new types are registered.
std::vector<kelvane_resource::UntypedResource> release_resources(
    Engine& engine, std::string_view assembly_name, const std::vector<kelvane_resource::Uuid>& types) {
    // A load under way may be making data with a loader of the plug-in.
    std::vector<kelvane_resource::UntypedResource> all;
    for (const auto& entry : engine.resource_manager.state()->resources()) all.push_back(entry.value);
    for (const auto& resource : all)
        if (resource.is_loading()) (void)kelvane_core::task::block_on(resource.wait());

    std::vector<kelvane_resource::UntypedResource> released;
    auto state = engine.resource_manager.state();
    for (const auto& resource : all) {
        {
            auto header = resource.lock();
            const kelvane_resource::ResourceData* data = header->state.data();
            if (data == nullptr || std::ranges::find(types, data->type_uuid()) == types.end()) continue;
        }
        const auto path = state->uuid_to_resource_path(resource.resource_uuid());
        Log::writeln(
            MessageKind::Information,
            fmt::format("Reloading {} resource, because it is used in plugin {}",
                        path ? fmt::format("Some(\"{}\")", path->generic_string()) : std::string("None"),
                        assembly_name));
        resource.make_pending();
        released.push_back(resource);
    }
    return released;
}

// Loads them again (with whatever loaders are registered now) and waits.
void load_again(Engine& engine, const std::vector<kelvane_resource::UntypedResource>& resources) {
    {
        auto state = engine.resource_manager.state();
        for (const auto& resource : resources) state->spawn_loading_task(resource, true);
    }
    for (const auto& resource : resources) (void)kelvane_core::task::block_on(resource.wait());
}

struct PrefabState {
    resource::model::ModelResource model;
    SceneState state;
};

// A scene render pass taken out of the renderer, and its place there.
struct TakenRenderPass {
    std::size_t place = 0;
    std::shared_ptr<renderer::SceneRenderPassCell> cell;
};

// The renderer's passes that the plug-in type added leave it: their code
// goes with the plug-in's library. A plug-in that names no type owns none.
std::vector<TakenRenderPass> take_render_passes(GraphicsContext& context,
                                                kelvane_core::reflect::TypeId plugin) {
    std::vector<TakenRenderPass> taken;
    renderer::Renderer* r = context.renderer();
    if (r == nullptr || plugin == kelvane_core::reflect::TypeId{}) return taken;
    std::vector<std::shared_ptr<renderer::SceneRenderPassCell>> kept;
    for (std::size_t place = 0; place < r->scene_passes.size(); ++place) {
        auto& cell = r->scene_passes[place];
        if (cell->pass->source_type_id() == plugin)
            taken.push_back(TakenRenderPass{place, std::move(cell)});
        else
            kept.push_back(std::move(cell));
    }
    r->scene_passes = std::move(kept);
    return taken;
}

// Back at their places, in front of what was added since.
void return_render_passes(GraphicsContext& context, std::vector<TakenRenderPass> taken) {
    renderer::Renderer* r = context.renderer();
    if (r == nullptr) return;
    for (TakenRenderPass& pass : taken) {
        const std::size_t place = std::min(pass.place, r->scene_passes.size());
        r->scene_passes.insert(r->scene_passes.begin() + static_cast<std::ptrdiff_t>(place),
                               std::move(pass.cell));
    }
}

}  // namespace

std::expected<void, std::string> Engine::reload_plugin(std::size_t index, LoopController loop_controller,
                                                       float& lag, float dt) {
    if (index >= plugins.size())
        common::panic(fmt::format("There is no plugin {}: the engine has {}.", index, plugins.size()));
    PluginContainer& container = plugins[index];
    if (container.is_static())
        return std::unexpected(fmt::format("Plugin {} is static and cannot be reloaded!", index));
    DynamicPlugin& dynamic = *container.dynamic();
    if (!dynamic.is_loaded()) return std::unexpected(fmt::format("Cannot reload unloaded plugin {}!", index));

    dynamic.prepare_reload();
    const std::string assembly_name(dynamic.loaded_plugin().assembly_name());
    const kelvane_core::reflect::TypeId plugin_type = dynamic.loaded_plugin().type_id();
    const ReadingContext reading{serialization_context, resource_manager, dyn_type_constructors,
                                 widget_constructors};

    std::vector<SceneState> scene_states;
    std::vector<PrefabState> prefab_states;
    std::vector<kelvane_resource::UntypedResource> released;
    std::vector<TakenRenderPass> render_passes;
    bool types_removed = false;
    bool new_types = false;

    // Everything of the old library leaves the engine; the first failure
    // ends this part, and the rest below puts back what had left.
    auto take_out = [&]() -> std::expected<void, std::string> {
        for (auto [handle, scene] : scenes.pool_mut().pairs()) {
            auto state = SceneState::try_create_from_plugin(handle, scene, assembly_name, reading);
            if (!state) return std::unexpected(std::move(state.error()));
            if (*state) scene_states.push_back(std::move(**state));
        }
        std::vector<kelvane_resource::UntypedResource> all;
        for (const auto& entry : resource_manager.state()->resources()) all.push_back(entry.value);
        for (const auto& untyped : all) {
            if (untyped.type_uuid() != resource::model::Model::uuid) continue;
            resource::model::ModelResource model(untyped);
            auto header = untyped.lock();
            auto* data = dynamic_cast<resource::model::Model*>(header->state.data());
            if (data == nullptr || !data->scene) continue;
            auto state =
                SceneState::try_create_from_plugin(SceneHandle::NONE, *data->scene, assembly_name, reading);
            if (!state) return std::unexpected(std::move(state.error()));
            if (*state) prefab_states.push_back(PrefabState{std::move(model), std::move(**state)});
        }

        // The data types of its loaders are its resource types.
        std::vector<kelvane_resource::Uuid> types;
        if (auto own = plugin_loaders.find(assembly_name); own != plugin_loaders.end())
            types = std::exchange(own->second.data_types, {});
        const std::vector<kelvane_core::uuid::Uuid> widget_kinds = remove_constructors(*this, assembly_name);
        types_removed = true;
        released = release_resources(*this, assembly_name, types);
        // No load is under way now (the release waited for them): the
        // widgets of its kinds let go of their objects, whose code goes with
        // the library, and keep their data.
        if (!widget_kinds.empty())
            for_each_widget_tree(
                *this, [&](kelvane_ui::UserInterface& ui) { return ui.detach_kinds(widget_kinds); });
        render_passes = take_render_passes(graphics_context, plugin_type);

        auto plugin_blob =
            write_blob([&](kv::Visitor& writer) { return dynamic.loaded_plugin().visit("Plugin", writer); });
        if (!plugin_blob) return std::unexpected(std::move(plugin_blob.error()));
        Log::writeln(MessageKind::Information, fmt::format("Plugin {} was serialized successfully!", index));

        return dynamic.reload([&](Plugin& fresh) -> std::expected<void, std::string> {
            new_types = true;
            // The old library closes once this returns: the last of its
            // passes go while it is still open.
            render_passes.clear();
            register_plugin_types(fresh);
            resource_manager.update_or_load_registry();
            auto visitor = make_reading_visitor(*plugin_blob, reading);
            if (!visitor) return std::unexpected(visitor.error().to_string());
            if (auto r = fresh.visit("Plugin", *visitor); !r) return std::unexpected(r.error().to_string());
            return {};
        });
    };
    std::expected<void, std::string> result = take_out();

    // Whichever library holds now has its types registered before anything
    // is read back.
    if (types_removed && !new_types) register_plugin_types(dynamic.loaded_plugin());
    if (types_removed)
        for_each_widget_tree(
            *this, [&](kelvane_ui::UserInterface& ui) { return ui.attach_kinds(widget_constructors); });
    // The old library goes on: so do its passes.
    return_render_passes(graphics_context, std::move(render_passes));
    load_again(*this, released);
    for (PrefabState& prefab : prefab_states) {
        Log::writeln(MessageKind::Information,
                     fmt::format("Deserializing {} prefab content...", prefab.model.untyped.resource_uuid()));
        auto header = prefab.model.untyped.lock();
        auto* data = dynamic_cast<resource::model::Model*>(header->state.data());
        if (data == nullptr || !data->scene)
            common::panic("A captured prefab lost its scene during a plugin reload.");
        auto restored = std::move(prefab.state).restore(*data->scene, assembly_name, reading);
        if (!restored && result) result = std::move(restored);
    }
    for (SceneState& state : scene_states) {
        auto restored = std::move(state).restore(scenes[state.scene], assembly_name, reading);
        if (!restored && result) result = std::move(restored);
    }
    if (!result) return result;

    PerformanceStatistics fresh_statistics;
    std::swap(fresh_statistics, performance_statistics);
    PluginContext context = plugin_context(loop_controller, lag, dt);
    GameResult loaded = dynamic.loaded_plugin().on_loaded(context);
    std::swap(fresh_statistics, performance_statistics);
    if (!loaded)
        game_errors.push_back(
            GameErrorContainer{std::move(loaded.error()), error_origin::Plugin{"on_loaded"}});
    Log::writeln(MessageKind::Information, fmt::format("Plugin {} was successfully reloaded!", index));
    return {};
}

}  // namespace kelvane_impl::engine
