#pragma once
// Interned text: a name made once, never changed, shared by every holder of
// the same text and copied by bumping a reference count. All interned texts
// live in one process-wide table, so two ImmutableStrings made from equal
// texts share one stored state. The table only grows: a text stays stored
// until the process ends, even after its last ImmutableString is gone.
//
// Making one takes the table's lock (the engine's time-limited lock); reading,
// comparing, hashing and copying take none. Text that comes from outside is
// better looked up than interned: maps keyed by ImmutableString find a
// std::string_view without adding it to the table.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/hash/hash_map.hpp"

namespace kelvane_core::sstorage {

// The shared state of one interned text.
struct State {
    std::string text;
    std::uint64_t hash = 0;  // hash::hash_text(text), computed once
};

class ImmutableString {
public:
    // The empty text, interned like any other.
    ImmutableString();
    explicit ImmutableString(std::string_view text);
    explicit ImmutableString(const char* text) : ImmutableString(std::string_view(text)) {}
    // A new text keeps the given buffer as its stored copy.
    explicit ImmutableString(std::string&& text);
    explicit ImmutableString(const std::string& text) : ImmutableString(std::string_view(text)) {}

    // Copies share the state; a move is a copy, so no value is ever empty.
    ImmutableString(const ImmutableString&) = default;
    ImmutableString& operator=(const ImmutableString&) = default;

    std::string_view text() const { return state_->text; }
    std::size_t len() const { return state_->text.size(); }
    bool empty() const { return state_->text.empty(); }
    std::uint64_t hash() const { return state_->hash; }
    bool shares_state_with(const ImmutableString& other) const { return state_ == other.state_; }

    // Display form: the text itself. Debug form: quoted and escaped.
    std::string to_string() const { return state_->text; }
    std::string debug() const;

    bool operator==(const ImmutableString& other) const {
        return state_ == other.state_ || state_->text == other.state_->text;
    }
    friend bool operator==(const ImmutableString& a, std::string_view b) { return a.text() == b; }

private:
    std::shared_ptr<const State> state_;
};

inline void hash_append(hash::FastHasher& h, const ImmutableString& s) {
    h.write_u64(s.hash());
}

// How many texts the process-wide table holds.
std::size_t interned_count();

}  // namespace kelvane_core::sstorage

namespace kelvane_core::hash {

// Hashes the stored hash, and a plain text the same way, so that maps keyed
// by ImmutableString find a std::string_view without interning it.
template <>
struct Hasher<sstorage::ImmutableString> {
    using is_transparent = void;
    std::size_t operator()(const sstorage::ImmutableString& s) const { return of(s.hash()); }
    std::size_t operator()(std::string_view text) const { return of(hash_text(text)); }

private:
    static std::size_t of(std::uint64_t text_hash) {
        FastHasher h;
        h.write_u64(text_hash);
        return static_cast<std::size_t>(h.finish());
    }
};

}  // namespace kelvane_core::hash

template <>
struct fmt::formatter<kelvane_core::sstorage::ImmutableString> : fmt::formatter<std::string_view> {
    auto format(const kelvane_core::sstorage::ImmutableString& s, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(s.text(), ctx);
    }
};
