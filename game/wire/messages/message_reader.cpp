#include "game/wire/messages/message_reader.hpp"

namespace game::wire::messages {

std::uint32_t MessageReader::variant(std::string_view type_name, std::uint32_t variant_count) {
    const std::uint32_t index = reader_.u32();
    if (!ok()) return 0;
    if (index >= variant_count) {
        fail(fmt::format("{} has no variant {}: expected variant index 0 <= i < {}", type_name, index,
                         variant_count));
        return 0;
    }
    return index;
}

bool MessageReader::spend_frames(std::uint64_t frames) {
    if (!ok()) return false;
    if (frames > frames_left_) {
        const std::uint64_t spent = cap_.frames - frames_left_;
        fail(fmt::format(
            "the runs of input frames expand to {} frames, more than the {} a {} message may carry",
            spent + frames, cap_.frames, cap_.sender));
        return false;
    }
    frames_left_ -= frames;
    return true;
}

}  // namespace game::wire::messages
