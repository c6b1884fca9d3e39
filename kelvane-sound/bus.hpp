#pragma once
// The audio bus graph of a sound context: a tree of named buses under a
// root. A bus has a gain and an effect chain; a source names the bus it is
// routed to. Nothing here mixes; buses are built with the context and change
// only by loading or copying.

#include <string>
#include <utility>
#include <vector>

#include "kelvane-core/pool/handle.hpp"
#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-sound/effects/effect.hpp"

namespace kelvane_sound::bus {

using kelvane_core::pool::Handle;

// The working buffers a mixer would pass its frames through: two buffers
// of stereo frames and which one is the input. Never saved.
struct PingPongBuffer {
    std::vector<std::pair<float, float>> buffer1;
    std::vector<std::pair<float, float>> buffer2;
    bool first_is_input = false;
    // Buffer1/Buffer2 as their lengths in bytes.
    std::string debug() const;
};

struct AudioBus {
    std::string name = "Bus";
    std::vector<effects::Effect> effects;
    float gain = 1;
    std::vector<Handle<AudioBus>> child_buses;
    Handle<AudioBus> parent_bus;
    PingPongBuffer ping_pong_buffer;

    static AudioBus named(std::string name) {
        AudioBus bus;
        bus.name = std::move(name);
        return bus;
    }
    kelvane_core::visitor::VisitResult visit(std::string_view region, kelvane_core::visitor::Visitor& visitor);
};

struct AudioBusGraph {
    kelvane_core::pool::Pool<AudioBus> buses;
    Handle<AudioBus> root;

    // A new context's graph: the root "Primary", the pool's first record.
    static AudioBusGraph with_primary();
    // The graph of a state built for loading: no buses, no root.
    static AudioBusGraph empty() { return {}; }

    kelvane_core::visitor::VisitResult visit(std::string_view region, kelvane_core::visitor::Visitor& visitor);
};

}  // namespace kelvane_sound::bus
