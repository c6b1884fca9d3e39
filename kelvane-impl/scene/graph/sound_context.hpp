#pragma once
// The sound side of a scene, as its graph owns it: a thin wrapper around the
// engine's shared, lock-guarded sound context (kelvane-sound/context.hpp)
// that adds what a scene needs on top of it.
//
// What callers may rely on:
// - A default scene context is a new engine context (one root bus
//   "Primary", no sources, inverse-distance model, default renderer, not
//   paused) that skips its sources when saved: the sound nodes make their
//   sources again after a load.
// - `remove_sound` frees one source of the context when the handle names a
//   live one and logs "Native sound source was removed for node: <name>";
//   a none, stale or out-of-range handle does nothing and logs nothing.
// - `deep_clone` gives a context that shares nothing with this one but
//   resource handles (graph copies use it).
// - Saved form: region "SoundContext" holding the engine context under
//   "Native". A "Native" that is missing or cannot be read leaves the
//   context as it was and the visit succeeds; a loaded state keeps the
//   sources it read but, like a new one, never writes its own: a scene
//   read and saved again gives the same bytes.
// - Every operation takes the engine state's time-limited lock for its own
//   work only.

#include <string>
#include <string_view>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-sound/context.hpp"
#include "kelvane-sound/source.hpp"

namespace kelvane_impl::scene::graph {

class SoundContext {
public:
    SoundContext();

    void remove_sound(kelvane_core::pool::Handle<kelvane_sound::source::SoundSource> sound,
                      std::string_view node_name);
    SoundContext deep_clone() const;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // "SoundContext { native: .. }"
    std::string debug() const { return "SoundContext { native: SoundContext }"; }

    kelvane_sound::context::SoundContext native;

private:
    explicit SoundContext(kelvane_sound::context::SoundContext engine_context)
        : native(std::move(engine_context)) {}
};

}  // namespace kelvane_impl::scene::graph
