#pragma once
// The one failure of property inheritance: a child value and its parent
// counterpart of different types. It holds the two type names as the
// reflection reports them (static texts, so the error costs no allocation).
//
// Kept free of other engine headers: the reflection tables name it.

#include <iosfwd>
#include <string>
#include <string_view>

namespace kelvane_core::variable {

struct InheritError {
    std::string_view child_type_name;
    std::string_view parent_type_name;

    // "Child type (f32) does not match parent type (f64)".
    std::string to_string() const;

    bool operator==(const InheritError&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const InheritError& e);
};

}  // namespace kelvane_core::variable
