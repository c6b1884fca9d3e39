#pragma once
// The announcer's 90 recorded lines. A line's byte is its place in `ALL`;
// 90 stands for no line wherever one is optional. Each line's recording is
// data/voice/<file>.ogg, built into the program.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace client::audio::voice {

// X(variant, file): every line in order; the file is a name tail that is
// also a C++ name tail, so the embedded recordings can be named after it.
#define VELARKIN_VOICE_LINES(X)                               \
    X(Three, 3)                                               \
    X(Two, 2)                                                 \
    X(One, 1)                                                 \
    X(Go, go)                                                 \
    X(Finish, finish)                                         \
    X(PersonalBest, personal_best)                            \
    X(BronzeMedal, bronze_medal)                              \
    X(SilverMedal, silver_medal)                              \
    X(GoldMedal, gold_medal)                                  \
    X(AuthorMedal, author_medal)                              \
    X(WorldRecord, world_record)                              \
    X(TopFive, top_5)                                         \
    X(Velarkin, velarkin)                                     \
    X(WelcomeBack, welcome_back_to_velarkin)                  \
    X(FastestTimeWins, fastest_time_wins)                     \
    X(SlowestKnockedOut, slowest_drivers_knocked_out)         \
    X(EachRaceScores, each_race_scores_by_place)              \
    X(EachRaceScoresTeam, each_race_scores_by_place_team)     \
    X(QualifyForTheCup, qualify_for_the_cup)                  \
    X(WarmUpRound, warm_up_round)                             \
    X(ThroughToTheNextRound, through_to_the_next_round)       \
    X(KnockedOut, knocked_out)                                \
    X(Eliminated, eliminated)                                 \
    X(EndOfTheRoad, end_of_the_road)                          \
    X(FourDriversLeft, four_drivers_left)                     \
    X(TwoDriversLeft, two_drivers_left)                       \
    X(DownToTheLastFour, down_to_the_last_four)               \
    X(DownToTheLastTwo, down_to_the_last_two)                 \
    X(OneVersusOne, one_versus_one)                           \
    X(HeadToHead, head_to_head)                               \
    X(GetReady, get_ready)                                    \
    X(FinalRound, final_round)                                \
    X(OneRoundLeft, one_round_left)                           \
    X(LastRound, last_round)                                  \
    X(YouWonTheCup, you_won_the_cup)                          \
    X(CupWinner, cup_winner)                                  \
    X(Champion, champion)                                     \
    X(FirstPlace, first_place)                                \
    X(SecondPlace, second_place)                              \
    X(ThirdPlace, third_place)                                \
    X(FourthPlace, fourth_place)                              \
    X(Winner, winner)                                         \
    X(YouWin, you_win)                                        \
    X(First, first)                                           \
    X(Second, second)                                         \
    X(Third, third)                                           \
    X(Fourth, fourth)                                         \
    X(YourTeamWon, your_team_won)                             \
    X(YourTeamLost, your_team_lost)                           \
    X(TeamVictory, team_victory)                              \
    X(TeamDefeat, team_defeat)                                \
    X(YourTeamTakesIt, your_team_takes_it)                    \
    X(OtherTeamTookIt, other_team_took_it)                    \
    X(Victory, victory)                                       \
    X(Defeat, defeat)                                         \
    X(OneMinute, one_minute)                                  \
    X(LastMinute, last_minute)                                \
    X(OneMinuteToGo, one_minute_to_go)                        \
    X(OneMinuteLeft, one_minute_left)                         \
    X(Time, time)                                             \
    X(ThatsTime, thats_time)                                  \
    X(TimesUp, times_up)                                      \
    X(RoundOver, round_over)                                  \
    X(NextTrack, next_track)                                  \
    X(MovingOn, moving_on)                                    \
    X(OntoTheNextTrack, onto_the_next_track)                  \
    X(ReadyForTheNextTrack, ready_for_the_next_track)         \
    X(ReadyForTheNextRace, ready_for_the_next_race)           \
    X(WaterBreak, water_break)                                \
    X(ShortBreak, short_break)                                \
    X(BreakTime, break_time)                                  \
    X(CupStartsInOneMinute, cup_starts_in_one_minute)         \
    X(CupWillStartInOneMinute, cup_will_start_in_one_minute)  \
    X(CupInOneMinute, cup_in_one_minute)                      \
    X(OneMinuteToTheCup, one_minute_to_the_cup)               \
    X(GetReadyForTheCup, get_ready_for_the_cup)               \
    X(CupIsComingUp, cup_is_coming_up)                        \
    X(NewFastestTime, new_fastest_time)                       \
    X(NewPersonalBest, new_personal_best)                     \
    X(NewLeader, new_leader)                                  \
    X(CurrentlyTheFastest, currently_the_fastest)             \
    X(YouSetTheFastestTime, you_set_the_fastest_time)         \
    X(NewLeaderAgain, new_leader_again)                       \
    X(SomeoneWentFaster, someone_went_faster)                 \
    X(NewTimeToBeat, new_time_to_beat)                        \
    X(SomeoneBeatYou, someone_beat_you)                       \
    X(SomeoneBeatYourTime, someone_beat_your_time)            \
    X(SomeoneBeatYourTimeAgain, someone_beat_your_time_again) \
    X(TakeBackTheFastestTime, take_back_the_fastest_time)     \
    X(YourTimeWasBeaten, your_time_was_beaten)

enum class Line : std::uint8_t {
#define VELARKIN_VOICE_VARIANT(variant, file) variant,
    VELARKIN_VOICE_LINES(VELARKIN_VOICE_VARIANT)
#undef VELARKIN_VOICE_VARIANT
};

inline constexpr std::size_t LINE_COUNT = 90;
// The byte that stands for no line.
inline constexpr std::uint8_t NO_LINE = 90;

inline constexpr std::array<Line, LINE_COUNT> ALL = [] {
    std::array<Line, LINE_COUNT> all{};
    for (std::size_t i = 0; i < LINE_COUNT; ++i) all[i] = static_cast<Line>(i);
    return all;
}();

constexpr std::size_t index(Line line) {
    return static_cast<std::size_t>(line);
}

// The recording's file name without its folder or extension ("3", "top_5").
std::string_view file(Line line);
// The variant's name ("WelcomeBack"), for logs.
std::string_view debug_name(Line line);
// The line of a byte; none for 90 and above.
std::optional<Line> from_byte(std::uint8_t byte);

}  // namespace client::audio::voice
