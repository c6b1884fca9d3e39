#pragma once
// What the "hrir" reader needs of a byte source: exact reads from the start
// onward and the source's whole length, so that every count a file claims is
// checked against the bytes really there before anything is allocated. The
// resource loader serves it from an open file; tests and fuzzing from memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "hrtf/error.hpp"

namespace hrtf {

class ByteReader {
public:
    virtual ~ByteReader() = default;

    // Fills `out` whole from the current position and moves past it; a source
    // that ends first fails with IoError::unexpected_eof().
    virtual std::expected<void, IoError> read_exact(std::span<std::uint8_t> out) = 0;
    // The length of the whole source in bytes, wherever the position stands.
    virtual std::expected<std::uint64_t, IoError> byte_len() = 0;
};

// A reader over bytes held in memory; the bytes must outlive it.
class SpanByteReader final : public ByteReader {
public:
    explicit SpanByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::expected<void, IoError> read_exact(std::span<std::uint8_t> out) override;
    std::expected<std::uint64_t, IoError> byte_len() override { return bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace hrtf
