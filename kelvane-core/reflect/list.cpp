#include "kelvane-core/reflect/list.hpp"

#include <string>

#include "common/panic.hpp"

namespace kelvane_core::reflect::detail {

void insertion_past_the_end(std::uint64_t index, std::uint64_t length) {
    common::panic("insertion index (is " + std::to_string(index) + ") should be <= len (is " +
                  std::to_string(length) + ")");
}

}  // namespace kelvane_core::reflect::detail
