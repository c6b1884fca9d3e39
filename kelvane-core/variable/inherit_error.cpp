#include "kelvane-core/variable/inherit_error.hpp"

#include <ostream>

namespace kelvane_core::variable {

std::string InheritError::to_string() const {
    std::string out = "Child type (";
    out += child_type_name;
    out += ") does not match parent type (";
    out += parent_type_name;
    out += ")";
    return out;
}

std::ostream& operator<<(std::ostream& out, const InheritError& e) {
    return out << e.to_string();
}

}  // namespace kelvane_core::variable
