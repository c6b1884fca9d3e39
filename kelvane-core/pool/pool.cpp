#include "kelvane-core/pool/pool.hpp"

namespace kelvane_core::pool::detail {

void generation_overflow(std::uint32_t index, std::source_location where) {
    common::panic(fmt::format("The generation of pool record {} is at its largest and cannot grow.", index),
                  where);
}

}  // namespace kelvane_core::pool::detail
