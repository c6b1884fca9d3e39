#include "client/settings/seams.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"

namespace client::settings::seams {

std::string flag_emoji(std::string_view code) {
    const bool two_capitals =
        code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
    if (!two_capitals)
        common::panic(fmt::format("a flag is two capital letters, not {}", common::debug_quoted(code)));
    std::string out;
    for (const char letter : code) common::append_utf8(out, static_cast<char32_t>(0x1F1E6 + (letter - 'A')));
    return out;
}

}  // namespace client::settings::seams
