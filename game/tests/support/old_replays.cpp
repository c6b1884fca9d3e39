#include "game/tests/support/old_replays.hpp"

#include <lz4.h>

#include <array>

#include "game/wire/record.hpp"

namespace game::tests {

using Bytes = std::vector<std::uint8_t>;
using race::AssistChange;
using race::RaceTime;
using race::Replay;
using wire::WireInput;

Bytes file_of(const Bytes& body) {
    Bytes file(4 + static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(body.size()))));
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) file[i] = static_cast<std::uint8_t>(n >> (8 * i));
    const int packed = LZ4_compress_default(reinterpret_cast<const char*>(body.data()),
                                            reinterpret_cast<char*>(file.data() + 4),
                                            static_cast<int>(body.size()), static_cast<int>(file.size() - 4));
    file.resize(4 + static_cast<std::size_t>(packed));
    return file;
}

Bytes old_body(const Replay& replay, const OldFormat& format) {
    using game::wire::Writer;
    Writer w;
    w.u32(format.version);
    w.text(replay.build);
    w.text(replay.track);
    w.bytes(replay.track_hash);
    w.text(replay.car);
    w.text(replay.driver);
    w.count(replay.inputs.size());
    for (const WireInput& input : replay.inputs) {
        if (format.version <= 4) {
            const auto& b = input.bytes;
            w.bytes(std::array<std::uint8_t, 6>{b[0], b[1], b[2], b[3], b[4],
                                                static_cast<std::uint8_t>(b[6] | (b[5] != 0 ? 1 : 0))});
        } else {
            w.bytes(input.bytes);
        }
    }
    w.option(replay.finish_tick, [](Writer& out, std::uint32_t t) { out.u32(t); });
    w.option(replay.finish, [](Writer& out, RaceTime t) { out.u64(t.units); });
    w.count(replay.splits.size());
    for (const auto& split : replay.splits)
        w.option(split, [](Writer& out, RaceTime t) { out.u64(t.units); });
    if (format.version == 3) return std::move(w).take();
    const int selectors = format.version == 6 ? 1 : 2;
    w.count(replay.assists.size());
    for (const AssistChange& a : replay.assists) {
        w.u32(a.tick);
        for (int i = 0; i < selectors; ++i) w.u32(format.selector);
        w.f32(a.throttle_cap);
        w.f32(a.steer_cap);
        w.u8(format.bool_byte.value_or(a.auto_clutch ? 1 : 0));
        w.f32(a.speed_steer);
        w.f32(a.wheel_speed_steer);
        w.f32(a.half_steer_speed);
        w.f32(a.top_speed_steer);
        w.f32(a.stick_linear);
        if (format.version >= 5) {
            w.f32(a.handbrake_strength);
            w.f32(a.half_handbrake);
        }
    }
    return std::move(w).take();
}

}  // namespace game::tests
