#pragma once
// The engine's two error types and the record in which game errors wait.
//
// `GameError` is what a plug-in callback or a script callback hands back
// when it fails. The engine never stops for one: it queues it with where it
// came from (`GameErrorContainer`) and the game loop offers it to the
// plug-ins and logs it. Its text is the kind's text, a line break and what
// is known of the stack:
//
//   boom
//   Backtrace is unavailable, call `enable_backtrace_capture(true)` to enable
//   backtrace capture. Keep in mind that it may be very slow!
//
// (one line in the real text). Nothing in the game captures stacks, so every
// error it makes ends with that hint.
//
// `EngineError` is the failure of the engine's own set-up and tear-down
// (making or dropping the graphics context); it reaches people only in its
// debug form inside a stop message: Custom("Graphics context is already
// destroyed!").

#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/pool/pool_error.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-graphics/error.hpp"
#include "kelvane-impl/scene/base/scene_node_id.hpp"
#include "kelvane-resource/state.hpp"
#include "kelvane-sound/error.hpp"

namespace kelvane_impl::scene {
class Scene;
}  // namespace kelvane_impl::scene
namespace kelvane_impl::scene::node {
class Node;
}  // namespace kelvane_impl::scene::node

namespace kelvane_impl::engine {

using NodeHandle = kelvane_core::pool::Handle<scene::node::Node>;
using SceneHandle = kelvane_core::pool::Handle<scene::Scene>;

namespace scene_lookup {
struct PoolAccess {
    kelvane_core::pool::PoolError error;
};
// A script of the named type was looked for on a node that has none.
struct NoScript {
    std::string_view script_type_name;
    NodeHandle node;
};
struct NoScriptComponent {
    std::string_view script_type_name;
    NodeHandle node;
};
struct NoNodeWithId {
    scene::base::SceneNodeId id;
};
}  // namespace scene_lookup

// A failed look-up of a node or of a script on it.
struct SceneLookupError {
    using Value = std::variant<scene_lookup::PoolAccess, scene_lookup::NoScript,
                               scene_lookup::NoScriptComponent, scene_lookup::NoNodeWithId>;
    Value value;

    // "There's no script Spin on the scene node 5:2" (the handle as index:generation).
    std::string display() const;
};

namespace game_error {
// Any error of the game's own, with its own text.
struct Boxed {
    std::shared_ptr<const kelvane_core::visitor::AnyError> error;
};
// A text the game wrote, shown as it is.
struct Message {
    std::string text;
};
}  // namespace game_error

// What went wrong, in the order the kinds are declared in.
struct GameErrorKind {
    using Value = std::variant<SceneLookupError, kelvane_core::pool::PoolError, game_error::Boxed,
                               kelvane_core::visitor::VisitError, kelvane_resource::LoadError,
                               kelvane_core::dyntype::DynTypeError, game_error::Message,
                               kelvane_graphics::FrameworkError>;
    Value value;

    // The payload's own text, nothing added; an empty load error is "None".
    std::string display() const;
};

struct GameError {
    GameErrorKind kind;
    // A captured stack, as text; the game never captures one.
    std::optional<std::string> backtrace;

    static GameError message(std::string text) {
        return GameError{{game_error::Message{std::move(text)}}, {}};
    }
    template <class E>
    static GameError of(E error) {
        return GameError{{std::move(error)}, {}};
    }

    // The kind's text, a line break, then "Backtrace:", a line break and the
    // stack, or the hint that there is none.
    std::string display() const;
};

// What a callback into the game gives back.
using GameResult = std::expected<void, GameError>;

namespace error_origin {
// A plug-in method ("init", "update", ...).
struct Plugin {
    std::string_view method;
};
// A script method ("on_init", "on_update", ...) of a script on `node` in
// `scene`.
struct Script {
    std::string_view method;
    SceneHandle scene;
    NodeHandle node;
};
}  // namespace error_origin

// One queued game error with where it came from.
struct GameErrorContainer {
    GameError error;
    std::variant<error_origin::Plugin, error_origin::Script> origin;
};

// The engine's game errors, oldest at the front; every stage that calls
// plug-ins or scripts appends at the back.
using GameErrorQueue = std::deque<GameErrorContainer>;

namespace engine_error {
struct Sound {
    kelvane_sound::SoundError error;
};
struct Renderer {
    kelvane_graphics::FrameworkError error;
};
struct Custom {
    std::string text;
};
}  // namespace engine_error

struct EngineError {
    using Value = std::variant<engine_error::Sound, engine_error::Renderer, engine_error::Custom>;
    Value value;

    // Custom("text"); pretty: the payload on its own indented line with a
    // comma, the parenthesis on the next.
    std::string debug(bool pretty = false) const;
};

}  // namespace kelvane_impl::engine
