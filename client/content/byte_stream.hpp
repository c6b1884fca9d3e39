#pragma once
// Byte streams that downloads are saved from: a reply body as it arrives,
// the same unpacked from zstd as it streams, or bytes in memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/https/https.hpp"

namespace client::content {

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to `out.size()` bytes; 0 at the end; why it broke off.
    virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) = 0;
};

class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class HttpStream final : public ByteStream {
public:
    explicit HttpStream(https::BodyStream body) : body_(std::move(body)) {}
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override {
        return body_.read(out);
    }

private:
    https::BodyStream body_;
};

// The unpacked content of one zstd stream read from `inner`.
class ZstdStream final : public ByteStream {
public:
    struct OpenError {
        bool not_zstd = false;  // else the inner stream broke off
        std::string text;
    };
    // Reads the start of `inner` and checks that it opens a zstd frame.
    static std::expected<std::unique_ptr<ZstdStream>, OpenError> open(ByteStream& inner);
    ~ZstdStream() override;
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out) override;

private:
    explicit ZstdStream(ByteStream& inner);
    ByteStream& inner_;
    void* context_ = nullptr;
    std::vector<std::uint8_t> in_;
    std::size_t in_at_ = 0;
    std::size_t in_size_ = 0;
    bool inner_ended_ = false;
    bool frame_open_ = true;  // a frame has begun and not yet ended
};

}  // namespace client::content

namespace client::content::track_store {
using content::ByteStream;
}
