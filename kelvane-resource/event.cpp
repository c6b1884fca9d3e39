#include "kelvane-resource/event.hpp"

#include <vector>

namespace kelvane_resource {

kelvane_core::pool::Handle<EventSender> ResourceEventBroadcaster::add(EventSender sender) {
    return container_->safe_lock()->spawn(std::move(sender));
}

void ResourceEventBroadcaster::broadcast(ResourceEvent event) const {
    auto pool = container_->safe_lock();
    std::vector<kelvane_core::pool::Handle<EventSender>> gone;
    for (auto [handle, sender] : pool->pairs())
        if (!sender.send(event)) gone.push_back(handle);
    for (auto handle : gone) pool->free(handle);
}

std::uint32_t ResourceEventBroadcaster::subscriber_count() const {
    return container_->safe_lock()->alive_count();
}

}  // namespace kelvane_resource
