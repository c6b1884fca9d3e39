#include "server/rotation/campaign_track.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <zstd.h>

#include "common/text.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "game/race/campaign.hpp"
#include "game/track/track.hpp"

namespace server::rotation {
namespace {

// Bytes of a frame header that are always enough to read it.
constexpr std::size_t HEADER_BYTES = 18;
// The unpacking buffer starts at this many times the packed size.
constexpr std::uint64_t FIRST_GUESS = 6;

std::string system_error(int code) {
    return std::strerror(code);
}

// Closes the descriptor whatever way the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Up to `limit` bytes from the start of the file, opened by the one rule (a
// pipe or a device in a packed map's place is refused at once); the reason
// on failure.
common::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path, std::uint64_t limit) {
    const auto refuse = [&](std::string_view why) {
        return common::fail(fmt::format("cannot read {}: {}", path.string(), why));
    };
    auto opened = common::open_regular_file(path);
    if (!opened) return refuse(opened.error().reason());
    const Descriptor file{opened->fd};
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[1 << 16];
    while (bytes.size() < limit) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, limit - bytes.size()));
        const ssize_t got = ::read(file.fd, chunk, want);
        if (got < 0) {
            if (errno == EINTR) continue;
            return refuse(system_error(errno));
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
}

struct DCtxFree {
    void operator()(ZSTD_DCtx* ctx) const { ZSTD_freeDCtx(ctx); }
};

// The content size the frame's header gives (ZSTD_CONTENTSIZE_UNKNOWN when
// it gives none), or why there is no frame header.
common::Result<unsigned long long> frame_content_size(std::span<const std::uint8_t> packed) {
    const unsigned long long size = ZSTD_getFrameContentSize(packed.data(), packed.size());
    if (size != ZSTD_CONTENTSIZE_ERROR) return size;
    // The decoder names what is wrong with the header; a header that is only
    // cut short is no error to it.
    std::string why = "its frame header is cut short";
    std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    std::uint8_t sink[64];
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    ZSTD_outBuffer out{sink, sizeof sink, 0};
    if (ctx) {
        const std::size_t result = ZSTD_decompressStream(ctx.get(), &out, &in);
        if (ZSTD_isError(result)) why = ZSTD_getErrorName(result);
    }
    return common::fail(fmt::format("the packed map is not a zstd frame: {}", why));
}

std::string lossy_path(const std::filesystem::path& path) {
    return common::lossy_utf8(path.native());
}

}  // namespace

std::string campaign_key(std::string_view name) {
    return fmt::format("data/maps/campaign/{}/map.glb", name);
}

std::filesystem::path packed_path(std::string_view name, const std::filesystem::path& root) {
    std::filesystem::path key(campaign_key(name));
    return root / key.replace_filename("map.glb.zst");
}

bool released(std::string_view name) {
    const auto& maps = game::race::circuit::index().maps;
    return std::any_of(maps.begin(), maps.end(), [&](const auto& map) { return map.id == name; });
}

common::Result<std::vector<std::uint8_t>> unpack_map(std::span<const std::uint8_t> packed) {
    auto content = frame_content_size(packed);
    if (!content) return std::unexpected(content.error());
    const auto refuse = [](std::string_view why) {
        return common::fail(fmt::format("the packed map does not unpack: {}", why));
    };
    std::uint64_t limit = MAX_MAP_BYTES;
    if (*content != ZSTD_CONTENTSIZE_UNKNOWN) {
        if (*content > MAX_MAP_BYTES) {
            return refuse(
                fmt::format("it holds {} bytes, over the {} a map may take", *content, MAX_MAP_BYTES));
        }
        limit = *content;
    }

    std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    if (!ctx) return refuse("no memory for the decoder");
    std::vector<std::uint8_t> out;
    out.resize(static_cast<std::size_t>(std::min(limit, packed.size() * FIRST_GUESS)));
    ZSTD_inBuffer in{packed.data(), packed.size(), 0};
    std::size_t produced = 0;
    for (;;) {
        if (produced == out.size()) {
            // A full buffer: grow it, unless the map already fills all it may.
            if (out.size() >= limit) {
                // One more byte tells a frame that ends here from one that goes on.
                std::uint8_t probe = 0;
                ZSTD_outBuffer extra{&probe, 1, 0};
                const std::size_t left = ZSTD_decompressStream(ctx.get(), &extra, &in);
                if (ZSTD_isError(left)) return refuse(ZSTD_getErrorName(left));
                if (extra.pos > 0) return refuse(fmt::format("it unpacks to more than {} bytes", limit));
                if (left == 0) break;
                if (in.pos == in.size) return refuse("the frame is cut short");
                continue;
            }
            out.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(limit, std::max<std::uint64_t>(out.size() * 2, 1024))));
        }
        ZSTD_outBuffer buffer{out.data(), out.size(), produced};
        const std::size_t left = ZSTD_decompressStream(ctx.get(), &buffer, &in);
        produced = buffer.pos;
        if (ZSTD_isError(left)) return refuse(ZSTD_getErrorName(left));
        if (left == 0) break;
        if (in.pos == in.size && buffer.pos < buffer.size) return refuse("the frame is cut short");
    }
    if (in.pos != in.size) return refuse(fmt::format("{} bytes follow the frame", in.size - in.pos));
    out.resize(produced);
    return out;
}

common::Result<session::LoadedTrack> load_campaign_track(std::string_view name,
                                                         const std::filesystem::path& root) {
    const auto refuse = [&](std::string_view why) {
        return common::fail(fmt::format("campaign track {} cannot be read: {}", name, why));
    };
    if (!released(name)) return refuse(fmt::format("{} is no released track", common::debug_quoted(name)));
    std::string key = campaign_key(name);
    const std::filesystem::path path = packed_path(name, root);

    // A packed map is never larger than what it unpacks to by much.
    auto packed = read_bytes(path, MAX_MAP_BYTES + HEADER_BYTES + 1);
    if (!packed) return refuse(packed.error().message);
    auto bytes = unpack_map(*packed);
    if (!bytes) return refuse(fmt::format("{}: {}", path.string(), bytes.error().message));
    packed->clear();
    packed->shrink_to_fit();

    const std::uint64_t size = bytes->size();
    auto track = game::track::Track::from_glb(std::move(*bytes), name, lossy_path(path));
    if (!track) return refuse(track.error().message);
    return session::LoadedTrack{std::make_shared<const game::track::Track>(std::move(*track)), std::move(key),
                                size};
}

common::Result<void> check_campaign_files(const std::filesystem::path& root) {
    for (const auto& map : game::race::circuit::index().maps) {
        const std::filesystem::path path = packed_path(map.id, root);
        const auto refuse = [&](std::string_view why) {
            return common::fail(fmt::format("campaign track {} cannot be read: {}", map.id, why));
        };
        auto head = read_bytes(path, HEADER_BYTES);
        if (!head) return refuse(head.error().message);
        if (auto content = frame_content_size(*head); !content)
            return refuse(fmt::format("{}: {}", path.string(), content.error().message));
    }
    return {};
}

}  // namespace server::rotation
