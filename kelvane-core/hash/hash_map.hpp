#pragma once
// The engine's hash maps and sets: the standard unordered containers over the
// unseeded FastHasher. A key type takes part by providing hash_append (see
// fast_hasher.hpp). Keys that stand for text (std::string, interned strings)
// also find a std::string_view without building a key: their hasher is
// transparent, and so is the equality of every map.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "kelvane-core/hash/fast_hasher.hpp"

namespace kelvane_core::hash {

template <class K>
struct Hasher {
    std::size_t operator()(const K& key) const {
        FastHasher h;
        hash_append(h, key);
        return static_cast<std::size_t>(h.finish());
    }
};

template <>
struct Hasher<std::string> {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return static_cast<std::size_t>(hash_text(text)); }
};

template <class K, class V>
using HashMap = std::unordered_map<K, V, Hasher<K>, std::equal_to<>>;

template <class K>
using HashSet = std::unordered_set<K, Hasher<K>, std::equal_to<>>;

}  // namespace kelvane_core::hash
