#pragma once
// Resource events and their broadcaster. Subscribers hand in the sending end
// of an unbounded channel; every broadcast reaches every live subscriber, in
// one common order (the broadcaster's lock serialises them). A subscriber
// whose receiver is gone is dropped at the next broadcast and its slot
// reused.

#include <filesystem>
#include <memory>
#include <variant>

#include "kelvane-core/pool/pool.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_resource {

struct ResourceEvent {
    struct Loaded {
        UntypedResource resource;
    };
    struct Reloaded {
        UntypedResource resource;
    };
    struct Added {
        UntypedResource resource;
    };
    struct Removed {
        std::filesystem::path path;
    };
    std::variant<Loaded, Reloaded, Added, Removed> value;
};

using EventSender = kelvane_core::sync::Sender<ResourceEvent>;
using EventPool = kelvane_core::pool::Pool<EventSender>;

class ResourceEventBroadcaster {
public:
    ResourceEventBroadcaster() : container_(std::make_shared<kelvane_core::sync::Mutex<EventPool>>()) {}

    kelvane_core::pool::Handle<EventSender> add(EventSender sender);
    void broadcast(ResourceEvent event) const;
    std::uint32_t subscriber_count() const;

private:
    std::shared_ptr<kelvane_core::sync::Mutex<EventPool>> container_;
};

}  // namespace kelvane_resource
