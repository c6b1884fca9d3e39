#pragma once
// What a scenario records of what would have been heard: the music's songs
// and reactions, the announcer's lines with their moments, and the
// ambience's loudness. The update step fills them where it steps the game's
// own mixes (a scenario without a sound device); the run starts, green
// lights and finishes add the moments the lines are judged against, and the
// boards served what a finish's lines are judged by: the lines wanted at a
// finish follow from the run's time, the medals, the best before it and the
// board, never from what the announcer chose. They only grow while the
// scenario runs and are read once, at the verdict.
//
//   note_music(facts.music, facts.voice, step);   // after each held music block
//   facts.voice.run_started(now);                 // a run from the start line
//   facts.voice.board_served({session.room.created_at, "0001"}, rows);
//   AudioVerdict v = check(facts.voice);          // "Voice: 1 runs, ..."

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/audio/ambience/game_ambience.hpp"
#include "client/audio/ambience/tables/scape.hpp"
#include "client/audio/ambience/tables/tables.hpp"
#include "client/audio/music/playlist.hpp"
#include "client/audio/params.hpp"
#include "client/audio/voice/line.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/board_row.hpp"

namespace client::scenario {

using client::audio::voice::Line;

// A scenario check's verdict: passed, and what it saw.
struct AudioVerdict {
    bool passed = false;
    std::string text;
};

// ---- music ----

struct SongHeard {
    std::string name;
    std::uint64_t song = 0;    // the music's id of this play of it
    std::uint32_t rounds = 0;  // rounds started when it was first heard
};

struct MusicFacts {
    // Per round start, the song picked for it; none when none was.
    std::vector<std::optional<std::string>> picks;
    std::vector<SongHeard> heard;
    std::vector<std::string> menu_after;    // heard in the main menu after a round began, each once
    std::optional<float> finish_muffle;     // least, of a race's song on the finish menu
    std::optional<float> other_muffle;      // least, of a race's song on the other menus
    std::optional<float> menu_song_muffle;  // most, of the menu's own song
    float menu_song_in_rounds = 0.0f;       // s
    float riser = 0.0f;
    float longest_flight = 0.0f;  // s
    float highest = 0.0f;         // m over the ground
    float flight_muffle = 0.0f;
    float biggest_kick = 0.0f;
    bool open_while_racing = false;
};

// Where the player is as the music hears it.
enum class MusicPlace : std::uint8_t {
    Racing,      // the player's live run
    FinishMenu,  // the finish menu over the player's finished run
    Menu,        // any other menu: the main menu, a paused run, loading
};

// One block of the game's own music mix, as the update step saw it.
struct MusicStep {
    float dt = 0.0f;    // s
    double now = 0.0;   // s, the client's running time
    float peak = 0.0f;  // the loudest absolute sample of the block
    bool main_menu = false;
    MusicPlace place = MusicPlace::Menu;
    // The song the mix plays, from the music's list of songs sent.
    struct Song {
        std::string_view name;  // the playlist's title
        std::uint64_t id = 0;
        bool menu_song = false;
    };
    std::optional<Song> song;
    client::audio::MusicReaction reaction;  // the block's drive inputs
    bool airborne = false;
    float air_time = 0.0f;  // s of this flight
    float height = 0.0f;    // m over the ground
};

// A block whose loudest sample is above this was heard.
inline constexpr float MUSIC_AUDIBLE = 0.01f;

struct VoiceFacts;
// One block: the songs heard and the drive's extremes. The first audible
// block also sets the voice facts' `music_heard_at`.
void note_music(MusicFacts& music, VoiceFacts& voice, const MusicStep& step);

AudioVerdict check(const MusicFacts& facts, const client::audio::music::Playlist& playlist);

// ---- voice ----

// A board's best time as it was served: none for an empty board.
using BoardServed = std::optional<game::race::RaceTime>;

// Whose board: the session it came to (by the time it was made) and the
// track it is of.
struct BoardOf {
    std::chrono::steady_clock::time_point session;
    std::string track;
    bool operator==(const BoardOf&) const = default;
};

// What a finish is judged by, known apart from the announcer's choice: the
// run's time, the track's medal times, the personal best before the run,
// whether the room's standings tell a race, and the board served to the
// run's session for its track by then (none when none came).
struct FinishKnown {
    game::race::RaceTime time{};
    std::optional<std::array<game::race::RaceTime, 4>> medals = std::nullopt;  // author, gold, silver, bronze
    std::optional<game::race::RaceTime> best_before = std::nullopt;
    bool race_mode = false;
    std::optional<BoardOf> board_of = std::nullopt;  // none off the boards
    std::optional<BoardServed> board = std::nullopt;
};

struct VoiceRun {
    float started_at = 0.0f;  // s of the client's clock
    bool counted_down = false;
    std::optional<float> went_at;
    std::optional<float> ended_at;  // the next run's start
    float finished_at = 0.0f;
    // The lines said after `Finish`; none until the run finished.
    std::optional<std::vector<Line>> finish_lines;
    // What the finish is judged by; none until the run finished.
    std::optional<FinishKnown> known;
};

// The lines wanted after `Finish`: the medal the time earns, the world
// record when the run is a personal best that beats the board served or
// finds it empty, else a personal best's line; in a race mode only the world
// record. The room's lead, which rests on standings the scenario keeps none
// of, follows as `said` has it (the lines after its awards).
std::vector<Line> wanted_after_finish(const FinishKnown& known, const std::vector<Line>& said);

struct VoiceFacts {
    std::vector<std::pair<Line, float>> heard;  // every line the mix started, with its moment
    std::vector<VoiceRun> runs;
    std::vector<std::pair<Line, float>> places;  // asked for by the records service's place reply
    std::optional<std::pair<Line, float>> greeting;
    std::optional<float> greeting_into_song;  // s of the menu's song played at the greeting
    std::optional<float> music_heard_at;      // s, music first audible
    // The last board served to each session for each track.
    std::vector<std::pair<BoardOf, BoardServed>> boards;

    // A run starts: the one before it ends here.
    void run_started(float at);
    // The last run counts down to its green light.
    void counts_down();
    // The last run went at its green light.
    void went(float at);
    // The last run finished and the announcer was given these lines
    // (`Finish` first, which the record leaves out); it is judged by `known`
    // with the last board served to `known.board_of`.
    void finished(const std::vector<Line>& lines, FinishKnown known, float at);
    // A board came, best first.
    void board_served(BoardOf of, const std::vector<game::wire::messages::BoardRow>& rows);
};

// The lines heard against the moments they were due; the greeting waits
// for the menu's song when the playlist has one.
AudioVerdict check(const VoiceFacts& facts, const client::audio::music::Playlist& playlist);

// ---- ambience ----

// What the ambience's own mix played, as the update step hands it on.
using client::audio::ambience::AmbienceBed;
using client::audio::ambience::AmbienceBlock;
using client::audio::ambience::SourceHeard;

// The settings the engine was heard at.
struct EngineLevel {
    float master_volume = 0.0f;
    float engine_volume = 0.0f;
};

struct AmbienceFacts {
    std::vector<AmbienceBed> beds;  // every bed the ambience chose, in order, repeats kept
    float heard_secs = 0.0f;
    float racing_secs = 0.0f;
    float loudest = 0.0f;  // rms of the loudest second while playing
    EngineLevel engine_at_loudest;
    float announcer_secs = 0.0f;
    float ducked = 0.0f;         // the deepest ducking under the announcer
    std::optional<float> after;  // the least ducking over a second after it spoke
    float stadium_secs = 0.0f;
    float shut_in = 0.0f;
    std::map<std::string, float> sources;  // "group/name" of every source heard, its level
    // The one-second window being summed, and the quiet since the announcer.
    double window_energy = 0.0;
    std::uint64_t window_frames = 0;
    float window_secs = 0.0f;
    std::optional<float> quiet_secs;  // none until the announcer has spoken
};

struct AmbienceStep {
    float dt = 0.0f;  // s
    bool playing = false;
    bool voice_busy = false;
    bool in_stadium = false;
    EngineLevel engine;
    std::optional<AmbienceBlock> block;  // none while the game holds no ambience mix
};

void note_ambience(AmbienceFacts& facts, const AmbienceStep& step);

// The beds chosen against the tables' rows for them, one with its own
// world heard, loud enough to hear yet 10 dB under the idling engine,
// ducked under the announcer and shut in by a stadium's walls.
AudioVerdict check(const AmbienceFacts& facts, const client::audio::ambience::tables::Tables& tables);

}  // namespace client::scenario
