#include "client/audio/voice/recordings.hpp"

#include <array>

namespace client::audio::voice {

std::span<const std::uint8_t> recording(Line line) {
    using Getter = std::string_view (*)();
    static constexpr std::array<Getter, LINE_COUNT> getters = {
#define VELARKIN_VOICE_GETTER(variant, file) &recordings::ogg_##file,
        VELARKIN_VOICE_LINES(VELARKIN_VOICE_GETTER)
#undef VELARKIN_VOICE_GETTER
    };
    const std::string_view bytes = getters.at(index(line))();
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace client::audio::voice
