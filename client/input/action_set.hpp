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
    bool take(Action action) {
        const bool was = contains(action);
        erase(action);
        return was;
    }
    void clear() { bits_.reset(); }
    bool empty() const { return bits_.none(); }
    std::size_t size() const { return bits_.count(); }

    bool operator==(const ActionSet&) const = default;

private:
    std::bitset<client::settings::ACTION_COUNT> bits_;
};

}  // namespace client::input
