#pragma once
// Reflection of the engine's hash maps (hash::HashMap<K, V>). A map has no
// named fields; it answers the name "self" with itself and offers the map
// view: entries by key (a key given as a reflected value, found only when it
// is exactly a K) and by position in the map's own order, which depends only
// on the keys and the history of changes (the hasher has no per-process seed),
// stays put while no entry is inserted or removed, and is the same in a copy.
// Keys are never handed out for change.
//
// Inserting a key or a value of another type is refused with both boxes
// handed back and the map unchanged.
//
// A field path reaches an entry by the key's text ("bindings[diffuseTexture]")
// only in maps keyed by text (std::string or ImmutableString); the text is
// looked up by its bytes and hash, so nothing is interned and nothing is
// allocated. Maps keyed by anything else find no entry for any text.
//
// Names: "std::unordered_map<" K ", " V ", kelvane_core::hash::FastHasher>".

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-core/reflect/static_text.hpp"
#include "kelvane-core/sstorage/immutable_string.hpp"

namespace kelvane_core::reflect {

namespace detail {

inline constexpr std::string_view map_prefix = "std::unordered_map<";
inline constexpr std::string_view map_suffix = ", kelvane_core::hash::FastHasher>";

template <class K>
inline constexpr bool is_text_key =
    std::is_same_v<K, std::string> || std::is_same_v<K, sstorage::ImmutableString>;

}  // namespace detail

template <class K, class V>
struct Reflector<hash::HashMap<K, V>> : SelfNamedLeafReflector<hash::HashMap<K, V>> {
    using M = hash::HashMap<K, V>;

    static constexpr std::string_view type_name =
        joined<detail::map_prefix, Reflector<K>::type_name, comma_space, Reflector<V>::type_name,
               detail::map_suffix>;

    static void debug_text(Ref self, std::string& out) {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : cast<M>(self)) {
            if (!first) out += ", ";
            first = false;
            reflect_vtable<K>.debug_text(Ref::of(key), out);
            out += ": ";
            reflect_vtable<V>.debug_text(Ref::of(value), out);
        }
        out += '}';
    }

    static M& map(void* self) { return *static_cast<M*>(self); }
    static const M& map(const void* self) { return *static_cast<const M*>(self); }

    // The entry at a position of the iteration order, or end().
    template <class Map>
    static auto entry_at(Map& m, std::uint64_t index) {
        if (index >= m.size()) return m.end();
        return std::next(m.begin(), static_cast<std::ptrdiff_t>(index));
    }

    static std::expected<std::optional<ReflectBox>, RefusedEntry> reflect_insert(void* self, ReflectBox key,
                                                                                 ReflectBox value) {
        std::expected<std::unique_ptr<K>, ReflectBox> k = downcast<K>(std::move(key));
        if (!k) return std::unexpected(RefusedEntry{std::move(k.error()), std::move(value)});
        std::expected<std::unique_ptr<V>, ReflectBox> v = downcast<V>(std::move(value));
        // The key's block goes back as the very box that was offered.
        if (!v) return std::unexpected(RefusedEntry{ReflectBox::from(std::move(*k)), std::move(v.error())});
        M& m = map(self);
        if (auto found = m.find(**k); found != m.end()) {
            // The stored key stays; the offered one is dropped.
            V previous = std::exchange(found->second, std::move(**v));
            return ReflectBox::make<V>(std::move(previous));
        }
        m.emplace(std::move(**k), std::move(**v));
        return std::optional<ReflectBox>();
    }
    static std::uint64_t reflect_len(const void* self) { return map(self).size(); }
    static void reflect_get(const void* self, Ref key, FunctionRef<void(std::optional<Ref>)> callback) {
        downcast_ref<K>(key, [&](const K* k) {
            const M& m = map(self);
            const auto found = k == nullptr ? m.end() : m.find(*k);
            callback(found == m.end() ? std::nullopt : std::optional<Ref>(Ref::of(found->second)));
        });
    }
    static void reflect_get_mut(void* self, Ref key, FunctionRef<void(std::optional<Mut>)> callback) {
        downcast_ref<K>(key, [&](const K* k) {
            M& m = map(self);
            const auto found = k == nullptr ? m.end() : m.find(*k);
            callback(found == m.end() ? std::nullopt : std::optional<Mut>(Mut::of(found->second)));
        });
    }
    static std::optional<Ref> reflect_get_nth_value_ref(const void* self, std::uint64_t index) {
        const M& m = map(self);
        const auto at = entry_at(m, index);
        if (at == m.end()) return std::nullopt;
        return Ref::of(at->second);
    }
    static std::optional<Mut> reflect_get_nth_value_mut(void* self, std::uint64_t index) {
        M& m = map(self);
        const auto at = entry_at(m, index);
        if (at == m.end()) return std::nullopt;
        return Mut::of(at->second);
    }
    static std::optional<std::pair<Ref, Ref>> reflect_get_at(const void* self, std::uint64_t index) {
        const M& m = map(self);
        const auto at = entry_at(m, index);
        if (at == m.end()) return std::nullopt;
        return std::pair<Ref, Ref>(Ref::of(at->first), Ref::of(at->second));
    }
    static std::optional<std::pair<Ref, Mut>> reflect_get_at_mut(void* self, std::uint64_t index) {
        M& m = map(self);
        const auto at = entry_at(m, index);
        if (at == m.end()) return std::nullopt;
        return std::pair<Ref, Mut>(Ref::of(at->first), Mut::of(at->second));
    }
    static void reflect_remove(void* self, Ref key, FunctionRef<void(std::optional<ReflectBox>)> callback) {
        std::optional<ReflectBox> removed;
        downcast_ref<K>(key, [&](const K* k) {
            if (k == nullptr) return;
            M& m = map(self);
            const auto found = m.find(*k);
            if (found == m.end()) return;
            removed = ReflectBox::make<V>(std::move(found->second));
            m.erase(found);
        });
        callback(std::move(removed));
    }
    static void try_fetch_by_str_path_mut(void* self, std::string_view key,
                                          FunctionRef<void(std::optional<Mut>)> callback) {
        if constexpr (detail::is_text_key<K>) {
            M& m = map(self);
            const auto found = m.find(key);
            callback(found == m.end() ? std::nullopt : std::optional<Mut>(Mut::of(found->second)));
        } else {
            (void)self;
            (void)key;
            callback(std::nullopt);
        }
    }

    static void as_hash_map(Ref self, FunctionRef<void(std::optional<HashMapRef>)> callback);
    static void as_hash_map_mut(Mut self, FunctionRef<void(std::optional<HashMapMut>)> callback);
};

template <class M>
inline constexpr HashMapVTable hash_map_vtable{
    .base = reflect_vtable<M>,
    .reflect_insert = &Reflector<M>::reflect_insert,
    .reflect_len = &Reflector<M>::reflect_len,
    .reflect_get = &Reflector<M>::reflect_get,
    .reflect_get_mut = &Reflector<M>::reflect_get_mut,
    .reflect_get_nth_value_ref = &Reflector<M>::reflect_get_nth_value_ref,
    .reflect_get_nth_value_mut = &Reflector<M>::reflect_get_nth_value_mut,
    .reflect_get_at = &Reflector<M>::reflect_get_at,
    .reflect_get_at_mut = &Reflector<M>::reflect_get_at_mut,
    .reflect_remove = &Reflector<M>::reflect_remove,
    .try_fetch_by_str_path_mut = &Reflector<M>::try_fetch_by_str_path_mut,
};

template <class K, class V>
void Reflector<hash::HashMap<K, V>>::as_hash_map(Ref self,
                                                 FunctionRef<void(std::optional<HashMapRef>)> callback) {
    callback(HashMapRef{self.ptr, &hash_map_vtable<hash::HashMap<K, V>>});
}

template <class K, class V>
void Reflector<hash::HashMap<K, V>>::as_hash_map_mut(Mut self,
                                                     FunctionRef<void(std::optional<HashMapMut>)> callback) {
    callback(HashMapMut{self.ptr, &hash_map_vtable<hash::HashMap<K, V>>});
}

}  // namespace kelvane_core::reflect
