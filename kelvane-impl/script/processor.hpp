#pragma once
// The script processor: the life cycle of the node scripts of every scene
// registered for scripting, run once per engine step by `handle_scripts`
// (and once more with a step of 0 when the engine shuts down, after every
// scene was removed).
//
// One call:
// 1. While a resource that was known when a scene was registered is still
//    loading, nothing runs: no callback, no message, removed scenes wait.
// 2. Scenes gone from the engine are forgotten, except removed ones, which
//    step 4 deals with.
// 3. For every registered, enabled scene, in registration order:
//    - the scan drops empty records and records marked for deletion (no
//      `on_deinit`), asks for `on_init` of every uninitialised script of a
//      globally enabled node, and queues started scripts for `on_update`
//      and the others for `on_start`;
//    - up to 64 passes: initialise and start whatever asked (up to 64 rounds,
//      so scripts made by `on_start` start too), then update what started.
//      A node made during an `on_update` is initialised, started and updated
//      in the next pass of the same call. Reaching round or pass 63 logs
//      that scripts are probably instantiating without end;
//    - the scene's messages are delivered (message.hpp);
//    - removed scripts get `on_deinit`, whatever their flags, and the node
//      loses its message subscriptions.
// 4. Every removed scene's initialised scripts in globally enabled nodes
//    get `on_deinit`, and the scene is dropped.
//
// A callback's failure is queued on the engine's error queue with the
// callback's name, the scene and the node; nothing stops for it. A failed
// `on_init` is tried again (with a new error) every call.
//
// While a callback runs, its script is out of its record. A callback may
// add records to its node's list or mark them (`Base::remove_script`) but
// never shorten the list: that stops the program with "Scripts array
// cannot be modified!".

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "kelvane-impl/engine/error.hpp"
#include "kelvane-impl/script/context.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::script {

// Resources that must all have finished loading before any script runs.
struct ResourceWaitContext {
    std::vector<kelvane_resource::UntypedResource> resources;

    bool is_all_loaded() const;
};

// A scene under scripting: its handle in the engine's scene container and
// its message channel with the subscriptions.
struct ScriptedScene {
    SceneHandle handle;
    ScriptMessageSender message_sender;
    ScriptMessageDispatcher message_dispatcher;

    explicit ScriptedScene(SceneHandle scene);

private:
    using Channel =
        std::pair<kelvane_core::sync::Sender<ScriptMessage>, kelvane_core::sync::Receiver<ScriptMessage>>;
    ScriptedScene(SceneHandle scene, Channel channel);
};

class ScriptProcessor {
public:
    ScriptProcessor();
    ~ScriptProcessor();
    ScriptProcessor(ScriptProcessor&&) noexcept;
    ScriptProcessor& operator=(ScriptProcessor&&) noexcept;

    bool has_scripted_scene(SceneHandle scene) const;
    // Registers the scene with a wait on every resource the manager knows
    // now. Registering a scene twice stops the program.
    void register_scripted_scene(SceneHandle scene,
                                 const kelvane_resource::ResourceManager& resource_manager);

    // One call (header comment).
    void handle_scripts(scene::SceneContainer& scenes, const EngineParts& engine, float dt,
                        float elapsed_time, engine::GameErrorQueue& errors);

    const std::vector<ScriptedScene>& scripted_scenes() const { return scripted_scenes_; }
    std::vector<ScriptedScene>& scripted_scenes_mut() { return scripted_scenes_; }
    const std::vector<ResourceWaitContext>& wait_list() const { return wait_list_; }

    // The work queues of one scene's processing, emptied between scenes;
    // kept from call to call for their storage.
    struct Scratch;

private:
    std::vector<ResourceWaitContext> wait_list_;
    std::vector<ScriptedScene> scripted_scenes_;
    std::unique_ptr<Scratch> scratch_;
};

}  // namespace kelvane_impl::script
