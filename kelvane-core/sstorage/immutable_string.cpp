#include "kelvane-core/sstorage/immutable_string.hpp"

#include <utility>
#include <vector>

#include "common/text.hpp"
#include "kelvane-core/sync/mutex.hpp"

namespace kelvane_core::sstorage {
namespace {

using StatePtr = std::shared_ptr<const State>;

// Buckets by text hash; texts whose hashes collide share a bucket and are
// told apart by their bytes.
struct Storage {
    hash::HashMap<std::uint64_t, std::vector<StatePtr>> buckets;
    std::size_t count = 0;
};

sync::Mutex<Storage>& storage() {
    static sync::Mutex<Storage> table;
    return table;
}

template <class Text>
StatePtr intern(Text&& text) {
    const std::uint64_t h = hash::hash_text(text);
    auto table = storage().safe_lock();
    std::vector<StatePtr>& bucket = table->buckets[h];
    for (const StatePtr& state : bucket) {
        if (state->text == std::string_view(text)) return state;
    }
    auto state = std::make_shared<const State>(State{std::string(std::forward<Text>(text)), h});
    bucket.push_back(state);
    ++table->count;
    return state;
}

const StatePtr& empty_state() {
    static const StatePtr state = intern(std::string_view());
    return state;
}

}  // namespace

ImmutableString::ImmutableString() : state_(empty_state()) {}
ImmutableString::ImmutableString(std::string_view text) : state_(intern(text)) {}
ImmutableString::ImmutableString(std::string&& text) : state_(intern(std::move(text))) {}

std::string ImmutableString::debug() const {
    return common::debug_quoted(state_->text);
}

std::size_t interned_count() {
    return storage().safe_lock()->count;
}

}  // namespace kelvane_core::sstorage
