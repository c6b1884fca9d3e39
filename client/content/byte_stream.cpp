#include "client/content/byte_stream.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <zstd.h>

namespace client::content {

namespace zstd_stream_detail {

// Input is taken from the inner stream in pieces of this size.
constexpr std::size_t IN_PIECE = 262'144;

ZSTD_DStream* context_of(void* p) {
    return static_cast<ZSTD_DStream*>(p);
}

}  // namespace zstd_stream_detail

std::expected<std::size_t, std::string> MemoryStream::read(std::span<std::uint8_t> out) {
    const std::size_t n = std::min(out.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
}

ZstdStream::ZstdStream(ByteStream& inner) : inner_(inner), in_(zstd_stream_detail::IN_PIECE) {}

ZstdStream::~ZstdStream() {
    ZSTD_freeDStream(zstd_stream_detail::context_of(context_));
}

std::expected<std::unique_ptr<ZstdStream>, ZstdStream::OpenError> ZstdStream::open(ByteStream& inner) {
    std::unique_ptr<ZstdStream> s(new ZstdStream(inner));
    s->context_ = ZSTD_createDStream();
    if (!s->context_) return std::unexpected(OpenError{false, "the zstd decoder cannot be made"});
    // A frame header takes at most this many bytes; read until it can be
    // judged or the stream ends.
    constexpr std::size_t HEADER_MOST = 18;
    while (s->in_size_ < HEADER_MOST) {
        auto got = inner.read(std::span(s->in_).subspan(s->in_size_));
        if (!got) return std::unexpected(OpenError{false, got.error()});
        if (*got == 0) {
            s->inner_ended_ = true;
            break;
        }
        s->in_size_ += *got;
    }
    if (ZSTD_getFrameContentSize(s->in_.data(), s->in_size_) == ZSTD_CONTENTSIZE_ERROR) {
        // The decoder's own word for it.
        std::uint8_t none = 0;
        const std::size_t why = ZSTD_decompress(&none, 0, s->in_.data(), s->in_size_);
        return std::unexpected(
            OpenError{true, ZSTD_isError(why) ? ZSTD_getErrorName(why) : "no frame header"});
    }
    return s;
}

std::expected<std::size_t, std::string> ZstdStream::read(std::span<std::uint8_t> out) {
    if (out.empty()) return 0;
    ZSTD_DStream* context = zstd_stream_detail::context_of(context_);
    // Bounded: every round either hands out bytes, takes in input, or ends.
    while (true) {
        if (in_at_ < in_size_ || frame_open_) {
            ZSTD_inBuffer in{in_.data(), in_size_, in_at_};
            ZSTD_outBuffer put{out.data(), out.size(), 0};
            const std::size_t left = ZSTD_decompressStream(context, &put, &in);
            if (ZSTD_isError(left))
                return std::unexpected(fmt::format("it does not unpack: {}", ZSTD_getErrorName(left)));
            in_at_ = in.pos;
            frame_open_ = left != 0;
            if (put.pos > 0) return put.pos;
            // Nothing out: the decoder needs more input (or has none left to give).
            if (in_at_ < in_size_) continue;
        }
        if (inner_ended_) {
            if (frame_open_) return std::unexpected(std::string("it ends inside its zstd frame"));
            return 0;
        }
        auto got = inner_.read(in_);
        if (!got) return std::unexpected(got.error());
        in_at_ = 0;
        in_size_ = *got;
        if (*got == 0) inner_ended_ = true;
    }
}

}  // namespace client::content
