#pragma once
// How many processors this program may run on: the CPUs of the calling
// thread's affinity mask (what `taskset`, a container or a job scheduler
// left it), not the machine's count. A pool sized by the machine on two
// pinned cores keeps its extra threads waking and yielding to each other,
// and frames stretch from milliseconds to minutes.

#include <cstdint>
#include <optional>

namespace common {

// The count of the affinity mask; the machine's hardware threads where the
// mask cannot be read; none when neither is known.
std::optional<std::uint32_t> usable_cpus();

// `usable_cpus`, at least one.
std::uint32_t usable_cpus_or_one();

}  // namespace common
