#include "hrtf/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/panic.hpp"

namespace hrtf {

namespace {

double sinc(double x) {
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

// The Blackman window over d in [-128, 128]: 1 at the centre, 0 at the edges.
double blackman(double d) {
    const double width = 2.0 * Resampler::half_taps;
    return 0.42 + 0.5 * std::cos(2.0 * std::numbers::pi * d / width) +
           0.08 * std::cos(4.0 * std::numbers::pi * d / width);
}

}  // namespace

Resampler::Resampler(std::uint32_t rate) : rate_(rate) {
    if (rate == 0) common::panic("A resampler was made for a sample rate of 0.");
    const double r = static_cast<double>(engine_sample_rate) / static_cast<double>(rate);
    const double f = 0.95 * std::min(1.0, r);
    // Stored phase by phase, so that the taps of one output lie side by side.
    table_.resize(static_cast<std::size_t>((oversampling + 1) * taps));
    for (int phase = 0; phase <= oversampling; ++phase) {
        for (int tap = 0; tap < taps; ++tap) {
            const int i = tap * oversampling + phase;
            const double d = -static_cast<double>(half_taps) + static_cast<double>(i) / oversampling;
            table_[static_cast<std::size_t>(phase * taps + tap)] = f * sinc(f * d) * blackman(d);
        }
    }
}

std::uint64_t Resampler::output_length(std::uint64_t length) const {
    // length < 2^32 in every file, so the product stays far below 2^64.
    return (length * engine_sample_rate + rate_ - 1) / rate_;
}

std::vector<float> Resampler::process(std::span<const float> input) const {
    const auto length = static_cast<std::int64_t>(input.size());
    std::vector<float> output(output_length(input.size()));
    for (std::size_t k = 0; k < output.size(); ++k) {
        // t = k * rate / 44,100 as a whole part and a remainder in 44,100ths.
        const std::uint64_t scaled = static_cast<std::uint64_t>(k) * rate_;
        const auto whole = static_cast<std::int64_t>(scaled / engine_sample_rate);
        const std::uint64_t rest = scaled % engine_sample_rate;
        // The nearest table point to the fraction, halves rounded up.
        const auto phase =
            static_cast<std::int64_t>((rest * oversampling + engine_sample_rate / 2) / engine_sample_rate);
        // Input n = whole - j lies at d = t - n = j + fraction: tap j + 128
        // of the phase, for j = -128 ... 127.
        const std::int64_t first_n = std::max<std::int64_t>(whole - (half_taps - 1), 0);
        const std::int64_t last_n = std::min<std::int64_t>(whole + half_taps, length - 1);
        const double* row = table_.data() + phase * taps;
        double sum = 0.0;
        for (std::int64_t n = first_n; n <= last_n; ++n) {
            const std::int64_t tap = whole - n + half_taps;
            sum += static_cast<double>(input[static_cast<std::size_t>(n)]) * row[tap];
        }
        output[k] = static_cast<float>(sum);
    }
    return output;
}

}  // namespace hrtf
