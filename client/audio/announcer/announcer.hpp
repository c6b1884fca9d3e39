#pragma once
// Which take the announcer says for a moment of play, and which moments a
// room's messages call for. Each cue keeps a shuffle bag of its takes, so
// they come round in a random order without repeats and a new bag never
// starts with the take said last. The announcer follows the room the player
// is in (kind, phase, standings, the time board's leader, each race's
// results, the match's last race and the cup's knockouts) and turns their
// changes into takes; it plays nothing itself. Owned by the game, used on
// its thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "client/audio/voice/line.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/player_id.hpp"

namespace client::audio::announcer {

using voice::Line;

// A moment the announcer may speak at; `number` counts only for `Place`.
struct Cue {
    enum class Kind : std::uint8_t {
        PersonalBest = 0,
        GoalTimeAttack,
        GoalRounds,
        GoalTeams,
        GoalCupQualifying,
        GoalKnockout,
        WarmUp,
        Through,
        FourLeft,
        TwoLeft,
        KnockedOut,
        CupWon,
        FinalRace,
        NextRace,
        Place,
        MatchWon,
        TeamWon,
        TeamLost,
        OneMinuteLeft,
        TimeUp,
        RaceOver,
        NextTrack,
        WaterBreak,
        CupSoon,
        YouLead,
        SomeoneLeads,
        YouWereBeaten,
    };
    Kind kind = Kind::PersonalBest;
    std::uint8_t number = 0;

    static constexpr Cue of(Kind kind) { return {kind, 0}; }
    static constexpr Cue place(std::uint8_t n) { return {Kind::Place, n}; }
    friend constexpr bool operator==(Cue a, Cue b) {
        return a.kind == b.kind && (a.kind != Kind::Place || a.number == b.number);
    }
};

struct CueHash {
    std::size_t operator()(Cue cue) const {
        const std::size_t number = cue.kind == Cue::Kind::Place ? cue.number : 0;
        return static_cast<std::size_t>(cue.kind) * 257 + number;
    }
};

// The voice_moments.csv key of a cue, or the meaning of a place.
std::string cue_key(Cue cue);

// The room kinds and phase bytes as the announcer keeps them.
inline constexpr std::uint8_t NO_ROOM = 5;
inline constexpr std::uint8_t NO_PHASE = 8;

using Status = game::wire::messages::DriverStatus::Kind;

struct BoardLeader {
    std::string name;
    game::race::RaceTime best;
    bool operator==(const BoardLeader&) const = default;
};

// A take the game holds until it can be said: the room phase it belongs to
// (8 for any) and the line.
struct HeldLine {
    std::uint8_t phase = NO_PHASE;
    Line line = Line::Three;
    bool operator==(const HeldLine&) const = default;
};

struct Announcer {
    std::unordered_map<Cue, std::vector<Line>, CueHash> bags;
    std::unordered_map<Cue, Line, CueHash> last_said;
    std::uint64_t rng = 0;  // 0 until the first shuffle seeds it from the shared clock
    // Where the seed comes from; the shared clock's milliseconds unless a test sets it.
    std::function<std::uint64_t()> clock_ms;

    std::uint8_t room_kind = NO_ROOM;
    std::uint8_t room_phase = NO_PHASE;
    std::uint32_t race_index = 0;
    std::uint32_t race_count = 0;
    std::optional<game::wire::messages::Standings> last_standings;
    std::optional<Status> last_status;
    std::optional<std::size_t> drivers_left;
    std::optional<std::uint32_t> results_said;
    std::optional<std::uint32_t> finished_in_race;
    // None: never seen a board; an empty leader: seen, nobody leads.
    std::optional<std::optional<BoardLeader>> board_leader;
    std::optional<double> someone_leads_at;  // game s
    std::optional<Cue> pending_cue;
    std::uint64_t pending_at = 0;  // wall-clock s
    bool one_minute_said = false;
    std::optional<std::uint64_t> cup_soon_said;

    // One take for the cue from its bag.
    Line pick(Cue cue);
    std::vector<Line> say(const std::vector<Cue>& cues);
    // Forgets the room; the bags and what was said last stay.
    void left_room();
    // The takes a new room state calls for (`now_s`: wall-clock seconds of the shared clock).
    std::vector<Line> room_state(const game::wire::messages::RoomState& state, game::wire::PlayerId me,
                                 std::uint64_t now_s);
    // The takes new standings call for (`game_s`: the game's time).
    std::vector<Line> standings(const game::wire::messages::Standings& standings, game::wire::PlayerId me,
                                double game_s);
    // A race's results, once per race.
    std::vector<Line> result(const game::wire::messages::Standings& standings, game::wire::PlayerId me);
    // A change of the time board's leader.
    std::vector<Line> board(const std::vector<game::wire::messages::StandingRow>& rows,
                            std::string_view my_name, double game_s);
    // The player's own finish: the lead taken, or nothing.
    std::vector<Line> my_finish(game::race::RaceTime time, const game::wire::messages::Standings* standings,
                                std::string_view my_name, bool world_record);
};

// What the finish line's list is made from.
struct FinishFacts {
    game::race::RaceTime time;
    std::optional<std::array<game::race::RaceTime, 4>> medals;  // author, gold, silver, bronze
    bool personal_best = false;
    bool board_held = false;
    std::optional<game::race::RaceTime> board_best;  // none for an empty board
    bool race_mode = false;                          // the room's standings tell a race
};

// The lines said at the finish: `Finish`, the medal the time earns, the
// world record, else a personal-best take; in a race mode only `Finish` and
// the world record; then `my_finish`'s takes.
std::vector<Line> finish_lines(Announcer& announcer, const FinishFacts& facts,
                               const game::wire::messages::Standings* standings, std::string_view my_name);

}  // namespace client::audio::announcer
