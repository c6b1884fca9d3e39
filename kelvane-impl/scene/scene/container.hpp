#pragma once
// The engine's scenes and its registry of built-in node kinds.
//
// `SceneContainer` keeps the live scenes in a pool (addressed by Handle of
// Scene) beside the engine's sound engine: adding a scene lists its sound
// context with the engine, so the mixer renders it; removing takes the
// context out again and parks (handle, scene) on the removed list, from
// which the script processor takes the scenes whose scripts still have to
// be told. Every operation that needs a scene stops the program with "The
// handle must be valid!" when handed a handle that names none.
//
// `new_node_constructor_container` builds the registry every scene or model
// file is read through: the built-in kinds of `builtin_node_kinds`, in that
// table's order, each registered once its kind exists in the engine.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-sound/context.hpp"

namespace kelvane_impl::scene {

using SceneHandle = kelvane_core::pool::Handle<Scene>;

class SceneContainer {
public:
    explicit SceneContainer(kelvane_sound::context::SoundEngine sound_engine)
        : sound_engine_(std::move(sound_engine)) {}

    SceneHandle add(Scene scene);
    // Takes the scene's sound context out of the engine, frees its slot and
    // appends (handle, scene) to the removed list.
    void remove(SceneHandle handle);

    bool is_valid_handle(SceneHandle handle) const { return pool_.try_borrow(handle).has_value(); }
    const Scene& operator[](SceneHandle handle) const;
    Scene& operator[](SceneHandle handle);

    const kelvane_core::pool::Pool<Scene>& pool() const { return pool_; }
    kelvane_core::pool::Pool<Scene>& pool_mut() { return pool_; }
    const kelvane_sound::context::SoundEngine& sound_engine() const { return sound_engine_; }
    // The removed scenes, oldest first; whoever drains them takes them.
    std::vector<std::pair<SceneHandle, Scene>>& removed_scenes() { return removed_scenes_; }

private:
    kelvane_core::pool::Pool<Scene> pool_;
    std::vector<std::pair<SceneHandle, Scene>> removed_scenes_;
    kelvane_sound::context::SoundEngine sound_engine_;
};

// One row of the built-in kinds: the kind, its identity and what an editor
// offers for it. `node_names[i]` is the name variant i gives its node.
struct BuiltinNodeKind {
    std::string_view kind;
    kelvane_core::uuid::Uuid uuid;
    std::string_view group;
    std::vector<std::string_view> variants;
    std::vector<std::string_view> node_names;
};

// The 25 built-in kinds in registration order.
const std::vector<BuiltinNodeKind>& builtin_node_kinds();

// Registers every built-in kind the engine has into `container`, in the
// order of `builtin_node_kinds` (a kind registered already stops the
// program, as any second registration does).
void register_builtin_node_kinds(node::GraphNodeConstructorContainer& container);
// A new registry holding them; a registry guards its recipes with a lock and
// so stays where it was made.
std::unique_ptr<node::GraphNodeConstructorContainer> new_node_constructor_container();

}  // namespace kelvane_impl::scene
