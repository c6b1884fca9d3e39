#pragma once
// Replacing a plug-in's library while the game runs.
//
// A game under development is built as a shared library that exports
// `extern "C" kelvane_impl::engine::Plugin* kelvane_plugin_create()` (the
// caller owns the plug-in it returns) and links no engine library: the
// program that loads it exports the engine's symbols, so one engine serves
// both. The engine holds it in a `DynamicPlugin`:
//
//   executor.add_dynamic_plugin(DynamicPlugin::open("build/game/libgame.so"));
//
// When the file is written or moved into place again, the next fixed step
// reloads it (`Engine::reload_plugin`): every scene object of the plug-in
// leaves the scenes and the models as bytes (`SceneState`), its constructors
// and loaders are removed, the data of its resource types is released, its
// scene render passes leave the renderer, its own state is saved; then the new library is opened, registers
// its types, reads the saved state and everything is put back at the same handles.
//
// What callers may rely on:
// - Each load opens a copy of the library under a fresh name in a private
//   folder, so the loader never hands back the library it already holds;
//   the new library is opened before the old one is closed, and the old
//   plug-in object is destroyed before its library closes.
// - A failed reload ends no process and loses no scene object: whatever
//   step fails, every captured node, script and user data is put back (with
//   the old library's types, registered again, when the new library did not
//   load; with the new one's when it did) before the error returns. A node
//   that cannot be read back gives up its slot and is logged.
// - Nothing of the old library outlives it: its constructors, loaders, the
//   data of its resource types and the renderer's scene render passes that
//   name its plug-in type are gone before it closes (the new plug-in adds
//   its own, in `on_loaded`). When the new library does not load, the old
//   one's passes are put back at their places.
// - Widgets of its widget kinds, in the engine's user interfaces and in
//   loaded ".ui" resources, give up their objects before it closes and keep
//   their data; once the library that holds now has registered its kinds,
//   every widget of a kind it registered again is made and read back. A
//   widget of a kind it no longer has stays empty (the toolkit's
//   custom.hpp), and a ".ui" file naming that kind no longer loads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/engine/plugin.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-resource/watcher.hpp"

namespace kelvane_impl::engine {

// The exported entry point a plug-in library must have.
inline constexpr const char* plugin_entry_point = "kelvane_plugin_create";

// One open library; closed when dropped.
class SharedLibrary {
public:
    SharedLibrary() = default;
    explicit SharedLibrary(void* handle) : handle_(handle) {}
    SharedLibrary(SharedLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    ~SharedLibrary();

    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

// A plug-in from a shared library that can be replaced while it runs.
class DynamicPlugin {
public:
    // Loads the library at `path` and watches its folder. A library that
    // does not load leaves the plug-in unloaded, the reason logged; it stays
    // so (a reload needs a loaded plug-in).
    static std::unique_ptr<DynamicPlugin> open(std::filesystem::path path);
    ~DynamicPlugin();
    DynamicPlugin(const DynamicPlugin&) = delete;
    DynamicPlugin& operator=(const DynamicPlugin&) = delete;

    // True once the library file was written or moved into place since the
    // last reload began.
    bool wants_reload();
    bool is_loaded() const { return plugin_ != nullptr; }
    // The plug-in must be loaded.
    Plugin& loaded_plugin() { return *plugin_; }
    const std::filesystem::path& path() const { return path_; }
    // A reload begins: changes seen so far are its own.
    void prepare_reload();
    // Destroys the plug-in and hands over its library, for the engine to
    // close once nothing it made is left.
    SharedLibrary unload();

    using Fill = std::function<std::expected<void, std::string>(Plugin&)>;
    // Opens the file afresh and creates a new plug-in; `fill` gets it before
    // anything else does. A library that does not open (or has no entry
    // point) leaves the old plug-in in place and `fill` uncalled. Otherwise
    // the new plug-in takes the old one's place whatever `fill` answers, and
    // the old plug-in and then its library go. The error is `fill`'s, or why
    // the library did not open.
    std::expected<void, std::string> reload(const Fill& fill);

    // Use `open`.
    explicit DynamicPlugin(std::filesystem::path path);

private:
    struct Loaded {
        SharedLibrary library;
        std::unique_ptr<Plugin> plugin;
    };
    std::expected<Loaded, std::string> load_copy();

    std::filesystem::path path_;
    std::filesystem::path copies_;  // private folder of the loaded copies
    std::uint64_t loads_ = 0;
    std::unique_ptr<kelvane_resource::FileSystemWatcher> watcher_;
    bool changed_ = false;
    // Declared first: destroyed after the plug-in made from it.
    SharedLibrary library_;
    std::unique_ptr<Plugin> plugin_;
};

using Blob = std::vector<std::uint8_t>;

// What reading a saved scene object needs besides its bytes.
struct ReadingContext {
    std::shared_ptr<script::SerializationContext> serialization_context;
    kelvane_resource::ResourceManager resource_manager;
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors;
    // For saved user interfaces; none leaves widgets of kinds from outside
    // the toolkit unreadable.
    std::shared_ptr<kelvane_ui::WidgetConstructorContainer> widget_constructors = nullptr;
};

// A reading visitor over a saved blob (binary or text form) with the reading
// context on its blackboard.
std::expected<kelvane_core::visitor::Visitor, kelvane_core::visitor::VisitError> make_reading_visitor(
    std::span<const std::uint8_t> blob, const ReadingContext& context);

// Replaces the scene's user data with the value saved in `blob`; on failure
// the scene keeps what it had and the error's text is returned.
std::expected<void, std::string> deserialize_user_data(scene::Scene& scene,
                                                       std::span<const std::uint8_t> blob,
                                                       const ReadingContext& context);

struct ScriptState {
    std::size_t index = 0;  // the record's place in the node's script list
    Blob script_data;
};

// A node of the plug-in taken out whole (its slot reserved), or another
// node that lost the plug-in's scripts.
struct NodeState {
    scene::node::NodeHandle handle;
    Blob node_data;  // empty when only scripts were taken
    std::vector<ScriptState> scripts;
    std::optional<kelvane_core::pool::PoolTicket<scene::node::Node>> reserved_slot;
};

// What a scene (of the engine, or of a model) held of one plug-in.
struct SceneState {
    SceneHandle scene;  // none for a model's scene
    std::vector<NodeState> nodes;
    Blob user_data;  // only user data of the plug-in's type, which left the scene

    // Takes the plug-in's nodes and scripts (by the assembly names their
    // constructors were registered with) out of the scene and drops user
    // data of the plug-in's type after saving it. None when the scene held
    // nothing of the plug-in (it is then unchanged). A failed save puts
    // back what was taken and gives the error's text.
    static std::expected<std::optional<SceneState>, std::string> try_create_from_plugin(
        SceneHandle handle, scene::Scene& scene, std::string_view assembly_name,
        const ReadingContext& context);

    // Reads everything back into the scene it came from, at the same
    // handles; a restored whole node has no parent. A node or script that
    // does not read back is logged with `assembly_name` and its slot given
    // up; the others are restored all the same. The first error is returned.
    std::expected<void, std::string> restore(scene::Scene& scene, std::string_view assembly_name,
                                             const ReadingContext& context) &&;
};

// The writing visitor of every saved blob: every inheritable property
// written whole, not only where it differs from a model.
kelvane_core::visitor::Visitor blob_writer();

}  // namespace kelvane_impl::engine
