#include "kelvane-core/sync/lock_limit.hpp"

#include "common/panic.hpp"

namespace kelvane_core::sync {

void lock_timeout(std::source_location where) {
    common::panic("lock timeout", where);
}

}  // namespace kelvane_core::sync
