#pragma once
// The announcer's two halves. `VoiceMix` plays on the thread that makes the
// sound (the audio output's, or the game's own when a scenario runs without
// a device): every recorded line decoded once at the output rate, said one
// at a time from a queue with 0.12 s between lines, cut short with a 10 ms
// fade when a new list arrives, and crushed to the knobs' hold rate and bit
// depth. `VoiceLink` stays with the game: it sends orders and reads which
// line is heard and how far it has got, without a lock.
//
//   auto [link, mix] = VoiceMix::make(48000.0f);  // decodes all 90 lines
//   link.say({Line::Three});                      // game thread, never waits
//   mix.begin_block(gain, 11025.0f, 8.0f);        // audio thread, per block
//   float s = mix.frame();                        // once per frame

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "client/audio/voice/line.hpp"
#include "common/error.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::voice {

// The game's message to the mix. A kind and a list rather than a variant of
// the two: GCC 12 reads a variant holding a vector, moved out of the channel,
// as used before it is set, and CI builds with warnings as errors.
struct Order {
    enum class Kind : std::uint8_t {
        // These lines now: the queue becomes the list and the line heard
        // fades out. An empty list hushes the voice.
        Say,
        // This line (the list's only one) after the others; nothing is cut.
        Then,
    };
    Kind kind = Kind::Say;
    std::vector<Line> lines;
};

namespace voice_mix_detail {
// The cells the mix writes and the game reads.
struct Cells {
    std::atomic<std::uint64_t> saying{0};    // the current line's index plus one, 0 for none
    std::atomic<std::uint32_t> progress{0};  // thousandths of it played
};
}  // namespace voice_mix_detail

class VoiceLink {
public:
    // Sends `Order::Say` with a copy of the list; ignored once the mix is gone.
    void say(std::vector<Line> lines) const;
    // Sends `Order::Then`.
    void then(Line line) const;
    void send(Order order) const;

    // The line heard now (none when the cell holds 0 or more than 90).
    std::optional<Line> saying() const;
    // How far it has got, 0 to 1.
    float progress() const;
    std::uint64_t saying_cell() const;
    std::uint32_t progress_cell() const;

private:
    friend class VoiceMix;
    VoiceLink(kelvane_core::sync::Sender<Order> sender, std::shared_ptr<voice_mix_detail::Cells> cells);
    kelvane_core::sync::Sender<Order> sender_;
    std::shared_ptr<voice_mix_detail::Cells> cells_;
};

// Every line's mono samples at one rate, trailing silence removed, by line index.
using LineSamples = std::array<std::vector<float>, LINE_COUNT>;

// Decodes one recording per line (`recordings[i]` is line i's) at `rate`:
// "voice line data/voice/{file}.ogg does not decode: …", "… is damaged" or
// "… is silent" for the first that fails. Lines past the given ones stay empty.
common::Result<LineSamples> decode_lines(float rate,
                                         std::span<const std::span<const std::uint8_t>> recordings);

class VoiceMix {
public:
    // Decodes the built-in recordings at `rate`; a fault in them stops the program.
    static std::pair<VoiceLink, VoiceMix> make(float rate);
    // The mix over samples already at `rate` (tests and the benchmark).
    static std::pair<VoiceLink, VoiceMix> with_samples(float rate, LineSamples samples);

    // Once per block: the gain (orders taken while it is 0 or less are
    // lost), the crusher's hold rate in Hz and its bit depth.
    void begin_block(float gain, float crush_hz, float crush_bits);
    // The next mono sample.
    float frame();

    // Read by the output before each frame: a line is heard and the gain is
    // meant to be above 0, so the music and ambience duck.
    bool ducking() const { return current_.has_value() && target_gain_ > 0.0f; }
    std::optional<Line> current() const { return current_; }
    float target_gain() const { return target_gain_; }
    float levels() const { return levels_; }
    float crush_rate() const { return crush_rate_; }
    std::uint64_t gap() const { return gap_; }
    const LineSamples& samples() const { return samples_; }

private:
    // The waiting lines: a fixed ring, so taking one never frees memory on
    // the audio thread. Lines past its room are dropped.
    static constexpr std::size_t QUEUE_ROOM = 256;
    struct Queue {
        std::array<Line, QUEUE_ROOM> ring{};
        std::size_t head = 0, size = 0;
        void clear() { head = size = 0; }
        void push(Line line) {
            if (size == QUEUE_ROOM) return;
            ring[(head + size) % QUEUE_ROOM] = line;
            ++size;
        }
        Line pop() {
            const Line line = ring[head];
            head = (head + 1) % QUEUE_ROOM;
            --size;
            return line;
        }
    };

    VoiceMix(kelvane_core::sync::Receiver<Order> receiver, std::shared_ptr<voice_mix_detail::Cells> cells,
             float rate, LineSamples samples);
    void end_line();

    kelvane_core::sync::Receiver<Order> receiver_;
    std::shared_ptr<voice_mix_detail::Cells> cells_;
    LineSamples samples_;
    Queue queue_;
    std::optional<Line> current_;
    std::uint64_t position_ = 0;
    std::uint64_t gap_left_ = 0;
    std::uint64_t gap_;
    float fade_ = 1.0f;
    float fade_step_;
    bool fading_ = false;
    float gain_ = 0.0f;
    float target_gain_ = 0.0f;
    float smoothing_;
    float rate_;
    float crush_rate_;
    float levels_ = 32768.0f;
    float hold_phase_ = 0.0f;
    float held_ = 0.0f;
};

}  // namespace client::audio::voice
