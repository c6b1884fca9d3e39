#include "common/log_name.hpp"

#include "common/utf8.hpp"

namespace common::log {

std::string shortened(std::string_view text, std::size_t chars) {
    // Where the first `count` characters end (a byte that is not UTF-8 is
    // one character), and whether the text ends there.
    const auto end_of = [&](std::size_t count) {
        std::size_t at = 0;
        for (std::size_t n = 0; n < count && at < text.size(); ++n) {
            const std::size_t length = utf8_sequence_length(text.substr(at));
            at += length == 0 ? 1 : length;
        }
        return at;
    };
    if (end_of(chars) == text.size() || chars == 0) return std::string(text.substr(0, end_of(chars)));
    return std::string(text.substr(0, end_of(chars - 1))) + "\u2026";
}

}  // namespace common::log
