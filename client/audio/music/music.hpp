#pragma once
// The game's side of the music: when a song starts, fetching and opening it
// on a thread of its own ("music"), handing the opened stream to the mix,
// noticing its end, and keeping the shuffle bag and its saved place. The
// menu song plays once at start; from the first drive on, race songs follow
// each other in shuffled cycles, menus included; every track played starts
// a fresh song.
//
//   Music music = Music::make(Playlist::built_in(), settings_folder, site, true);
//   music.update(level, link);   // once per update step, on the main thread
//   music.begin_playing();       // play begins on a loaded track

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/audio/music/music_mix.hpp"
#include "client/audio/music/playlist.hpp"
#include "common/error.hpp"

namespace client::audio::music {

enum class SongKind : std::uint8_t { Menu, Race };

struct SongRequest {
    SongKind kind = SongKind::Menu;
    std::size_t index = 0;  // into the playlist's songs, for a race song
};

struct Sent {
    std::uint64_t id = 0;
    SongKind kind = SongKind::Menu;
    std::size_t index = 0;
};

using LoadAnswer = common::Result<std::unique_ptr<SongStream>>;

// Gets a song file's bytes: the kept path, the download address, the
// expected digest and the label for its messages. Blocks; runs on the load
// thread.
using FetchSong = std::function<common::Result<std::vector<std::uint8_t>>(
    const std::filesystem::path& kept, const std::string& address, const std::string& sha256,
    const std::string& label)>;

class Music {
public:
    static constexpr std::size_t history_length = 8;

    // Seeds the bag and restores its place from `settings_folder`/music.json
    // (none: nothing is read or saved); requests the menu song when
    // `menu_song` and the playlist has one.
    static Music make(Playlist playlist, std::optional<std::filesystem::path> settings_folder,
                      std::string site, bool menu_song, FetchSong fetch = {});

    // Once per update step: `level` is the linear music level (0 or less:
    // no song starts), `link` the live mix's, none without a mix.
    void update(float level, const MusicLink* link);
    // Play begins on a loaded track: a fresh race song. Its title, for the
    // run's record of songs heard; none when no race song is playable.
    std::optional<std::string> begin_playing();

    // The body of a load thread.
    static void load(std::promise<LoadAnswer> answer, FetchSong fetch, std::filesystem::path kept,
                     std::string address, std::string sha256, std::string label);

    // The kind of the song the id stands for, while the history holds it.
    std::optional<Sent> sent(std::uint64_t id) const;
    bool menu_song_playing() const;
    const std::optional<SongRequest>& request() const { return request_; }
    bool loading() const { return pending_.has_value(); }
    std::optional<std::uint64_t> playing() const { return playing_; }
    const std::deque<Sent>& history() const { return history_; }
    const Playlist& playlist() const { return playlist_; }
    const std::optional<std::filesystem::path>& place_file() const { return place_file_; }
    bool racing() const { return racing_; }

    SongChoice choice;

private:
    struct Pending {
        SongRequest song;
        std::future<LoadAnswer> answer;
    };
    const SongInfo& info(const SongRequest& song) const;
    void take_answer(const MusicLink* link);
    void start_load(const SongRequest& song);

    Playlist playlist_;
    std::filesystem::path folder_ = "data/music";
    std::string site_;
    std::optional<std::filesystem::path> place_file_;
    FetchSong fetch_;
    std::optional<SongRequest> request_;
    std::optional<Pending> pending_;
    std::optional<std::uint64_t> playing_;
    std::uint64_t next_id_ = 0;
    std::deque<Sent> history_;
    bool racing_ = false;
    bool stop_ = false;
};

}  // namespace client::audio::music
