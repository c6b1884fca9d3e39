#include "kelvane-sound/decoder.hpp"

#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>

#include <fmt/format.h>

namespace kelvane_sound {

using buffer::DataSource;

std::uint64_t time_to_frames(std::chrono::nanoseconds time, std::uint64_t sample_rate) {
    if (time.count() <= 0) return 0;
    const auto ns = static_cast<std::uint64_t>(time.count());
    constexpr std::uint64_t billion = 1'000'000'000;
    const std::uint64_t seconds = ns / billion;
    const std::uint64_t fraction = ns % billion;
    // fraction × rate stays below 2^62 for any rate below 2^32; the whole
    // seconds part saturates instead of wrapping.
    const std::uint64_t rate = std::min<std::uint64_t>(sample_rate, std::numeric_limits<std::uint32_t>::max());
    const std::uint64_t part = (fraction * rate + billion / 2) / billion;
    if (rate != 0 && seconds > (std::numeric_limits<std::uint64_t>::max() - part) / rate) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return seconds * rate + part;
}

namespace {

// Fills `out` from the source across short reads; fewer bytes only at the end.
std::size_t read_fully(DataSource& source, std::uint8_t* out, std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        auto got = source.read(std::span<std::uint8_t>(out + filled, count - filled));
        if (!got || *got == 0) break;
        filled += *got;
    }
    return filled;
}

// ---- Ogg Vorbis through libvorbisfile ----

std::size_t vorbis_read(void* ptr, std::size_t size, std::size_t count, void* user) {
    if (size == 0 || count == 0) return 0;
    if (count > std::numeric_limits<std::size_t>::max() / size) return 0;
    const auto got = read_fully(*static_cast<DataSource*>(user), static_cast<std::uint8_t*>(ptr), size * count);
    return got / size;
}

int vorbis_seek(void* user, ogg_int64_t offset, int whence) {
    auto& source = *static_cast<DataSource*>(user);
    const auto from = whence == SEEK_SET ? DataSource::SeekFrom::Start
                      : whence == SEEK_END ? DataSource::SeekFrom::End
                                           : DataSource::SeekFrom::Current;
    return source.seek(from, offset) ? 0 : -1;
}

long vorbis_tell(void* user) {
    auto here = static_cast<DataSource*>(user)->position();
    if (!here || *here > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return -1;
    return static_cast<long>(*here);
}

std::string vorbis_error_text(long code) {
    switch (code) {
        case OV_FALSE: return "not a Vorbis stream";
        case OV_EOF: return "end of stream";
        case OV_HOLE: return "interruption in the data (damaged or missing page)";
        case OV_EREAD: return "read error";
        case OV_EFAULT: return "internal logic fault";
        case OV_EIMPL: return "feature not implemented";
        case OV_EINVAL: return "invalid argument";
        case OV_ENOTVORBIS: return "not Vorbis data";
        case OV_EBADHEADER: return "invalid Vorbis bitstream header";
        case OV_EVERSION: return "Vorbis version mismatch";
        case OV_ENOTAUDIO: return "packet is not audio";
        case OV_EBADPACKET: return "invalid packet";
        case OV_EBADLINK: return "invalid stream section";
        case OV_ENOSEEK: return "stream is not seekable";
        default: return fmt::format("vorbisfile error {}", code);
    }
}

class VorbisFacility final : public DecodingFacility {
public:
    ~VorbisFacility() override {
        if (open_) ov_clear(&file_);
    }

    static std::expected<std::unique_ptr<VorbisFacility>, std::string> open(DataSource& source) {
        auto facility = std::unique_ptr<VorbisFacility>(new VorbisFacility());
        const ov_callbacks callbacks{vorbis_read, vorbis_seek, nullptr, vorbis_tell};
        // The library clears the file itself when opening fails.
        const int opened = ov_open_callbacks(&source, &facility->file_, nullptr, 0, callbacks);
        if (opened != 0) return std::unexpected(vorbis_error_text(opened));
        facility->open_ = true;
        const vorbis_info* info = ov_info(&facility->file_, 0);
        if (info == nullptr) return std::unexpected(vorbis_error_text(OV_EBADLINK));
        facility->channels_ = info->channels > 0 ? static_cast<std::size_t>(info->channels) : 0;
        facility->rate_ = info->rate > 0 ? static_cast<std::size_t>(info->rate) : 0;
        return facility;
    }

    std::size_t channel_count() const override { return channels_; }
    std::size_t sample_rate() const override { return rate_; }

    std::optional<std::uint64_t> stated_frames() override {
        const ogg_int64_t total = ov_pcm_total(&file_, 0);
        if (total < 0) return std::nullopt;
        return static_cast<std::uint64_t>(total);
    }

    std::expected<std::size_t, std::string> read(std::vector<float>& out, std::size_t frames) override {
        if (ended_ || channels_ == 0) return 0;
        float** pcm = nullptr;
        int link = 0;
        const long got = ov_read_float(&file_, &pcm, static_cast<int>(std::min<std::size_t>(frames, packet_frames)), &link);
        if (got < 0) return std::unexpected(vorbis_error_text(got));
        if (got == 0 || link != 0) {
            // The first stream has ended: a chained file's next stream is
            // another sound, maybe with other channels.
            ended_ = true;
            return 0;
        }
        const auto count = static_cast<std::size_t>(got);
        const std::size_t start = out.size();
        out.resize(start + count * channels_);
        float* to = out.data() + start;
        for (std::size_t frame = 0; frame < count; ++frame) {
            for (std::size_t channel = 0; channel < channels_; ++channel) *to++ = pcm[channel][frame];
        }
        return count;
    }

    std::expected<void, std::string> seek(std::uint64_t frame) override {
        const auto target = static_cast<ogg_int64_t>(std::min<std::uint64_t>(frame, std::numeric_limits<ogg_int64_t>::max()));
        const int moved = ov_pcm_seek(&file_, target);
        if (moved != 0) return std::unexpected(vorbis_error_text(moved));
        ended_ = false;
        return {};
    }

private:
    VorbisFacility() { std::memset(&file_, 0, sizeof file_); }

    OggVorbis_File file_;
    bool open_ = false;
    bool ended_ = false;
    std::size_t channels_ = 0;
    std::size_t rate_ = 0;
};

// ---- everything else through libsndfile ----

sf_count_t sndfile_length(void* user) {
    auto length = static_cast<DataSource*>(user)->byte_len();
    if (!length || *length > static_cast<std::uint64_t>(std::numeric_limits<sf_count_t>::max())) return -1;
    return static_cast<sf_count_t>(*length);
}

sf_count_t sndfile_seek(sf_count_t offset, int whence, void* user) {
    auto& source = *static_cast<DataSource*>(user);
    const auto from = whence == SEEK_SET ? DataSource::SeekFrom::Start
                      : whence == SEEK_END ? DataSource::SeekFrom::End
                                           : DataSource::SeekFrom::Current;
    auto moved = source.seek(from, offset);
    if (!moved || *moved > static_cast<std::uint64_t>(std::numeric_limits<sf_count_t>::max())) return -1;
    return static_cast<sf_count_t>(*moved);
}

sf_count_t sndfile_read(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(
        read_fully(*static_cast<DataSource*>(user), static_cast<std::uint8_t*>(ptr), static_cast<std::size_t>(count)));
}

sf_count_t sndfile_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t sndfile_tell(void* user) {
    auto here = static_cast<DataSource*>(user)->position();
    if (!here || *here > static_cast<std::uint64_t>(std::numeric_limits<sf_count_t>::max())) return -1;
    return static_cast<sf_count_t>(*here);
}

// libsndfile keeps the error of a failed open in one global; opens are
// serialised so that each reads its own.
std::mutex sndfile_open_mutex;

class SndfileFacility final : public DecodingFacility {
public:
    ~SndfileFacility() override {
        if (file_ != nullptr) sf_close(file_);
    }

    static std::expected<std::unique_ptr<SndfileFacility>, std::string> open(DataSource& source) {
        auto facility = std::unique_ptr<SndfileFacility>(new SndfileFacility());
        SF_VIRTUAL_IO io{sndfile_length, sndfile_seek, sndfile_read, sndfile_write, sndfile_tell};
        {
            const std::lock_guard lock(sndfile_open_mutex);
            facility->file_ = sf_open_virtual(&io, SFM_READ, &facility->info_, &source);
            if (facility->file_ == nullptr) return std::unexpected(std::string(sf_strerror(nullptr)));
        }
        sf_command(facility->file_, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
        return facility;
    }

    std::size_t channel_count() const override {
        return info_.channels > 0 ? static_cast<std::size_t>(info_.channels) : 0;
    }
    std::size_t sample_rate() const override {
        return info_.samplerate > 0 ? static_cast<std::size_t>(info_.samplerate) : 0;
    }

    std::optional<std::uint64_t> stated_frames() override {
        // The library says the largest count when it does not know.
        if (info_.frames < 0 || info_.frames == std::numeric_limits<sf_count_t>::max()) return std::nullopt;
        return static_cast<std::uint64_t>(info_.frames);
    }

    std::expected<std::size_t, std::string> read(std::vector<float>& out, std::size_t frames) override {
        const std::size_t channels = channel_count();
        if (channels == 0) return 0;
        frames = std::min(frames, packet_frames);
        const std::size_t start = out.size();
        out.resize(start + frames * channels);
        const sf_count_t got = sf_readf_float(file_, out.data() + start, static_cast<sf_count_t>(frames));
        const auto count = got > 0 ? static_cast<std::size_t>(got) : 0;
        out.resize(start + count * channels);
        if (count == 0 && sf_error(file_) != SF_ERR_NO_ERROR) return std::unexpected(std::string(sf_strerror(file_)));
        return count;
    }

    std::expected<void, std::string> seek(std::uint64_t frame) override {
        const auto target = static_cast<sf_count_t>(std::min<std::uint64_t>(frame, std::numeric_limits<sf_count_t>::max()));
        if (sf_seek(file_, target, SEEK_SET) < 0) return std::unexpected(std::string(sf_strerror(file_)));
        return {};
    }

private:
    SndfileFacility() = default;

    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

}  // namespace

Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

std::expected<Decoder, SoundError> Decoder::create(DataSource source) {
    Decoder decoder;
    decoder.source_ = std::make_unique<DataSource>(std::move(source));
    auto& bytes = *decoder.source_;

    auto start = bytes.position();
    if (!start) return std::unexpected(SoundError::io(start.error()));

    // Probing by content: an Ogg page opens with "OggS".
    std::array<std::uint8_t, 4> magic{};
    const std::size_t got = read_fully(bytes, magic.data(), magic.size());
    if (auto back = bytes.seek(DataSource::SeekFrom::Start, static_cast<std::int64_t>(*start)); !back) {
        return std::unexpected(SoundError::io(back.error()));
    }
    const bool ogg = got == 4 && std::memcmp(magic.data(), "OggS", 4) == 0;

    if (ogg) {
        auto facility = VorbisFacility::open(bytes);
        if (!facility) return std::unexpected(SoundError::decoder(facility.error()));
        decoder.facility_ = std::move(*facility);
    } else {
        auto facility = SndfileFacility::open(bytes);
        if (!facility) return std::unexpected(SoundError::decoder(facility.error()));
        decoder.facility_ = std::move(*facility);
    }
    auto& facility = *decoder.facility_;
    decoder.channel_count_ = facility.channel_count();
    decoder.sample_rate_ = facility.sample_rate();
    if (decoder.sample_rate_ == 0) return std::unexpected(SoundError::of(SoundError::Kind::InvalidHeader));

    // The length: the library's count, or the frames read when it has none.
    if (auto stated = facility.stated_frames()) {
        decoder.channel_duration_in_samples_ = static_cast<std::size_t>(*stated);
    } else {
        std::uint64_t frames = 0;
        std::vector<float> scratch;
        for (;;) {
            scratch.clear();
            auto read = facility.read(scratch, packet_frames);
            if (!read || *read == 0) break;
            frames += *read;
        }
        decoder.channel_duration_in_samples_ = static_cast<std::size_t>(frames);
    }
    // Back to the first frame (libvorbisfile may have left a chained file
    // in a later stream).
    if (auto moved = facility.seek(0); !moved) return std::unexpected(SoundError::decoder(moved.error()));

    auto first = decoder.samples();
    if (!first) return std::unexpected(std::move(first.error()));
    decoder.samples_ = std::move(*first);
    decoder.cursor_ = 0;
    return decoder;
}

std::expected<std::vector<float>, SoundError> Decoder::samples() {
    std::vector<float> packet;
    auto read = facility_->read(packet, packet_frames);
    if (!read) return std::unexpected(SoundError::decoder(read.error()));
    if (*read == 0) return std::unexpected(SoundError::decoder("end of stream"));
    return packet;
}

std::size_t Decoder::take_samples(std::vector<float>& out, std::size_t count) {
    std::size_t moved = 0;
    while (moved < count) {
        if (cursor_ >= samples_.size()) {
            auto next = samples();
            if (!next || next->empty()) break;
            samples_ = std::move(*next);
            cursor_ = 0;
        }
        const std::size_t n = std::min(count - moved, samples_.size() - cursor_);
        out.insert(out.end(), samples_.begin() + static_cast<std::ptrdiff_t>(cursor_),
                   samples_.begin() + static_cast<std::ptrdiff_t>(cursor_ + n));
        cursor_ += n;
        moved += n;
    }
    return moved;
}

std::optional<float> Decoder::next_sample() {
    if (cursor_ >= samples_.size()) {
        auto next = samples();
        if (!next || next->empty()) return std::nullopt;
        samples_ = std::move(*next);
        cursor_ = 0;
    }
    return samples_[cursor_++];
}

std::expected<void, SoundError> Decoder::seek_to_frame(std::uint64_t frame) {
    // What was left of the packet before belongs to the old position.
    samples_.clear();
    cursor_ = 0;
    const std::uint64_t target = std::min<std::uint64_t>(frame, channel_duration_in_samples_);
    if (auto moved = facility_->seek(target); !moved) return std::unexpected(SoundError::decoder(moved.error()));
    return {};
}

std::string Decoder::debug() const {
    return fmt::format("Decoder {{ channel_count: {}, sample_rate: {}, channel_duration_in_samples: {} }}",
                       channel_count_, sample_rate_, channel_duration_in_samples_);
}

}  // namespace kelvane_sound
