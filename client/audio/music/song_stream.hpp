#pragma once
// One compressed song held in memory, decoded lazily into stereo float
// frames at the rate its user asks for (four-point Catmull-Rom between the
// song's own frames). Opened on a loader thread, then moved to the one
// thread that fills it; it never touches files, threads or the network.
//
//   auto stream = SongStream::open(std::move(bytes));   // or the error sentence
//   stream->step = stream->rate / 48000.0;               // before the first fill
//   bool more = stream->fill(block);                     // false once the song has ended
//
// The frame store and the decoder's buffers are reserved at `open`, so
// filling blocks of up to `block_reserve` frames allocates nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace client::audio::music {

struct Stereo {
    float left = 0;
    float right = 0;
    friend bool operator==(const Stereo&, const Stereo&) = default;
};

// Where the stream's warnings go. The default writes them to the log; the
// audio thread hands them to a queue instead, so the mix never waits on
// standard error.
using WarnSink = void (*)(std::string_view line, void* user);

class SongStream {
public:
    // Frames a song keeps behind its read point before they are dropped.
    static constexpr std::size_t keep_behind = 8192;
    // The largest block (at a step of at most 2) that fills without allocating.
    static constexpr std::size_t block_reserve = 8192;

    // Takes the file's bytes; an error sentence when it is no song this game
    // plays ("it is not a song this game reads: …", "it has 3 channels, and
    // a song has one or two").
    static common::Result<SongStream> open(std::vector<std::uint8_t> bytes);

    SongStream(SongStream&&) noexcept;
    SongStream& operator=(SongStream&&) noexcept;
    ~SongStream();

    // Writes exactly `out.size()` frames; false once the song has ended, the
    // frames after its last real one then (0, 0).
    bool fill(std::span<Stereo> out);

    void set_warn_sink(WarnSink sink, void* user);

    double rate = 0;    // Hz, the song's own
    double step = 1.0;  // source frames per output frame
    std::uint32_t damaged = 0;

    // For tests: the decoded frames held now (the first is the one before the
    // read point) and whether the song has ended.
    std::size_t held_frames() const;
    bool ended() const;

private:
    struct Decoder;
    explicit SongStream(std::unique_ptr<Decoder> decoder);
    void read_packets();
    void warn(std::string_view line);

    std::unique_ptr<Decoder> decoder_;
    std::vector<Stereo> frames_;
    std::size_t pos_ = 1;
    double frac_ = 0;
    bool decoding_ = true;
    std::size_t end_ = 0;
    WarnSink sink_ = nullptr;
    void* sink_user_ = nullptr;
};

}  // namespace client::audio::music
