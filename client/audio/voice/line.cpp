#include "client/audio/voice/line.hpp"

namespace client::audio::voice {

namespace {

constexpr std::array<std::string_view, LINE_COUNT> FILES = {
#define VELARKIN_VOICE_FILE(variant, file) #file,
    VELARKIN_VOICE_LINES(VELARKIN_VOICE_FILE)
#undef VELARKIN_VOICE_FILE
};

constexpr std::array<std::string_view, LINE_COUNT> NAMES = {
#define VELARKIN_VOICE_NAME(variant, file) #variant,
    VELARKIN_VOICE_LINES(VELARKIN_VOICE_NAME)
#undef VELARKIN_VOICE_NAME
};

}  // namespace

std::string_view file(Line line) {
    return FILES.at(index(line));
}

std::string_view debug_name(Line line) {
    return NAMES.at(index(line));
}

std::optional<Line> from_byte(std::uint8_t byte) {
    if (byte >= LINE_COUNT) return std::nullopt;
    return static_cast<Line>(byte);
}

}  // namespace client::audio::voice
