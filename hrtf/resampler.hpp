#pragma once
// Resampling of one impulse response to the engine's 44,100 Hz by a windowed
// sinc, exact in its arithmetic so that a response always comes out the same:
//
//   r = 44,100 / rate; the output has ceil(length * 44,100 / rate) samples.
//   Output sample k sits at input position t = k * rate / 44,100 (no delay)
//   and is the sum of x[n] * h(t - n) over the 256 inputs
//   n = floor(t) - 127 ... floor(t) + 128, zero outside the response.
//   h(d) = f * sinc(f * d) * (0.42 + 0.5 cos(2 pi d / 256) + 0.08 cos(4 pi d / 256))
//   with f = 0.95 * min(1, r): the cutoff sits below the lower Nyquist
//   frequency of the two rates.
//
// h is read from a table of 160 points per input sample at the nearest point;
// the table is built once per resampler (so once per file). Nothing carries
// from one response to the next.

#include <cstdint>
#include <span>
#include <vector>

namespace hrtf {

// The engine's output rate, in sample frames per second.
inline constexpr std::uint32_t engine_sample_rate = 44'100;

class Resampler {
public:
    // Taps on each side of an output's position, and table points per input sample.
    static constexpr int half_taps = 128;
    static constexpr int oversampling = 160;
    static constexpr int taps = 2 * half_taps;

    // `rate` is the input's rate in Hz; it must not be 0.
    explicit Resampler(std::uint32_t rate);

    std::uint32_t rate() const { return rate_; }

    // The number of outputs for an input of `length` samples.
    std::uint64_t output_length(std::uint64_t length) const;

    // `input` taken at `rate`, resampled to 44,100 Hz.
    std::vector<float> process(std::span<const float> input) const;

private:
    std::uint32_t rate_;
    // h at d = -128 + tap + phase / 160, row by phase (0 ... 160), 256 taps
    // a row: the last row is the first shifted by one sample.
    std::vector<double> table_;
};

}  // namespace hrtf
