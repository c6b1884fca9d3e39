#include "kelvane-core/tests/reflect/golden_types.hpp"

namespace kelvane_core_tests {

std::vector<kelvane_core::reflect::TypeId> golden_ids_from_second_unit() {
    return ids_of(GoldenLeafTypes{});
}

}  // namespace kelvane_core_tests
