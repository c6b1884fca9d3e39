#pragma once
// A set of actions as one bit per action: inserting, taking and clearing
// never allocate, so the tick's sampling stays free of the heap.

#include <bitset>

#include "client/settings/action.hpp"

namespace client::input {

class ActionSet {
public:
    using Action = client::settings::Action;

    void insert(Action action) { bits_.set(client::settings::index_of(action)); }
    void erase(Action action) { bits_.reset(client::settings::index_of(action)); }
    bool contains(Action action) const { return bits_.test(client::settings::index_of(action)); }
    // Removes the action; true when it was there.
    // Writes only when it was there: a tick looks through many actions that
    // are not pressed, and a store each would chain the next look behind it.
    bool take(Action action) {
        if (!contains(action)) return false;
        erase(action);
        return true;
    }
    void clear() { bits_.reset(); }
    // Whether any action of `other` is here too.
    bool intersects(const ActionSet& other) const { return (bits_ & other.bits_).any(); }
    bool empty() const { return bits_.none(); }
    std::size_t size() const { return bits_.count(); }

    bool operator==(const ActionSet&) const = default;

private:
    std::bitset<client::settings::ACTION_COUNT> bits_;
};

}  // namespace client::input
