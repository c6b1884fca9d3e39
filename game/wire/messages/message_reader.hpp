#pragma once
// Reads one received message. Beside the record Reader it keeps what the
// message's refusal should name (the innermost struct whose fields failed)
// and how many more input frames the message may expand to.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/error.hpp"
#include "game/wire/messages/frame_caps.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

class MessageReader {
public:
    MessageReader(std::span<const std::uint8_t> bytes, FrameCap cap)
        : reader_(bytes), cap_(cap), frames_left_(cap.frames) {}

    Reader& reader() { return reader_; }
    bool ok() const { return reader_.ok(); }
    void fail(std::string message) { reader_.fail(std::move(message)); }

    // An enumeration's variant index; one out of range is refused as
    // "<type> has no variant 17: expected variant index 0 <= i < 17".
    std::uint32_t variant(std::string_view type_name, std::uint32_t variant_count);

    // Reads the fields of a struct; a failure among them names its shape
    // ("struct RoomState with 9 elements") unless a struct inside it already
    // named its own.
    template <class F>
    void fields(std::string_view shape, F&& read_fields) {
        const bool was_ok = ok();
        read_fields();
        if (was_ok && !ok() && shape_.empty()) shape_ = shape;
    }

    // Takes `frames` from what the message may still expand to; refuses the
    // message when they are more than that.
    bool spend_frames(std::uint64_t frames);

    template <class T>
    common::Result<T> finish(T value) const {
        if (ok()) return common::Result<T>(std::move(value));
        std::string message = reader_.error()->message;
        if (!shape_.empty()) message += fmt::format(", reading {}", shape_);
        return common::fail(std::move(message));
    }

private:
    Reader reader_;
    FrameCap cap_;
    std::uint64_t frames_left_;
    std::string_view shape_;
};

// The alternative at `index` of a message variant, its payload read by
// `decode_payload(m, payload)`, called with a default-made alternative.
template <class Variant, class F, std::size_t I = 0>
Variant decode_alternative(MessageReader& m, std::size_t index, F&& decode_payload) {
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index != I)
            return decode_alternative<Variant, F, I + 1>(m, index, std::forward<F>(decode_payload));
        std::variant_alternative_t<I, Variant> payload;
        decode_payload(m, payload);
        return Variant(std::in_place_index<I>, std::move(payload));
    } else {
        return Variant{};
    }
}

}  // namespace game::wire::messages
