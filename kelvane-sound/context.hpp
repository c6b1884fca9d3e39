#pragma once
// The sound side of one scene: a shared, lock-guarded state holding its
// sources, the listener, the renderer choice, the bus graph, the distance
// model, a pause flag and what saving skips. Nothing renders it here; the
// context is the data a renderer would work on, at 44,100 frames per second.
//
// Saving and loading reach the state through the visitor's shared-object
// form, which takes the state's lock itself: never save or load a context
// while holding its guard.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/sync/poisoning_mutex.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-resource/untyped.hpp"
#include "kelvane-sound/bus.hpp"
#include "kelvane-sound/renderer/hrtf.hpp"
#include "kelvane-sound/source.hpp"

namespace kelvane_sound::context {

namespace kv = kelvane_core::visitor;

struct Listener {
    glm::mat3 basis{1.0f};  // orientation
    glm::vec3 position{0.0f};
};

// The head-related renderer: the HRIR sphere it renders with.
struct HrtfRenderer {
    std::optional<kelvane_resource::Resource<renderer::HrirSphereResourceData>> hrir_resource;
};

namespace renderer_case {
struct Default {};
}  // namespace renderer_case

// `Default` (saved id 0) or `HrtfRenderer` (1).
using Renderer = std::variant<renderer_case::Default, HrtfRenderer>;

enum class DistanceModel : std::uint32_t {
    None = 0,
    InverseDistance = 1,
    LinearDistance = 2,
    ExponentDistance = 3,
};

struct SerializationOptions {
    bool skip_sources = false;
    bool skip_bus_graph = false;
};

// A default-made state is the one a load starts from: no buses, no root.
struct State {
    kelvane_core::pool::Pool<source::SoundSource> sources;
    Listener listener;
    std::chrono::nanoseconds render_duration{0};  // time the last rendering took; not saved
    Renderer renderer;
    bus::AudioBusGraph bus_graph;
    DistanceModel distance_model = DistanceModel::InverseDistance;
    bool paused = false;
    SerializationOptions serialization_options;  // not saved

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor);
};

using SharedState = kelvane_core::sync::PoisoningMutex<State>;

class SoundContext {
public:
    // The empty context (no state): only a target to load into.
    SoundContext() = default;
    // A new context: one bus, the root "Primary".
    static SoundContext create();

    bool has_state() const { return state_ != nullptr; }
    // The state under its lock (time-limited). Stops the program on the
    // empty context or a poisoned lock.
    SharedState::PoisoningGuard state() const;
    // A new context with a copy of the state: they share only resources.
    SoundContext deep_clone() const;

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor);

    // The same shared state (both must hold one).
    bool operator==(const SoundContext& other) const;

private:
    std::shared_ptr<SharedState> state_;
};

// The engine-wide list of the contexts of live scenes.
class SoundEngine {
public:
    struct EngineState {
        std::vector<SoundContext> contexts;
        // Appends (a context already listed is listed again).
        void add_context(const SoundContext& context) { contexts.push_back(context); }
        // Removes the first entry that is the same context.
        void remove_context(const SoundContext& context);
    };

    SoundEngine() : state_(std::make_shared<kelvane_core::sync::PoisoningMutex<EngineState>>()) {}
    kelvane_core::sync::PoisoningMutex<EngineState>::PoisoningGuard state() const;

private:
    std::shared_ptr<kelvane_core::sync::PoisoningMutex<EngineState>> state_;
};

}  // namespace kelvane_sound::context
