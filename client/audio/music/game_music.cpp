#include "client/audio/music/game_music.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/output.hpp"

namespace client::audio::music {

client::audio::MusicReaction reaction(const ReactionFacts& f, const client::audio::SoundTune& tune) {
    if (!f.effects_on) return {};
    if (f.live_run) {
        const float span = tune.music_speed_full_kmh - tune.music_speed_from_kmh;
        const float lift =
            span != 0.0f ? std::clamp((f.speed_kmh - tune.music_speed_from_kmh) / span, 0.0f, 1.0f) : 0.0f;
        return {f.muffle, lift * tune.music_speed_db, f.kick, f.rise, 1.0f};
    }
    if (f.menu_song) return {};
    return {tune.music_pause_muffle, tune.music_pause_dip_db, 0.0f, 0.0f, 0.0f};
}

const MusicLink* link(const client::audio::AudioOutput* output, const std::optional<OwnMusic>& own) {
    if (output) return &output->music_link();
    if (own) return &own->first;
    return nullptr;
}

float hold_block(MusicMix& mix, std::uint32_t n, const client::audio::MusicReaction& shape,
                 const client::audio::SoundTune& tune) {
    mix.begin_block(n, shape, tune, 1.0f);
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < n; ++i) {
        const Stereo s = mix.frame();
        // A not-a-number sample leaves the peak as it was.
        peak = std::max(peak, std::max(std::fabs(s.left), std::fabs(s.right)));
    }
    return peak;
}

std::optional<SongPlayed> song_played(const Music& music, std::uint64_t id) {
    const std::optional<Sent> sent = id != 0 ? music.sent(id) : std::nullopt;
    if (!sent) return std::nullopt;
    const Playlist& playlist = music.playlist();
    const bool menu = sent->kind == SongKind::Menu;
    const SongInfo* info =
        menu ? (playlist.menu ? &*playlist.menu : nullptr)
             : (sent->index < playlist.songs.size() ? &playlist.songs[sent->index] : nullptr);
    if (!info) return std::nullopt;
    return SongPlayed{info->title, menu};
}

}  // namespace client::audio::music
