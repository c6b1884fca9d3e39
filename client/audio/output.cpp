#include "client/audio/output.hpp"

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <tbb/concurrent_queue.h>

#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::audio {

namespace {

constexpr std::string_view log_target = "velarkin_client::audio";
constexpr unsigned wanted_rate = 48000;
constexpr unsigned wanted_channels = 2;
constexpr snd_pcm_uframes_t wanted_period = 512;
constexpr snd_pcm_uframes_t wanted_buffer = 4 * wanted_period;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct HwCloser {
    void operator()(snd_pcm_hw_params_t* hw) const { snd_pcm_hw_params_free(hw); }
};

// The format to name when the device refuses float: 16-bit when it takes
// that, else the first it offers.
std::string offered_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw) {
    if (snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_S16_LE) == 0) return "S16_LE";
    for (int f = 0; f <= SND_PCM_FORMAT_LAST; ++f)
        if (snd_pcm_hw_params_test_format(pcm, hw, static_cast<snd_pcm_format_t>(f)) == 0)
            if (const char* name = snd_pcm_format_name(static_cast<snd_pcm_format_t>(f))) return name;
    return "no";
}

}  // namespace

struct AudioOutput::Stream {
    Pcm pcm;
    std::shared_ptr<SharedParams> shared;
    float rate = 0;
    std::size_t channels = 0;
    std::size_t period = 0;
    std::size_t buffer = 0;
    std::unique_ptr<MixState> mix;
    // Lines from the audio thread, written by the log thread so the mix never
    // waits on standard error.
    tbb::concurrent_queue<std::string> lines;
    std::atomic<bool> stop{false};
    std::thread audio;
    std::thread logger;

    void drain() {
        std::string line;
        while (lines.try_pop(line)) {
            if (line.starts_with("audio stream error"))
                common::log::warn(log_target, "{}", line);
            else
                common::log::info(log_target, "{}", line);
        }
    }

    void run() {
        common::set_thread_name("audio");
        std::vector<float> block(period * channels);
        const auto start = std::chrono::steady_clock::now();
        std::uint64_t written = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            mix->block(block);
            snd_pcm_sframes_t done = snd_pcm_writei(pcm.get(), block.data(), period);
            if (done < 0) {
                lines.push(fmt::format("audio stream error: {}", snd_strerror(static_cast<int>(done))));
                if (snd_pcm_recover(pcm.get(), static_cast<int>(done), 1) < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                done = static_cast<snd_pcm_sframes_t>(period);
            }
            written += static_cast<std::uint64_t>(done);
            // A device that does not block (a file or null device) must not
            // run the mix ahead of the clock by more than its buffer.
            if (written > buffer) {
                const auto due =
                    start + std::chrono::duration<double>(static_cast<double>(written - buffer) / rate);
                std::this_thread::sleep_until(
                    std::chrono::time_point_cast<std::chrono::steady_clock::duration>(due));
            }
        }
    }

    void log_loop() {
        while (!stop.load(std::memory_order_relaxed)) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        drain();
    }

    ~Stream() {
        stop = true;
        if (audio.joinable()) audio.join();
        if (logger.joinable()) logger.join();
        if (pcm) snd_pcm_drop(pcm.get());
    }
};

std::optional<AudioOutput> AudioOutput::start() {
    return start_on("default", AudioParams{});
}

std::optional<AudioOutput> AudioOutput::start_on(const std::string& device, const AudioParams& initial) {
    snd_pcm_t* raw = nullptr;
    if (const int err = snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, 0); err < 0) {
        common::log::warn(log_target, "no default audio config ({}), running silent", snd_strerror(err));
        return std::nullopt;
    }
    Pcm pcm(raw);
    snd_pcm_hw_params_t* hw_raw = nullptr;
    snd_pcm_hw_params_malloc(&hw_raw);
    std::unique_ptr<snd_pcm_hw_params_t, HwCloser> hw(hw_raw);
    unsigned rate = wanted_rate;
    unsigned channels = wanted_channels;
    int err = snd_pcm_hw_params_any(pcm.get(), hw.get());
    if (err >= 0) err = snd_pcm_hw_params_set_rate_resample(pcm.get(), hw.get(), 0);
    if (err >= 0) err = snd_pcm_hw_params_set_access(pcm.get(), hw.get(), SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = snd_pcm_hw_params_set_channels_near(pcm.get(), hw.get(), &channels);
    if (err >= 0) err = snd_pcm_hw_params_set_rate_near(pcm.get(), hw.get(), &rate, nullptr);
    if (err < 0) {
        common::log::warn(log_target, "no default audio config ({}), running silent", snd_strerror(err));
        return std::nullopt;
    }
    snd_pcm_uframes_t least = 0, most = 0;
    snd_pcm_hw_params_get_buffer_size_min(hw.get(), &least);
    snd_pcm_hw_params_get_buffer_size_max(hw.get(), &most);

    auto shared = std::make_shared<SharedParams>();
    shared->params = initial;
    const float fs = static_cast<float>(rate);
    common::log::info(log_target, "audio: '{}' at {} Hz, {} channels, device supports {}..{} frame buffers",
                      device, fs, channels, least, most);

    if (snd_pcm_hw_params_test_format(pcm.get(), hw.get(), SND_PCM_FORMAT_FLOAT_LE) < 0) {
        common::log::warn(log_target, "audio device wants {} samples, running silent",
                          offered_format(pcm.get(), hw.get()));
        return std::nullopt;
    }
    snd_pcm_uframes_t period = wanted_period;
    snd_pcm_uframes_t buffer = wanted_buffer;
    err = snd_pcm_hw_params_set_format(pcm.get(), hw.get(), SND_PCM_FORMAT_FLOAT_LE);
    if (err >= 0) err = snd_pcm_hw_params_set_period_size_near(pcm.get(), hw.get(), &period, nullptr);
    if (err >= 0) err = snd_pcm_hw_params_set_buffer_size_near(pcm.get(), hw.get(), &buffer);
    if (err >= 0) err = snd_pcm_hw_params(pcm.get(), hw.get());
    if (err >= 0) err = snd_pcm_prepare(pcm.get());
    if (err < 0) {
        common::log::warn(log_target, "cannot open audio stream ({}), running silent", snd_strerror(err));
        return std::nullopt;
    }
    snd_pcm_hw_params_get_period_size(hw.get(), &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw.get(), &buffer);

    auto stream = std::make_unique<Stream>();
    stream->pcm = std::move(pcm);
    stream->shared = shared;
    stream->rate = fs;
    stream->channels = channels;
    stream->period = period;
    stream->buffer = buffer;
    Stream* s = stream.get();
    stream->mix = std::make_unique<MixState>(shared, channels, fs,
                                             [s](std::string line) { s->lines.push(std::move(line)); });
    stream->logger = std::thread([s] { s->log_loop(); });
    stream->audio = std::thread([s] { s->run(); });
    common::log::info(log_target, "audio on '{}' at {} Hz, {} channels", device, fs, channels);
    return AudioOutput(std::move(stream));
}

AudioOutput::AudioOutput(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;
AudioOutput::~AudioOutput() = default;

const PieceLinks& AudioOutput::piece_links() const {
    return stream_->mix->links();
}
const client::audio::music::MusicLink& AudioOutput::music_link() const {
    return stream_->mix->music_link();
}
const client::audio::voice::VoiceLink& AudioOutput::voice_link() const {
    return stream_->mix->voice_link();
}
const client::audio::ambience::AmbienceLink& AudioOutput::ambience_link() const {
    return stream_->mix->ambience_link();
}
const std::shared_ptr<SharedParams>& AudioOutput::shared_params() const {
    return stream_->shared;
}
float AudioOutput::sample_rate() const {
    return stream_->rate;
}
std::size_t AudioOutput::channels() const {
    return stream_->channels;
}
std::size_t AudioOutput::period_frames() const {
    return stream_->period;
}
std::size_t AudioOutput::buffer_frames() const {
    return stream_->buffer;
}

}  // namespace client::audio
