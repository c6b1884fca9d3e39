#include "hrtf/byte_reader.hpp"

#include <algorithm>

namespace hrtf {

std::expected<void, IoError> SpanByteReader::read_exact(std::span<std::uint8_t> out) {
    if (out.size() > bytes_.size() - position_) {
        // Like a file, a short read leaves the position at the end.
        position_ = bytes_.size();
        return std::unexpected(IoError::unexpected_eof());
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), out.size(), out.begin());
    position_ += out.size();
    return {};
}

}  // namespace hrtf
