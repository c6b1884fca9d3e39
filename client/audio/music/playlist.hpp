#pragma once
// The game's one playlist: a menu song heard once at start, and the race
// songs played in shuffled cycles. The shuffle bag (`SongChoice`) picks the
// next race song; its place (`BagState`) is kept in the settings folder's
// `music.json` from one run of the client to the next.
//
//   const Playlist& p = Playlist::built_in();   // data/music/playlist.json, compiled in
//   SongChoice bag = SongChoice::seeded(p.songs.size());
//   bag.restore(p, settings_folder / "music.json");
//   std::optional<std::size_t> next = bag.pick();

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace client::audio::music {

struct SongInfo {
    std::string file;    // inside data/music
    std::string title;   // for log lines and the run's record
    std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Playlist {
    std::optional<SongInfo> menu;
    std::vector<SongInfo> songs;

    // The built-in playlist, read once; a text that does not parse stops the
    // program.
    static const Playlist& built_in();
    static common::Result<Playlist> from_text(std::string_view text);
};

// What identifies the catalogue a saved place belongs to: SHA-256 over every
// song's digest text (the menu song first), each followed by a 0xFF byte.
std::string catalogue_key(const Playlist& playlist);

// What `music.json` holds.
struct BagState {
    std::string catalogue;
    std::vector<std::uint64_t> order;
    std::optional<std::uint64_t> last;
    std::optional<std::uint64_t> before_last;
    std::uint64_t rng = 0;
};

common::Result<BagState> parse_bag_state(std::string_view text);
// Compact JSON, keys in the order of the record.
std::string bag_state_text(const BagState& state);

// The shuffle bag over `count` race songs.
struct SongChoice {
    std::vector<std::size_t> order;  // the rest of this cycle; picks come from its end
    std::optional<std::size_t> last;
    std::optional<std::size_t> before_last;
    std::uint64_t rng = 0;
    std::vector<bool> broken;  // one flag per song

    // The wall clock's nanoseconds with the process id above them.
    static SongChoice seeded(std::size_t count);
    // Takes the place saved in `path` when it belongs to `playlist`; every
    // problem but a missing file is logged and keeps the seeded state.
    void restore(const Playlist& playlist, const std::filesystem::path& path);
    // Writes the place; a failure is logged and changes nothing.
    void save(const Playlist& playlist, const std::filesystem::path& path) const;

    // The next race song, or none when none is playable (after at most
    // 2n + 1 draws).
    std::optional<std::size_t> pick();
    std::size_t count() const { return broken.size(); }
    std::uint64_t next_random();
};

}  // namespace client::audio::music
