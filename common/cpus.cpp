#include "common/cpus.hpp"

#include <sched.h>

#include <thread>

namespace common {

std::optional<std::uint32_t> usable_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<std::uint32_t>(count);
    }
    const unsigned machine = std::thread::hardware_concurrency();
    if (machine == 0) return std::nullopt;
    return static_cast<std::uint32_t>(machine);
}

std::uint32_t usable_cpus_or_one() {
    return usable_cpus().value_or(1);
}

}  // namespace common
