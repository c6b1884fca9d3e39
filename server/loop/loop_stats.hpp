#pragma once
// How long the server loop's turns work, kept by the loop itself: each
// turn's time from its start to the pacing sleep, in a fixed histogram that
// never allocates while the server runs. The loop's thread writes it; read
// it only after `run` has returned.
//
//     RunControl control;
//     server::run(config, control);
//     control.stats.work.percentile(0.99);   // p99 turn work time

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace server {

// Durations in a fixed set of buckets: exact below 32 ns, then 32 buckets
// for every doubling, so a value is kept within about 3 % of itself. Spans
// from nothing to 2^41 ns (about 36 minutes); longer ones count in the last
// bucket.
class DurationHistogram {
public:
    using Duration = std::chrono::nanoseconds;

    static constexpr std::size_t SUB_BUCKETS = 32;
    static constexpr std::size_t DOUBLINGS = 36;  // 64 ns · 2^35 = 2^41 ns
    static constexpr std::size_t BUCKETS = SUB_BUCKETS * (DOUBLINGS + 1);

    void add(Duration d);
    // Adds every value the other histogram holds.
    void merge(const DurationHistogram& other);

    std::uint64_t count() const { return count_; }
    Duration max() const { return max_; }
    Duration total() const { return total_; }
    // The least bucket bound under which at least the fraction `q` (0 to 1)
    // of the values lie; zero when nothing was added. Never above `max`.
    Duration percentile(double q) const;

    // The bucket of a value, and the largest value a bucket holds.
    static std::size_t bucket_of(std::uint64_t ns);
    static std::uint64_t bucket_top(std::size_t bucket);

private:
    std::array<std::uint32_t, BUCKETS> counts_{};
    std::uint64_t count_ = 0;
    Duration max_{0};
    Duration total_{0};
};

struct LoopStats {
    // Work of each turn: from the turn's start to its pacing sleep.
    DurationHistogram work;
    // Turns that ended past their 4 ms pace, so that the next one started
    // at once.
    std::uint64_t late_turns = 0;
};

}  // namespace server
