// The replay's body in the record encoding, in every format this build
// reads, and the file around it: a u32 body length, then one LZ4 block.

#include <lz4.h>

#include <limits>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/wire/lz4_block.hpp"
#include "game/wire/record.hpp"

namespace game::race {

namespace {

constexpr std::size_t prefix_size = 4;

// How one format lays out an assist change: whether it carries the two old
// selectors and the handbrake settings.
struct AssistLayout {
    int selectors = 0;
    bool handbrake = true;
    std::size_t size = 0;
};

AssistLayout assist_layout(std::uint32_t version) {
    switch (version) {
        case 4:
            return {.selectors = 2, .handbrake = false, .size = 41};
        case 5:
            return {.selectors = 2, .handbrake = true, .size = 49};
        case 6:
            return {.selectors = 1, .handbrake = true, .size = 45};
        default:
            return {.selectors = 0, .handbrake = true, .size = 41};
    }
}

void encode(wire::Writer& w, const AssistChange& change) {
    w.u32(change.tick);
    w.f32(change.throttle_cap);
    w.f32(change.steer_cap);
    w.boolean(change.auto_clutch);
    w.f32(change.speed_steer);
    w.f32(change.wheel_speed_steer);
    w.f32(change.half_steer_speed);
    w.f32(change.top_speed_steer);
    w.f32(change.stick_linear);
    w.f32(change.handbrake_strength);
    w.f32(change.half_handbrake);
}

// Reads one assist change of the given layout into the current form: the
// selectors are checked and dropped, and a change from before the handbrake
// settings gets their defaults.
AssistChange decode_assist(wire::Reader& r, const AssistLayout& layout) {
    AssistChange change;
    change.tick = r.u32();
    for (int i = 0; i < layout.selectors; ++i) {
        const std::uint32_t selector = r.u32();
        if (r.ok() && selector > 3) r.fail(fmt::format("an assist selector is {}, not 0 to 3", selector));
    }
    change.throttle_cap = r.f32();
    change.steer_cap = r.f32();
    change.auto_clutch = r.boolean();
    change.speed_steer = r.f32();
    change.wheel_speed_steer = r.f32();
    change.half_steer_speed = r.f32();
    change.top_speed_steer = r.f32();
    change.stick_linear = r.f32();
    if (layout.handbrake) {
        change.handbrake_strength = r.f32();
        change.half_handbrake = r.f32();
    } else {
        change.handbrake_strength = 1.0f;
        change.half_handbrake = 0.5f;
    }
    return change;
}

void encode_time(wire::Writer& w, const RaceTime& time) {
    w.u64(time.units);
}

RaceTime decode_time(wire::Reader& r) {
    return RaceTime{r.u64()};
}

void encode_body(wire::Writer& w, const Replay& replay) {
    w.u32(replay_version);  // the layout written is always the current one
    w.text(replay.build);
    w.text(replay.track);
    w.bytes(replay.track_hash);
    w.text(replay.car);
    w.text(replay.driver);
    w.list(replay.inputs, [](wire::Writer& out, const wire::WireInput& input) { wire::encode(out, input); });
    w.option(replay.finish_tick, [](wire::Writer& out, std::uint32_t tick) { out.u32(tick); });
    w.option(replay.finish, encode_time);
    w.list(replay.splits,
           [](wire::Writer& out, const std::optional<RaceTime>& split) { out.option(split, encode_time); });
    w.list(replay.assists, [](wire::Writer& out, const AssistChange& change) { encode(out, change); });
}

// Reads the record of `version` from the body's first byte and converts it
// to the current record on the way.
Replay decode_body(wire::Reader& r, std::uint32_t version) {
    Replay replay;
    r.u32();  // the version, already read by the caller
    replay.build = r.text();
    replay.track = r.text();
    replay.track_hash = r.array<32>();
    replay.car = r.text();
    replay.driver = r.text();
    if (version <= 4) {
        replay.inputs = r.list(6, [](wire::Reader& in) { return WireInputV4{in.array<6>()}.upgraded(); });
    } else {
        replay.inputs = r.list(7, [](wire::Reader& in) {
            wire::WireInput input;
            wire::decode(in, input);
            return input;
        });
    }
    replay.finish_tick = r.option([](wire::Reader& in) { return in.u32(); });
    replay.finish = r.option(decode_time);
    replay.splits = r.list(1, [](wire::Reader& in) { return in.option(decode_time); });
    if (version >= 4) {
        const AssistLayout layout = assist_layout(version);
        replay.assists = r.list(layout.size, [&](wire::Reader& in) { return decode_assist(in, layout); });
    }
    replay.version = replay_version;
    return replay;
}

// The body the block holds: the size prefix is bounded by what the block can
// expand to and by the longest run a replay holds before anything is
// allocated, the body grows only with the bytes really decoded, and the block
// must give exactly as many bytes as the prefix states.
common::Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> bytes) {
    std::uint32_t length = 0;
    for (std::size_t i = 0; i < prefix_size; ++i) length |= std::uint32_t{bytes[i]} << (8 * i);
    const auto block = bytes.subspan(prefix_size);
    if (length > wire::lz4_max_decoded_size(block.size())) {
        return common::fail(
            fmt::format("its size prefix states {} bytes, more than its {}-byte LZ4 block "
                        "can decode to",
                        length, block.size()));
    }
    if (length > max_replay_body_size) {
        return common::fail(
            fmt::format("its size prefix states {} bytes, more than the {} of the longest run a replay holds",
                        length, max_replay_body_size));
    }
    auto body = wire::decode_lz4_block(block, length);
    if (!body) return std::unexpected(body.error());
    if (body->size() != length) {
        return common::fail(fmt::format(
            "its LZ4 block decodes to {} bytes, not the {} its size prefix states", body->size(), length));
    }
    return body;
}

}  // namespace

wire::WireInput WireInputV4::upgraded() const {
    const std::uint8_t flags = bytes[5];
    return wire::WireInput{{bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                            static_cast<std::uint8_t>((flags & 1) != 0 ? 255 : 0),
                            static_cast<std::uint8_t>(flags & ~std::uint8_t{1})}};
}

std::vector<std::uint8_t> Replay::to_bytes() const {
    auto counter = wire::Writer::counting();
    encode_body(counter, *this);
    wire::Writer writer(counter.size());
    encode_body(writer, *this);
    const std::vector<std::uint8_t> body = std::move(writer).take();

    if (body.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) common::panic("replay serializes");
    const int source_size = static_cast<int>(body.size());
    const int bound = LZ4_compressBound(source_size);
    std::vector<std::uint8_t> file(prefix_size + static_cast<std::size_t>(bound));
    const auto length = static_cast<std::uint32_t>(body.size());
    for (std::size_t i = 0; i < prefix_size; ++i) file[i] = static_cast<std::uint8_t>(length >> (8 * i));
    const int compressed =
        LZ4_compress_default(reinterpret_cast<const char*>(body.data()),
                             reinterpret_cast<char*>(file.data() + prefix_size), source_size, bound);
    if (compressed <= 0 && source_size > 0) common::panic("replay serializes");
    file.resize(prefix_size + static_cast<std::size_t>(std::max(compressed, 0)));
    return file;
}

common::Result<Replay> Replay::try_from_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= 3)
        return common::fail(fmt::format("is {} bytes, too short to be a replay", bytes.size()));

    auto body = decompress(bytes);
    if (!body) return common::fail(fmt::format("is corrupt: {}", body.error().message));

    wire::Reader version_reader(*body);
    const std::uint32_t version = version_reader.u32();
    if (!version_reader.ok()) {
        return common::fail(fmt::format("has no format version: {}", version_reader.error()->message));
    }
    if (version < oldest_replay_version || version > replay_version) {
        return common::fail(
            fmt::format("has format {}, this build reads {}, 6, 5, 4 and 3", version, replay_version));
    }

    wire::Reader reader(*body);
    Replay replay = decode_body(reader, version);
    auto decoded = reader.finish(std::move(replay));
    if (!decoded) return common::fail(fmt::format("does not parse: {}", decoded.error().message));
    return decoded;
}

Replay Replay::from_bytes(std::span<const std::uint8_t> bytes, std::string_view label) {
    auto replay = try_from_bytes(bytes);
    if (!replay) common::panic(fmt::format("replay {} {}", label, replay.error().message));
    return *std::move(replay);
}

}  // namespace game::race
