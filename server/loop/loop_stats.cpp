#include "server/loop/loop_stats.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace server {

std::size_t DurationHistogram::bucket_of(std::uint64_t ns) {
    if (ns < SUB_BUCKETS) return static_cast<std::size_t>(ns);
    // The doubling the value lies in, counted from [32, 64) as the first.
    const std::size_t shift = static_cast<std::size_t>(std::bit_width(ns)) - 6;
    const std::size_t bucket =
        (shift + 1) * SUB_BUCKETS + static_cast<std::size_t>((ns >> shift) - SUB_BUCKETS);
    return std::min(bucket, BUCKETS - 1);
}

std::uint64_t DurationHistogram::bucket_top(std::size_t bucket) {
    if (bucket < SUB_BUCKETS) return bucket;
    const std::size_t shift = bucket / SUB_BUCKETS - 1;
    const std::uint64_t sub = bucket % SUB_BUCKETS + SUB_BUCKETS;
    return ((sub + 1) << shift) - 1;
}

void DurationHistogram::add(Duration d) {
    const std::uint64_t ns = d.count() < 0 ? 0 : static_cast<std::uint64_t>(d.count());
    ++counts_[bucket_of(ns)];
    ++count_;
    total_ += Duration(static_cast<Duration::rep>(ns));
    max_ = std::max(max_, Duration(static_cast<Duration::rep>(ns)));
}

void DurationHistogram::merge(const DurationHistogram& other) {
    for (std::size_t b = 0; b < BUCKETS; ++b) counts_[b] += other.counts_[b];
    count_ += other.count_;
    total_ += other.total_;
    max_ = std::max(max_, other.max_);
}

DurationHistogram::Duration DurationHistogram::percentile(double q) const {
    if (count_ == 0) return Duration(0);
    q = std::clamp(q, 0.0, 1.0);
    const auto wanted =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count_))));
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < BUCKETS; ++b) {
        seen += counts_[b];
        if (seen >= wanted) {
            return std::min(max_, Duration(static_cast<Duration::rep>(bucket_top(b))));
        }
    }
    return max_;
}

}  // namespace server
