#include "kelvane-sound/context.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/pool.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::context {

SoundContext SoundContext::create() {
    State state;
    state.bus_graph = bus::AudioBusGraph::with_primary();
    SoundContext context;
    context.state_ = std::make_shared<SharedState>(std::move(state));
    return context;
}

SharedState::PoisoningGuard SoundContext::state() const {
    if (!state_) common::panic("The sound context has no state.");
    auto guard = state_->safe_lock();
    if (!guard) common::panic("The sound context's lock is poisoned.");
    return std::move(*guard);
}

SoundContext SoundContext::deep_clone() const {
    auto guard = state();
    SoundContext copy;
    copy.state_ = std::make_shared<SharedState>(State(*guard));
    return copy;
}

bool SoundContext::operator==(const SoundContext& other) const {
    if (!state_ || !other.state_) common::panic("Only contexts with a state can be compared.");
    return state_ == other.state_;
}

namespace {

kv::VisitResult visit_renderer(Renderer& renderer, kv::Visitor& visitor) {
    auto region = visitor.enter_region("Renderer");
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(renderer.index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id == 0) {
            renderer = renderer_case::Default{};
        } else if (id == 1) {
            renderer = HrtfRenderer{};
        } else {
            return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `Renderer`: `{}`", id)));
        }
    }
    auto* hrtf = std::get_if<HrtfRenderer>(&renderer);
    if (hrtf == nullptr) return {};
    auto payload = visitor.enter_region("0");
    if (!payload) return kv::fail(std::move(payload.error()));
    return kv::visit(hrtf->hrir_resource, "HrirResource", visitor);
}

}  // namespace

kv::VisitResult State::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (visitor.is_reading()) {
        sources = {};
        renderer = renderer_case::Default{};
    }
    {
        auto listener_region = visitor.enter_region("Listener");
        if (!listener_region) return kv::fail(std::move(listener_region.error()));
        if (auto r = kv::visit(listener.basis, "Basis", visitor); !r) return r;
        if (auto r = kv::visit(listener.position, "Position", visitor); !r) return r;
    }
    // Damaged sources or buses are left out; the rest of the context loads.
    if (!serialization_options.skip_sources) (void)kv::visit(sources, "Sources", visitor);
    if (!serialization_options.skip_bus_graph) (void)bus_graph.visit("BusGraph", visitor);
    if (auto r = visit_renderer(renderer, visitor); !r) {
        // A refusal of ours reads as its own sentence.
        const auto& error = r.error();
        const std::string reason =
            error.is<kv::errors::User>() ? error.as<kv::errors::User>().text : error.to_string();
        kelvane_core::log::Log::writeln(kelvane_core::log::MessageKind::Error, "Operation failed! Reason: " + reason);
    }
    if (auto r = kv::visit(paused, "Paused", visitor); !r) return r;
    auto model_region = visitor.enter_region("DistanceModel");
    if (!model_region) return kv::fail(std::move(model_region.error()));
    auto id = static_cast<std::uint32_t>(distance_model);
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (id > 3) return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `DistanceModel`: `{}`", id)));
    distance_model = static_cast<DistanceModel>(id);
    return {};
}

kv::VisitResult SoundContext::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto state_region = visitor.enter_region("State");
    if (!state_region) return kv::fail(std::move(state_region.error()));
    std::uint8_t is_some = state_ ? 1 : 0;
    if (auto r = kv::visit(is_some, "IsSome", visitor); !r) return r;
    if (!visitor.is_reading()) return is_some != 0 ? kv::visit(state_, "Data", visitor) : kv::VisitResult{};
    if (is_some == 0) {
        state_.reset();
        return {};
    }
    // A load fills a state of its own (or the one an earlier holder of the
    // same state loaded), taken only when it loads.
    std::shared_ptr<SharedState> loaded;
    if (auto r = kv::visit(loaded, "Data", visitor); !r) return r;
    state_ = std::move(loaded);
    return {};
}

void SoundEngine::EngineState::remove_context(const SoundContext& context) {
    for (auto it = contexts.begin(); it != contexts.end(); ++it) {
        if (*it == context) {
            contexts.erase(it);
            return;
        }
    }
}

kelvane_core::sync::PoisoningMutex<SoundEngine::EngineState>::PoisoningGuard SoundEngine::state() const {
    auto guard = state_->safe_lock();
    if (!guard) common::panic("The sound engine's lock is poisoned.");
    return std::move(*guard);
}

}  // namespace kelvane_sound::context
