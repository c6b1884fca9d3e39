#include "client/audio/music/playlist.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>

#include <fmt/format.h>

#include "client/audio/music/playlist_json.hpp"
#include "client/content/track_files.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"
#include "game/json/values.hpp"
#include "game/track/sha256.hpp"

namespace client::audio::music {

namespace playlist_detail {

constexpr std::string_view log_target = "velarkin_client::music";
// The saved place in the playlist is one number a song and a few more: even
// a catalogue of ten thousand songs keeps it under 100 KiB.
constexpr std::uint64_t max_state_bytes = std::uint64_t{1} << 20;

using P = game::json::PullParser;
template <class R>
using F = game::json::Field<R, P>;

const F<SongInfo> song_fields[] = {
    {"file", [](P& p, SongInfo& s) { s.file = p.string(); }},
    {"title", [](P& p, SongInfo& s) { s.title = p.string(); }},
    {"sha256", [](P& p, SongInfo& s) { s.sha256 = p.string(); }},
};

void read_song(P& p, std::optional<SongInfo>& out) {
    if (auto read =
            game::json::read_struct<SongInfo, P>(p, "SongInfo", std::span<const F<SongInfo>>(song_fields)))
        out = std::move(*read);
}

const F<Playlist> playlist_fields[] = {
    {"menu",
     [](P& p, Playlist& l) {
         if (p.peek() == game::json::Kind::null) {
             p.null();
             l.menu.reset();
             return;
         }
         read_song(p, l.menu);
     },
     game::json::keep_default<Playlist>},
    {"songs",
     [](P& p, Playlist& l) {
         if (!p.begin_array()) return;
         while (p.next_element()) {
             std::optional<SongInfo> song;
             read_song(p, song);
             if (!song) return;
             l.songs.push_back(std::move(*song));
         }
     }},
};

std::uint64_t u64(P& p) {
    std::uint64_t v = 0;
    game::json::read_value(p, v);
    return v;
}

const F<BagState> bag_fields[] = {
    {"catalogue", [](P& p, BagState& b) { b.catalogue = p.string(); }},
    {"order",
     [](P& p, BagState& b) {
         if (!p.begin_array()) return;
         while (p.next_element() && p.ok()) b.order.push_back(u64(p));
     }},
    {"last", [](P& p, BagState& b) { game::json::read_value(p, b.last); }, game::json::keep_default<BagState>,
     true},
    {"before_last", [](P& p, BagState& b) { game::json::read_value(p, b.before_last); },
     game::json::keep_default<BagState>, true},
    {"rng", [](P& p, BagState& b) { b.rng = u64(p); }},
};

template <class R, std::size_t N>
common::Result<R> whole(std::string_view text, std::string_view name, const F<R> (&fields)[N]) {
    P p(text);
    auto read = game::json::read_struct<R, P>(p, name, std::span<const F<R>>(fields));
    if (!read) return read;
    p.finish();
    if (!p.ok()) return p.failure();
    return read;
}

std::string optional_text(const std::optional<std::uint64_t>& v) {
    return v ? std::to_string(*v) : "null";
}

std::uint64_t wall_seed() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return (ns > 0 ? static_cast<std::uint64_t>(ns) : 0) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
}

}  // namespace playlist_detail

const Playlist& Playlist::built_in() {
    static const Playlist playlist = [] {
        auto read = from_text(playlist_json());
        if (!read)
            common::panic(fmt::format("data/music/playlist.json does not parse: {}", read.error().message));
        return std::move(*read);
    }();
    return playlist;
}

common::Result<Playlist> Playlist::from_text(std::string_view text) {
    return playlist_detail::whole(text, "Playlist", playlist_detail::playlist_fields);
}

std::string catalogue_key(const Playlist& playlist) {
    game::track::Sha256 sha;
    const std::uint8_t end = 0xFF;
    const auto feed = [&](const SongInfo& song) {
        sha.update(std::span(reinterpret_cast<const std::uint8_t*>(song.sha256.data()), song.sha256.size()));
        sha.update(std::span(&end, 1));
    };
    if (playlist.menu) feed(*playlist.menu);
    for (const SongInfo& song : playlist.songs) feed(song);
    return client::content::sha_hex(sha.finish());
}

common::Result<BagState> parse_bag_state(std::string_view text) {
    return playlist_detail::whole(text, "BagState", playlist_detail::bag_fields);
}

std::string bag_state_text(const BagState& s) {
    std::string order;
    for (std::size_t i = 0; i < s.order.size(); ++i) order += (i ? "," : "") + std::to_string(s.order[i]);
    // The key is hexadecimal digits: nothing in it needs quoting.
    return fmt::format(R"({{"catalogue":"{}","order":[{}],"last":{},"before_last":{},"rng":{}}})",
                       s.catalogue, order, playlist_detail::optional_text(s.last),
                       playlist_detail::optional_text(s.before_last), s.rng);
}

SongChoice SongChoice::seeded(std::size_t count) {
    SongChoice c;
    c.rng = playlist_detail::wall_seed();
    c.broken.assign(count, false);
    return c;
}

void SongChoice::restore(const Playlist& playlist, const std::filesystem::path& path) {
    namespace d = playlist_detail;
    // No saved place, or one that cannot be read, starts the catalogue over;
    // only a missing file goes unsaid.
    auto read = common::read_named_text(path, common::NamedFile{"playlist state", d::max_state_bytes});
    if (!read) {
        if (!common::is_missing_file(read.error()))
            common::log::warn(d::log_target, "music: {}, the catalogue starts over", read.error().message);
        return;
    }
    const std::string text = std::move(*read);
    const auto state = parse_bag_state(text);
    if (!state) {
        common::log::warn(d::log_target,
                          "music: the saved playlist state does not parse ({}), the catalogue starts over",
                          state.error().message);
        return;
    }
    if (state->catalogue != catalogue_key(playlist)) {
        common::log::info(d::log_target,
                          "music: the playlist changed since its place was saved, the catalogue starts over");
        return;
    }
    const std::uint64_t n = count();
    std::set<std::uint64_t> seen;
    bool fits = true;
    for (const std::uint64_t i : state->order) fits = fits && i < n && seen.insert(i).second;
    if (state->last && *state->last >= n) fits = false;
    if (state->before_last && *state->before_last >= n) fits = false;
    if (!fits) {
        common::log::warn(
            d::log_target,
            "music: the saved playlist state does not fit the playlist, the catalogue starts over");
        return;
    }
    order.assign(state->order.begin(), state->order.end());
    last = state->last;
    before_last = state->before_last;
    rng = state->rng;
}

void SongChoice::save(const Playlist& playlist, const std::filesystem::path& path) const {
    BagState s{catalogue_key(playlist), {order.begin(), order.end()}, last, before_last, rng};
    if (auto written = common::write_file_atomic(path, std::string_view(bag_state_text(s))); !written)
        common::log::warn(playlist_detail::log_target, "music: cannot save the playlist's place to {}: {}",
                          path.string(), written.error().message);
}

std::uint64_t SongChoice::next_random() {
    rng += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = rng;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::optional<std::size_t> SongChoice::pick() {
    const std::size_t n = count();
    for (std::size_t draw = 0; draw < 2 * n + 1; ++draw) {
        if (order.empty()) {
            if (n == 0) return std::nullopt;
            order.resize(n);
            for (std::size_t i = 0; i < n; ++i) order[i] = i;
            for (std::size_t j = n - 1; j >= 1; --j) std::swap(order[j], order[next_random() % (j + 1)]);
            const auto playable = static_cast<std::size_t>(std::count(broken.begin(), broken.end(), false));
            const auto first =
                std::find_if(order.rbegin(), order.rend(), [&](std::size_t s) { return !broken[s]; });
            if (first != order.rend() && last && *first == *last && playable >= 2) {
                const std::size_t song = *first;
                order.erase(std::next(first).base());
                order.insert(order.begin(), song);
            }
        }
        const std::size_t song = order.back();
        order.pop_back();
        if (broken[song]) continue;
        before_last = last;
        last = song;
        return song;
    }
    return std::nullopt;
}

}  // namespace client::audio::music
