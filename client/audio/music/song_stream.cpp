#include "client/audio/music/song_stream.hpp"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "common/log.hpp"

namespace client::audio::music {

namespace song_stream_detail {

constexpr std::string_view log_target = "velarkin_client::music";
// The most frames one read asks of the decoder: no more than a long packet.
constexpr int read_frames = 4096;

struct Memory {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

std::size_t memory_read(void* ptr, std::size_t size, std::size_t count, void* user) {
    auto& m = *static_cast<Memory*>(user);
    if (size == 0) return 0;
    const std::size_t left = m.bytes.size() - m.at;
    const std::size_t items = std::min(count, left / size);
    // Nothing left (or no bytes at all, whose data() may be null): no copy.
    if (items == 0) return 0;
    std::memcpy(ptr, m.bytes.data() + m.at, items * size);
    m.at += items * size;
    return items;
}

long memory_tell(void* user) {
    return static_cast<long>(static_cast<Memory*>(user)->at);
}

std::string_view vorbis_problem(long code) {
    switch (code) {
        case OV_EREAD:
            return "a read failed";
        case OV_EFAULT:
            return "the decoder lost its state";
        case OV_EIMPL:
            return "a feature this decoder does not have";
        case OV_EINVAL:
            return "an invalid stream";
        case OV_ENOTVORBIS:
            return "no Ogg Vorbis data";
        case OV_EBADHEADER:
            return "a damaged Vorbis header";
        case OV_EVERSION:
            return "a Vorbis version this decoder does not know";
        case OV_EBADLINK:
            return "a damaged link in the stream";
        case OV_HOLE:
            return "a gap in the stream (a damaged or lost page)";
        case OV_ENOSEEK:
            return "a stream that cannot seek";
        default:
            return "an unknown Vorbis error";
    }
}

void log_warning(std::string_view line, void*) {
    common::log::warn(log_target, "{}", line);
}

}  // namespace song_stream_detail

struct SongStream::Decoder {
    song_stream_detail::Memory memory;
    OggVorbis_File file{};
    bool open = false;
    int channels = 0;
    ~Decoder() {
        if (open) ov_clear(&file);
    }
};

common::Result<SongStream> SongStream::open(std::vector<std::uint8_t> bytes) {
    namespace d = song_stream_detail;
    auto decoder = std::make_unique<Decoder>();
    decoder->memory.bytes = std::move(bytes);
    // Read as a stream, front to back: the decoder then starts at the first
    // logical stream (a seekable open may leave a chained file past it) and
    // reports a lost page as a hole rather than smoothing it over.
    const ov_callbacks callbacks{d::memory_read, nullptr, nullptr, d::memory_tell};
    if (const int opened = ov_open_callbacks(&decoder->memory, &decoder->file, nullptr, 0, callbacks);
        opened != 0)
        return common::fail(fmt::format("it is not a song this game reads: {}", d::vorbis_problem(opened)));
    decoder->open = true;
    const vorbis_info* info = ov_info(&decoder->file, 0);
    if (info == nullptr) return common::fail("it holds no sound");
    if (!(info->rate > 0)) return common::fail("it does not say its sample rate");
    if (info->channels != 1 && info->channels != 2)
        return common::fail(fmt::format("it has {} channels, and a song has one or two", info->channels));
    decoder->channels = info->channels;
    SongStream stream(std::move(decoder));
    stream.rate = static_cast<double>(info->rate);
    return stream;
}

SongStream::SongStream(std::unique_ptr<Decoder> decoder) : decoder_(std::move(decoder)) {
    frames_.reserve(keep_behind + 2 * block_reserve + song_stream_detail::read_frames + 4);
    frames_.push_back({});
    sink_ = song_stream_detail::log_warning;
}

SongStream::SongStream(SongStream&&) noexcept = default;
SongStream& SongStream::operator=(SongStream&&) noexcept = default;
SongStream::~SongStream() = default;

void SongStream::set_warn_sink(WarnSink sink, void* user) {
    sink_ = sink ? sink : song_stream_detail::log_warning;
    sink_user_ = user;
}

void SongStream::warn(std::string_view line) {
    sink_(line, sink_user_);
}

void SongStream::read_packets() {
    namespace d = song_stream_detail;
    while (decoding_ && pos_ + 3 > frames_.size()) {
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&decoder_->file, &pcm, d::read_frames, &link);
        if (got == 0 || (got > 0 && link != 0)) {
            // The end of the file, or of the first stream of a chained one.
            decoding_ = false;
            break;
        }
        char line[192];
        if (got == OV_HOLE) {
            const auto made = fmt::format_to_n(line, sizeof line, "music: a damaged packet is skipped: {}",
                                               d::vorbis_problem(got));
            warn({line, made.size});
            ++damaged;
            continue;
        }
        if (got < 0) {
            const auto made = fmt::format_to_n(line, sizeof line, "music: the song stops early: {}",
                                               d::vorbis_problem(got));
            warn({line, made.size});
            ++damaged;
            decoding_ = false;
            break;
        }
        const float* left = pcm[0];
        const float* right = decoder_->channels > 1 ? pcm[1] : pcm[0];
        for (long i = 0; i < got; ++i) frames_.push_back({left[i], right[i]});
    }
    if (!decoding_ && end_ == 0) end_ = frames_.size();
}

bool SongStream::fill(std::span<Stereo> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (decoding_) read_packets();
        if (!decoding_ && pos_ >= end_) {
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), Stereo{});
            return false;
        }
        const auto at = [&](std::size_t k) { return k < frames_.size() ? frames_[k] : Stereo{}; };
        const Stereo p0 = at(pos_ - 1), p1 = at(pos_), p2 = at(pos_ + 1), p3 = at(pos_ + 2);
        const float t = static_cast<float>(frac_);
        const auto cubic = [t](float a, float b, float c, float e) {
            return b +
                   0.5f * t *
                       ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - e) + t * (3.0f * (b - c) + e - a)));
        };
        out[i] = {cubic(p0.left, p1.left, p2.left, p3.left), cubic(p0.right, p1.right, p2.right, p3.right)};
        frac_ += step;
        const double whole = std::floor(frac_);
        const std::size_t a = whole > 0 ? static_cast<std::size_t>(whole) : 0;
        pos_ += a;
        frac_ -= static_cast<double>(a);
    }
    if (pos_ > keep_behind) {
        const std::size_t drop = pos_ - 1;
        frames_.erase(frames_.begin(),
                      frames_.begin() + static_cast<std::ptrdiff_t>(std::min(drop, frames_.size())));
        if (frames_.empty()) frames_.push_back({});
        pos_ = 1;
        if (!decoding_) end_ = end_ > drop ? end_ - drop : 0;
    }
    return true;
}

std::size_t SongStream::held_frames() const {
    return frames_.size();
}
bool SongStream::ended() const {
    return !decoding_;
}

}  // namespace client::audio::music
