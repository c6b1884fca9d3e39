#include "kelvane-graphics-gl/timer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_graphics_gl {

std::atomic<bool> GPU_TIMING_DETAIL{false};
std::atomic<std::uint32_t> GPU_FRAME_MICROS{0};
GpuReport GPU_REPORT;

std::string gpu_report_text() {
    std::lock_guard lock(GPU_REPORT.mutex);
    return GPU_REPORT.text;
}

namespace {

double elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    if (to < from) return 0.0;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    const auto seconds = ns / 1'000'000'000;
    const auto rest = ns % 1'000'000'000;
    return static_cast<double>(seconds) * 1000.0 + static_cast<double>(rest) / 1'000'000.0;
}

double gpu_ms(std::uint64_t begin, std::uint64_t end) {
    return end > begin ? static_cast<double>(end - begin) / 1'000'000.0 : 0.0;
}

// The group's path: the innermost open group, "/", and the name cut at " 0x"
// so that names carrying an address group together.
std::string path_name(const std::vector<GpuTimer::Mark>& marks, const std::vector<std::size_t>& open,
                      std::string_view name) {
    std::string path;
    if (!open.empty()) path = marks[open.back()].name + "/";
    const std::size_t cut = name.find(" 0x");
    path += name.substr(0, cut);
    return path;
}

}  // namespace

double median_of(std::vector<double>& samples) {
    if (samples.empty()) return 0.0;
    std::stable_sort(samples.begin(), samples.end(), [](double a, double b) {
        // IEEE total order: -NaN < -inf < ... < -0 < +0 < ... < inf < NaN.
        auto key = [](double v) {
            std::int64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
        };
        return key(a) < key(b);
    });
    return samples[samples.size() / 2];
}

GpuTimer::GpuTimer(bool enabled, std::unique_ptr<TimerQueries> queries, MonotonicClock clock)
    : enabled_(enabled), queries_(std::move(queries)), clock_(std::move(clock)), last_report_(clock_()) {}

std::optional<std::uint32_t> GpuTimer::take_query() {
    std::uint32_t query = 0;
    if (!free_queries_.empty()) {
        query = free_queries_.back();
        free_queries_.pop_back();
    } else {
        query = queries_->generate();
        if (query == 0) return std::nullopt;
    }
    queries_->write_timestamp(query);
    return query;
}

void GpuTimer::push(std::string_view name) {
    if (!enabled_) return;
    if (!frame_start_) frame_start_ = take_query();
    if (!GPU_TIMING_DETAIL.load(std::memory_order_relaxed)) return;
    const std::optional<std::uint32_t> query = take_query();
    if (!query) return;
    std::string path = path_name(marks_, open_marks_, name);
    open_marks_.push_back(marks_.size());
    marks_.push_back(Mark{std::move(path), clock_(), 0.0, *query, std::nullopt});
}

void GpuTimer::pop() {
    if (!enabled_ || open_marks_.empty()) return;
    const std::size_t index = open_marks_.back();
    open_marks_.pop_back();
    Mark& mark = marks_[index];
    mark.end_query = take_query();
    mark.cpu_ms = elapsed_ms(mark.cpu_start, clock_());
}

void GpuTimer::end_frame() {
    if (!enabled_) return;
    // Closing the frame.
    if (!frame_start_) frame_start_ = take_query();
    while (!open_marks_.empty()) pop();
    const std::optional<std::uint32_t> start = std::exchange(frame_start_, std::nullopt);
    const std::optional<std::uint32_t> end = take_query();
    // Queueing; without both ends the marks wait for the next frame.
    if (start && end) pending_.push_back(PendingFrame{std::exchange(marks_, {}), *start, *end});
    // Resolving what the GPU has finished, or the oldest at once when nine wait.
    while (!pending_.empty()) {
        if (!queries_->available(pending_.front().frame_end_query) && pending_.size() <= 8) break;
        PendingFrame frame = std::move(pending_.front());
        pending_.pop_front();
        resolve(std::move(frame));
    }
    const auto now = clock_();
    const float seconds = std::chrono::duration<float>(now - last_report_).count();
    if (seconds >= 1.0f && frames_ != 0) report(now);
}

void GpuTimer::resolve(PendingFrame frame) {
    frame_gpu_ms_ +=
        gpu_ms(queries_->result_ns(frame.start_query), queries_->result_ns(frame.frame_end_query));
    ++frames_;
    free_queries_.push_back(frame.start_query);
    free_queries_.push_back(frame.frame_end_query);

    kelvane_core::hash::HashMap<std::string, double> frame_sums;
    for (const Mark& mark : frame.marks) {
        if (!mark.end_query) continue;
        const double ms = gpu_ms(queries_->result_ns(mark.begin_query), queries_->result_ns(*mark.end_query));
        frame_sums[mark.name] += ms;
        auto found = totals_.find(mark.name);
        if (found == totals_.end()) {
            found = totals_.emplace(mark.name, Total{{}, 0.0, 0.0, totals_.size(), 0}).first;
        }
        found->second.calls += 1;
        found->second.cpu_ms += mark.cpu_ms;
    }
    for (const auto& [name, sum] : frame_sums) {
        auto found = totals_.find(name);
        if (found == totals_.end()) common::panic("every mark was entered");
        found->second.gpu_ms += sum;
        found->second.samples.push_back(sum);
    }
    for (const Mark& mark : frame.marks) {
        free_queries_.push_back(mark.begin_query);
        if (mark.end_query) free_queries_.push_back(*mark.end_query);
    }
}

void GpuTimer::report(std::chrono::steady_clock::time_point now) {
    const double frames = static_cast<double>(frames_);
    const double micros = std::round(frame_gpu_ms_ / frames * 1000.0);
    GPU_FRAME_MICROS.store(micros <= 0.0            ? 0u
                           : micros >= 4294967295.0 ? 4294967295u
                                                    : static_cast<std::uint32_t>(micros),
                           std::memory_order_relaxed);

    std::vector<std::pair<std::size_t, std::string>> order;
    order.reserve(totals_.size());
    for (const auto& [name, total] : totals_) order.emplace_back(total.order, name);
    std::sort(order.begin(), order.end());
    std::string text;
    for (const auto& [_, name] : order) {
        Total& total = totals_.find(name)->second;
        text += fmt::format("{:7.3f} ms mean {:7.3f} ms median cpu {:7.3f} ms {:5.2f}x  {}\n",
                            total.gpu_ms / frames, median_of(total.samples), total.cpu_ms / frames,
                            total.calls / frames, name);
    }
    {
        std::lock_guard lock(GPU_REPORT.mutex);
        GPU_REPORT.text = std::move(text);
    }
    totals_.clear();
    frames_ = 0;
    frame_gpu_ms_ = 0.0;
    last_report_ = now;
}

}  // namespace kelvane_graphics_gl
