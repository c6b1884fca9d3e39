#pragma once
// Texts joined at compile time into storage that lives as long as the
// program: the type names of generic types ("std::optional<" + "f32" + ">")
// are built this way, once per instance, never at run time.
//
//   inline constexpr std::string_view prefix = "kelvane_core::range::Range<";
//   static constexpr std::string_view type_name = joined<prefix, Reflector<T>::type_name, angle_close>;
//
// Every part is a constexpr std::string_view object with static storage.

#include <array>
#include <cstddef>
#include <string_view>

namespace kelvane_core::reflect {

namespace detail {

template <const std::string_view&... Parts>
struct Joined {
    static constexpr std::size_t size = (Parts.size() + ... + 0);
    static constexpr std::array<char, size + 1> chars = [] {
        std::array<char, size + 1> out{};
        std::size_t at = 0;
        for (const std::string_view part : {Parts...}) {
            for (const char c : part) out[at++] = c;
        }
        out[size] = '\0';
        return out;
    }();
};

// The decimal digits of N.
template <std::size_t N>
struct Digits {
    static constexpr std::size_t size = [] {
        std::size_t count = 1;
        for (std::size_t n = N; n >= 10; n /= 10) ++count;
        return count;
    }();
    static constexpr std::array<char, size + 1> chars = [] {
        std::array<char, size + 1> out{};
        std::size_t n = N;
        for (std::size_t at = size; at > 0; --at) {
            out[at - 1] = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        out[size] = '\0';
        return out;
    }();
};

}  // namespace detail

template <const std::string_view&... Parts>
inline constexpr std::string_view joined{detail::Joined<Parts...>::chars.data(),
                                         detail::Joined<Parts...>::size};

// N in decimal ("3"), for the lengths and shapes in generic names.
template <std::size_t N>
inline constexpr std::string_view number_text{detail::Digits<N>::chars.data(), detail::Digits<N>::size};

// Common pieces of generic names.
inline constexpr std::string_view angle_open = "<";
inline constexpr std::string_view angle_close = ">";
inline constexpr std::string_view comma_space = ", ";

}  // namespace kelvane_core::reflect
