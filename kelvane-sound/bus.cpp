#include "kelvane-sound/bus.hpp"

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/pool.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_sound::bus {

namespace kv = kelvane_core::visitor;

std::string PingPongBuffer::debug() const {
    return fmt::format("PingPongBuffer {{ Buffer1: {} bytes, Buffer2: {} bytes, FirstIsInput: {} }}",
                       buffer1.size() * sizeof(buffer1[0]), buffer2.size() * sizeof(buffer2[0]), first_is_input);
}

kv::VisitResult AudioBus::visit(std::string_view region_name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(name, "Name", visitor); !r) return r;
    if (auto r = kv::visit(effects, "Effects", visitor); !r) return r;
    if (auto r = kv::visit(gain, "Gain", visitor); !r) return r;
    if (auto r = kv::visit(child_buses, "ChildBuses", visitor); !r) return r;
    return kv::visit(parent_bus, "ParentBus", visitor);
}

AudioBusGraph AudioBusGraph::with_primary() {
    AudioBusGraph graph;
    graph.root = graph.buses.spawn(AudioBus::named("Primary"));
    return graph;
}

kv::VisitResult AudioBusGraph::visit(std::string_view region_name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(buses, "Buses", visitor); !r) return r;
    return kv::visit(root, "Root", visitor);
}

}  // namespace kelvane_sound::bus
