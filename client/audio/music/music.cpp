#include "client/audio/music/music.hpp"

#include <chrono>
#include <limits>
#include <thread>

#include <fmt/format.h>

#include "client/content/kept_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::audio::music {

namespace music_detail {

constexpr std::string_view log_target = "velarkin_client::music";

// A song through the kept-file store: the kept copy, the copy a store build
// carries, or one download checked against its digest.
common::Result<std::vector<std::uint8_t>> kept_song(const std::filesystem::path& kept,
                                                    const std::string& address, const std::string& sha256,
                                                    const std::string& label) {
    content::track_files::KeptFile got =
        content::track_files::kept_file(kept.generic_string(), address, sha256, label);
    if (auto* bytes = std::get_if<content::track_files::KeptFile::Bytes>(&got.value))
        return std::move(bytes->bytes);
    if (auto* missing = std::get_if<content::track_files::KeptFile::Unavailable>(&got.value))
        return common::fail(std::move(missing->message));
    return common::fail(std::move(std::get<content::track_files::KeptFile::Wrong>(got.value).message));
}

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace music_detail

Music Music::make(Playlist playlist, std::optional<std::filesystem::path> settings_folder, std::string site,
                  bool menu_song, FetchSong fetch) {
    Music m;
    m.choice = SongChoice::seeded(playlist.songs.size());
    m.playlist_ = std::move(playlist);
    if (settings_folder) {
        m.place_file_ = *settings_folder / "music.json";
        m.choice.restore(m.playlist_, *m.place_file_);
    }
    m.site_ = std::move(site);
    m.fetch_ = fetch ? std::move(fetch) : FetchSong(music_detail::kept_song);
    if (menu_song && m.playlist_.menu) m.request_ = SongRequest{SongKind::Menu, 0};
    return m;
}

const SongInfo& Music::info(const SongRequest& song) const {
    if (song.kind == SongKind::Menu) {
        if (!playlist_.menu) common::panic("the menu's song was picked, so the playlist has one");
        return *playlist_.menu;
    }
    if (song.index >= playlist_.songs.size()) common::panic("a race song's index lies in the playlist");
    return playlist_.songs[song.index];
}

void Music::take_answer(const MusicLink* link) {
    if (!pending_) return;
    if (pending_->answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    const SongRequest song = pending_->song;
    LoadAnswer answer = common::fail("the load ended without an answer");
    try {
        answer = pending_->answer.get();
    } catch (const std::future_error&) {
    }
    pending_.reset();
    const SongInfo& entry = info(song);
    if (!answer) {
        common::log::warn(music_detail::log_target, "music: '{}' cannot be played: {}", entry.title,
                          answer.error().message);
        if (song.kind == SongKind::Race) {
            choice.broken[song.index] = true;
            choice.last = choice.before_last;
            choice.before_last.reset();
        }
        return;
    }
    if (!link) return;  // no mix: the stream goes unheard
    if (next_id_ == std::numeric_limits<std::uint64_t>::max())
        common::panic("song ids ran out: arithmetic overflow");
    const std::uint64_t id = ++next_id_;
    link->play(id, std::move(*answer));
    playing_ = id;
    history_.push_back({id, song.kind, song.index});
    if (history_.size() > history_length) history_.pop_front();
    common::log::info(music_detail::log_target, "music: playing '{}'", entry.title);
    if (song.kind == SongKind::Race && place_file_) choice.save(playlist_, *place_file_);
}

void Music::update(float level, const MusicLink* link) {
    take_answer(link);
    if (!link) return;
    link->release_spent();
    if (playing_ && *playing_ == link->finished()) playing_.reset();
    if (stop_) {
        stop_ = false;
        link->stop();
        playing_.reset();
    }
    if (!(level > 0.0f) || pending_) return;
    std::optional<SongRequest> song = std::exchange(request_, std::nullopt);
    if (!song) {
        if (!racing_ || playing_) return;
        const auto picked = choice.pick();
        if (!picked) return;
        song = SongRequest{SongKind::Race, *picked};
    }
    start_load(*song);
}

void Music::start_load(const SongRequest& song) {
    const SongInfo& entry = info(song);
    const std::filesystem::path kept = folder_ / entry.file;
    const std::string address = fmt::format("{}/game/{}", music_detail::without_trailing_slashes(site_),
                                            (folder_ / entry.file).generic_string());
    std::promise<LoadAnswer> promise;
    std::future<LoadAnswer> future = promise.get_future();
    try {
        std::thread(load, std::move(promise), fetch_, kept, address, entry.sha256,
                    fmt::format("song '{}'", entry.title))
            .detach();
    } catch (const std::system_error&) {
        common::panic("spawn a song load");
    }
    pending_ = Pending{song, std::move(future)};
}

void Music::load(std::promise<LoadAnswer> answer, FetchSong fetch, std::filesystem::path kept,
                 std::string address, std::string sha256, std::string label) {
    common::set_thread_name("music");
    auto bytes = fetch(kept, address, sha256, label);
    if (!bytes) {
        answer.set_value(std::unexpected(bytes.error()));
        return;
    }
    auto stream = SongStream::open(std::move(*bytes));
    if (!stream) {
        answer.set_value(std::unexpected(stream.error()));
        return;
    }
    answer.set_value(std::make_unique<SongStream>(std::move(*stream)));
}

std::optional<std::string> Music::begin_playing() {
    racing_ = true;
    pending_.reset();
    const auto picked = choice.pick();
    if (!picked) {
        request_.reset();
        stop_ = true;
        return std::nullopt;
    }
    request_ = SongRequest{SongKind::Race, *picked};
    return playlist_.songs[*picked].title;
}

std::optional<Sent> Music::sent(std::uint64_t id) const {
    for (const Sent& s : history_)
        if (s.id == id) return s;
    return std::nullopt;
}

bool Music::menu_song_playing() const {
    if (!playing_) return false;
    const auto s = sent(*playing_);
    return s && s->kind == SongKind::Menu;
}

}  // namespace client::audio::music
