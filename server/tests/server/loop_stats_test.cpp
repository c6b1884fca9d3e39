// The loop's turn-time histogram: every value lands in a bucket that holds
// it within a few percent, and percentiles read back from the buckets.

#include <gtest/gtest.h>

#include "server/loop/loop_stats.hpp"

namespace {

using server::DurationHistogram;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

TEST(LoopStats, EveryValueLiesInItsBucketWithinThreePercent) {
    for (std::uint64_t ns : {0ull, 1ull, 31ull, 32ull, 33ull, 63ull, 64ull, 65ull, 1000ull, 4'000'000ull,
                             123'456'789ull, 1ull << 40, (1ull << 41) - 1}) {
        SCOPED_TRACE(ns);
        const std::size_t bucket = DurationHistogram::bucket_of(ns);
        ASSERT_LT(bucket, DurationHistogram::BUCKETS);
        EXPECT_GE(DurationHistogram::bucket_top(bucket), ns);
        if (bucket > 0) {
            EXPECT_LT(DurationHistogram::bucket_top(bucket - 1), ns);
        }
        EXPECT_LE(DurationHistogram::bucket_top(bucket) - ns, ns / 32 + 1);
    }
    // Past the last bucket everything counts in it.
    EXPECT_EQ(DurationHistogram::bucket_of(~0ull), DurationHistogram::BUCKETS - 1);
}

TEST(LoopStats, PercentilesComeFromTheBucketsAndNeverPassTheMaximum) {
    DurationHistogram h;
    EXPECT_EQ(h.percentile(0.99), nanoseconds(0));
    for (int i = 1; i <= 1000; ++i) h.add(microseconds(i));  // 1 µs … 1 ms
    EXPECT_EQ(h.count(), 1000u);
    EXPECT_EQ(h.max(), microseconds(1000));
    EXPECT_EQ(h.total(), microseconds(500'500));
    const struct {
        double q;
        microseconds near;
    } cases[] = {{0.5, microseconds(500)}, {0.99, microseconds(990)}, {1.0, microseconds(1000)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        const auto p = h.percentile(c.q);
        EXPECT_GE(p, c.near);
        EXPECT_LE(p, c.near + c.near / 30);
        EXPECT_LE(p, h.max());
    }
    h.add(nanoseconds(-5));  // a clock that stepped back counts as nothing
    EXPECT_EQ(h.count(), 1001u);
    EXPECT_EQ(h.percentile(0.0), nanoseconds(0));
}

TEST(LoopStats, MergedHistogramsReadAsOneThatTookEveryValue) {
    DurationHistogram odd, even, all, empty;
    for (int i = 1; i <= 2000; ++i) {
        (i % 2 ? odd : even).add(microseconds(i * 7));
        all.add(microseconds(i * 7));
    }
    odd.merge(even);
    odd.merge(empty);
    EXPECT_EQ(odd.count(), all.count());
    EXPECT_EQ(odd.total(), all.total());
    EXPECT_EQ(odd.max(), all.max());
    for (double q : {0.0, 0.25, 0.5, 0.9, 0.99, 1.0}) EXPECT_EQ(odd.percentile(q), all.percentile(q)) << q;
    empty.merge(all);
    EXPECT_EQ(empty.percentile(0.5), all.percentile(0.5));
}

}  // namespace
