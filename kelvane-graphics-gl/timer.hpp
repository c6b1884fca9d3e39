#pragma once
// GPU timing: debug groups timed on the GPU with timestamp queries and on
// the CPU with the monotonic clock. Each frame's queries are read without
// stalling once they are available (or at once when nine frames wait);
// once a second the mean GPU time of a frame goes to GPU_FRAME_MICROS and,
// with GPU_TIMING_DETAIL on, a per-group report to GPU_REPORT:
//
//     "  2.500 ms mean   3.000 ms median cpu   0.010 ms  1.50x  Scene/Shadows\n"
//
// Means divide by every frame of the window; the median is taken over the
// frames in which the group occurred. The timer talks to GL through
// TimerQueries so that tests can script the queries and the clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"

namespace kelvane_graphics_gl {

// Set once at start (the client's --gpu-profile) before any frame.
extern std::atomic<bool> GPU_TIMING_DETAIL;
// The mean GPU time of a frame over the last report window, in microseconds.
extern std::atomic<std::uint32_t> GPU_FRAME_MICROS;

struct GpuReport {
    std::mutex mutex;
    std::string text;
};
// The last report, one line per group path.
extern GpuReport GPU_REPORT;
std::string gpu_report_text();

// What the timer asks of GL; query id 0 means none could be made.
class TimerQueries {
public:
    virtual ~TimerQueries() = default;
    virtual std::uint32_t generate() = 0;
    virtual void write_timestamp(std::uint32_t query) = 0;
    virtual bool available(std::uint32_t query) = 0;
    virtual std::uint64_t result_ns(std::uint32_t query) = 0;
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

class GpuTimer {
public:
    struct Mark {
        std::string name;  // the group's path
        std::chrono::steady_clock::time_point cpu_start;
        double cpu_ms = 0.0;
        std::uint32_t begin_query = 0;
        std::optional<std::uint32_t> end_query;
    };
    struct PendingFrame {
        std::vector<Mark> marks;
        std::uint32_t start_query = 0;
        std::uint32_t frame_end_query = 0;
    };
    struct Total {
        std::vector<double> samples;
        double gpu_ms = 0.0;
        double cpu_ms = 0.0;
        std::size_t order = 0;
        std::uint32_t calls = 0;
    };

    GpuTimer(
        bool enabled, std::unique_ptr<TimerQueries> queries,
        MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

    bool enabled() const { return enabled_; }
    void push(std::string_view name);
    void pop();
    // Closes the frame, reads what the GPU has finished and reports once a
    // second.
    void end_frame();

    std::size_t pending_frames() const { return pending_.size(); }

private:
    std::optional<std::uint32_t> take_query();
    void resolve(PendingFrame frame);
    void report(std::chrono::steady_clock::time_point now);

    bool enabled_;
    std::unique_ptr<TimerQueries> queries_;
    MonotonicClock clock_;
    std::vector<std::uint32_t> free_queries_;
    std::vector<Mark> marks_;
    std::vector<std::size_t> open_marks_;
    std::deque<PendingFrame> pending_;
    std::chrono::steady_clock::time_point last_report_;
    kelvane_core::hash::HashMap<std::string, Total> totals_;
    double frame_gpu_ms_ = 0.0;
    std::optional<std::uint32_t> frame_start_;
    std::uint32_t frames_ = 0;
};

// The median of a group's per-frame samples: sorted ascending, the element
// at length / 2 (the upper one of an even count); 0 for none.
double median_of(std::vector<double>& samples);

}  // namespace kelvane_graphics_gl
