#pragma once
// When two property values count as the same, for the comparison of two
// inheritable variables: the value type's own ==. Floats compare as IEEE
// numbers (a NaN equals nothing, +0 equals -0), resource references by the
// shared resource they point at, optional values when both are empty or both
// hold equal values.
//
// Paths are the exception: std::filesystem::path's == tells "a/b/" and
// "a/./b" from "a/b". Here they compare by their components, so repeated
// separators, a trailing separator and a "." anywhere but at the start make
// no difference; a leading "." does ("./a" is not "a").

#include <concepts>
#include <filesystem>

namespace kelvane_core::variable {

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

template <class T>
bool values_equal(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::filesystem::path>) {
        return paths_equal(a, b);
    } else {
        static_assert(std::equality_comparable<T>, "a value held by an inheritable variable needs ==");
        return a == b;
    }
}

}  // namespace kelvane_core::variable
