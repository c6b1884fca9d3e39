#pragma once
// A half-open range {start, end} of numbers: joint limits, emitter spreads,
// an animation's time slice. Nothing checks that start <= end. Reflected as a
// record with the two fields "start" and "end".

#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core::range {

inline constexpr std::string_view range_name_prefix = "kelvane_core::range::Range<";

template <class T>
struct Range {
    T start{};
    T end{};

    friend bool operator==(const Range&, const Range&) = default;

    friend KELVANE_REFLECT(
        Range, (reflect::joined<range_name_prefix, reflect::Reflector<T>::type_name, reflect::angle_close>),
        "kelvane-core", KELVANE_FIELD(start), KELVANE_FIELD(end))
};

}  // namespace kelvane_core::range
