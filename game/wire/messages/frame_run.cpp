#include "game/wire/messages/frame_run.hpp"

#include <algorithm>
#include <cstring>

#include "game/wire/messages/frame_caps.hpp"

namespace game::wire::messages {
namespace {

// Whether two frames are equal, compared as two overlapping four-byte words:
// the walk over a message's frames stays free of library calls.
bool same(const WireInput& a, const WireInput& b) {
    std::uint32_t a_low, a_high, b_low, b_high;
    std::memcpy(&a_low, a.bytes.data(), 4);
    std::memcpy(&a_high, a.bytes.data() + 3, 4);
    std::memcpy(&b_low, b.bytes.data(), 4);
    std::memcpy(&b_high, b.bytes.data() + 3, 4);
    return a_low == b_low && a_high == b_high;
}

// Walks the runs of `frames` in order, handing each to `visit`.
template <class F>
void for_each_run(std::span<const WireInput> frames, F&& visit) {
    std::size_t i = 0;
    while (i < frames.size()) {
        std::size_t end = i + 1;
        while (end < frames.size() && end - i < MAX_RUN_FRAMES && same(frames[end], frames[i])) ++end;
        visit(FrameRun{frames[i], static_cast<std::uint16_t>(end - i)});
        i = end;
    }
}

}  // namespace

std::vector<FrameRun> run_code(std::span<const WireInput> frames) {
    std::vector<FrameRun> runs;
    for_each_run(frames, [&](const FrameRun& run) { runs.push_back(run); });
    return runs;
}

void encode_frames(Writer& w, std::span<const WireInput> frames) {
    std::size_t runs = 0;
    for_each_run(frames, [&](const FrameRun&) { ++runs; });
    w.count(runs);
    for_each_run(frames, [&](const FrameRun& run) {
        encode(w, run.input);
        w.u16(run.count);
    });
}

std::vector<WireInput> decode_frames(MessageReader& m) {
    const std::vector<FrameRun> runs = m.reader().list(FRAME_RUN_BYTES, [](Reader& r) {
        FrameRun run;
        decode(r, run.input);
        run.count = r.u16();
        return run;
    });
    if (!m.ok()) return {};
    if (std::ranges::any_of(runs, [](const FrameRun& run) { return run.count == 0; })) {
        m.fail("a run of input frames holds no ticks");
        return {};
    }
    std::uint64_t total = 0;
    for (const FrameRun& run : runs) total += run.count;
    if (!m.spend_frames(total)) return {};

    std::vector<WireInput> frames(static_cast<std::size_t>(total));
    auto at = frames.begin();
    for (const FrameRun& run : runs) at = std::fill_n(at, run.count, run.input);
    return frames;
}

}  // namespace game::wire::messages
