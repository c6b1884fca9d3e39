#include "client/scenario/audio_facts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/audio/ambience/engine_level.hpp"
#include "client/audio/voice_table/tables.hpp"
#include "client/scenario/catalogue.hpp"

namespace client::scenario {

namespace audio_facts_parts {

std::string in_quotes(std::string_view text) {
    return fmt::format("\"{}\"", text);
}

std::string optional_name(const std::optional<std::string>& name) {
    return name ? fmt::format("Some({})", in_quotes(*name)) : std::string("None");
}

std::string optional_level(const std::optional<float>& value) {
    return value ? fmt::format("Some({})", debug_float(*value)) : std::string("None");
}

std::string names(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + in_quotes(list[i]);
    return out + "]";
}

void keep_least(std::optional<float>& kept, float value) {
    if (!kept || value < *kept) kept = value;
}

void keep_most(std::optional<float>& kept, float value) {
    if (!kept || value > *kept) kept = value;
}

// The longest line and the gap after it, and a little over: 2.31 s and 0.12 s.
constexpr float PLACE_WINDOW_S = 2.5f;

// One wanted line: the first unused line heard in its window is taken.
struct Expecting {
    const std::vector<std::pair<Line, float>>& heard;
    std::vector<bool> used;
    std::vector<std::string> problems;

    std::optional<float> expect(Line line, float from, float to, std::string_view what) {
        const std::optional<float> at = take(line, from, to);
        if (!at)
            problems.push_back(fmt::format("{} not heard from {:.2f} to {:.2f} s ({})",
                                           client::audio::voice::debug_name(line), from, to, what));
        return at;
    }

    // A line that may or may not have been said: taken when it was, no
    // problem when it was not.
    std::optional<float> take(Line line, float from, float to) {
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const auto& [said, at] = heard[i];
            if (used[i] || said != line || at < from - 0.02f || at > to) continue;
            used[i] = true;
            return at;
        }
        return std::nullopt;
    }
};

void expect_run(Expecting& e, const VoiceRun& run, std::size_t number) {
    const float end = run.ended_at.value_or(std::numeric_limits<float>::infinity());
    const auto before_end = [end](float to) { return to < end; };
    if (run.counted_down) {
        const std::string what = fmt::format("run {}'s countdown", number);
        constexpr std::array<Line, 3> COUNT = {Line::Three, Line::Two, Line::One};
        for (std::size_t k = 0; k < COUNT.size(); ++k) {
            const float at = run.started_at + static_cast<float>(k);
            if (before_end(at + 0.3f)) e.expect(COUNT[k], at - 0.3f, at + 0.3f, what);
        }
        if (run.went_at && std::fabs(*run.went_at - (run.started_at + 3.0f)) > 0.45f)
            e.problems.push_back(fmt::format("run {} went {:.2f} s after it started, not 3 s", number,
                                             *run.went_at - run.started_at));
    }
    if (run.went_at && before_end(*run.went_at + 0.3f))
        e.expect(Line::Go, *run.went_at, *run.went_at + 0.3f, fmt::format("run {}'s start", number));
    if (!run.finish_lines || !run.known) return;
    if (before_end(run.finished_at + 0.3f))
        e.expect(Line::Finish, run.finished_at, run.finished_at + 0.3f,
                 fmt::format("run {}'s finish", number));
    const std::string after = fmt::format("after run {}'s finish", number);
    // The first comes straight after the finish line: its take (0.41 s) and
    // the 0.12 s between lines put it 0.53 s after the finish, so it is
    // looked for from the end of the finish line's own window.
    float from = run.finished_at + 0.3f;
    float to = run.finished_at + 1.1f;
    for (Line line : wanted_after_finish(*run.known, *run.finish_lines)) {
        if (from + 0.5f >= end) break;
        const std::optional<float> at = e.expect(line, from, to, after);
        if (!at) break;
        from = *at + 0.3f;
        to = *at + 2.3f;
    }
}

}  // namespace audio_facts_parts

// ---- music ----

void note_music(MusicFacts& m, VoiceFacts& voice, const MusicStep& s) {
    const bool audible = s.peak > MUSIC_AUDIBLE;
    const auto rounds = static_cast<std::uint32_t>(std::min<std::size_t>(m.picks.size(), UINT32_MAX));
    if (audible && !voice.music_heard_at) voice.music_heard_at = static_cast<float>(s.now);
    if (s.song) {
        const MusicStep::Song& song = *s.song;
        if (audible) {
            const bool known = std::any_of(m.heard.begin(), m.heard.end(),
                                           [&](const SongHeard& h) { return h.song == song.id; });
            if (!known) m.heard.push_back({std::string(song.name), song.id, rounds});
            if (song.menu_song && rounds > 0) m.menu_song_in_rounds += s.dt;
            if (s.main_menu && rounds > 0 &&
                std::find(m.menu_after.begin(), m.menu_after.end(), song.name) == m.menu_after.end())
                m.menu_after.emplace_back(song.name);
        }
        // How the menus muffle the songs: the menu's own song never, a race's
        // song not over the finish menu and deeply over the others.
        const float muffle = s.reaction.muffle;
        if (song.menu_song)
            audio_facts_parts::keep_most(m.menu_song_muffle, muffle);
        else if (s.place == MusicPlace::FinishMenu)
            audio_facts_parts::keep_least(m.finish_muffle, muffle);
        else if (s.place == MusicPlace::Menu && audible)
            audio_facts_parts::keep_least(m.other_muffle, muffle);
    }
    if (s.place != MusicPlace::Racing) return;
    const client::audio::MusicReaction& r = s.reaction;
    m.riser = std::max(m.riser, r.rise);
    m.biggest_kick = std::max(m.biggest_kick, r.kick);
    if (s.airborne) {
        m.longest_flight = std::max(m.longest_flight, s.air_time);
        m.highest = std::max(m.highest, s.height);
        m.flight_muffle = std::max(m.flight_muffle, r.muffle);
    }
    // Open: not dipped, not muffled and past the start's rise.
    if (r.level_db > -0.1f && r.muffle < 0.02f && r.rise == 0.0f) m.open_while_racing = true;
}

AudioVerdict check(const MusicFacts& f, const client::audio::music::Playlist& playlist) {
    const std::optional<std::string> menu_song =
        playlist.menu ? std::optional<std::string>(playlist.menu->title) : std::nullopt;
    const bool race_songs = !playlist.songs.empty();

    std::vector<std::string> before;
    for (const SongHeard& h : f.heard)
        if (h.rounds == 0) before.push_back(h.name);
    const bool before_right = menu_song ? std::all_of(before.begin(), before.end(),
                                                      [&](const std::string& n) { return n == *menu_song; })
                                        : before.empty();
    const bool first_right =
        !(f.picks.empty() && menu_song) || before == std::vector<std::string>{*menu_song};
    const auto menu_plays = menu_song
                                ? std::count_if(f.heard.begin(), f.heard.end(),
                                                [&](const SongHeard& h) { return h.name == *menu_song; })
                                : 0;
    const bool menu_song_once = menu_plays < 2;
    const bool short_in_rounds = f.menu_song_in_rounds < 1.5f;

    bool picks_right = true;
    if (!race_songs) {
        picks_right = std::all_of(f.picks.begin(), f.picks.end(), [](const auto& p) { return !p; });
    } else {
        picks_right =
            std::all_of(f.picks.begin(), f.picks.end(), [](const auto& p) { return p.has_value(); });
        if (picks_right && f.picks.size() >= 2 && playlist.songs.size() > 1)
            for (std::size_t j = 1; j < f.picks.size(); ++j)
                if (f.picks[j] == f.picks[j - 1]) picks_right = false;
        if (picks_right && f.heard.empty()) {
            picks_right = f.picks.empty();
        } else if (picks_right) {
            for (std::size_t j = 0; j < f.picks.size(); ++j) {
                const auto round = static_cast<std::uint32_t>(j + 1);
                const std::string& name = *f.picks[j];
                if (std::none_of(f.heard.begin(), f.heard.end(),
                                 [&](const SongHeard& h) { return h.rounds == round && h.name == name; }))
                    picks_right = false;
            }
        }
    }
    const bool rounds_played = race_songs && !f.picks.empty();
    const bool menu_after_right =
        !rounds_played ||
        (!f.menu_after.empty() &&
         (!menu_song || std::any_of(f.menu_after.begin(), f.menu_after.end(),
                                    [&](const std::string& n) { return n != *menu_song; })));
    const bool effects_right =
        !rounds_played || (f.riser >= 0.9f && (f.highest < 3.0f || f.flight_muffle > 0.0f) &&
                           f.open_while_racing && (f.longest_flight < 1.0f || f.biggest_kick >= 0.5f));
    const bool menus_right = (!f.finish_muffle || *f.finish_muffle <= 0.01f) &&
                             (!f.other_muffle || *f.other_muffle >= 0.8f) &&
                             (!f.menu_song_muffle || *f.menu_song_muffle == 0.0f);

    std::string picks = "[";
    for (std::size_t i = 0; i < f.picks.size(); ++i)
        picks += (i ? ", " : "") + audio_facts_parts::optional_name(f.picks[i]);
    picks += "]";
    std::string heard = "[";
    for (std::size_t i = 0; i < f.heard.size(); ++i)
        heard += fmt::format("{}({}, {})", i ? ", " : "", audio_facts_parts::in_quotes(f.heard[i].name),
                             f.heard[i].rounds);
    heard += "]";
    AudioVerdict v;
    v.passed = before_right && first_right && menu_song_once && short_in_rounds && picks_right &&
               menu_after_right && effects_right && menus_right;
    v.text = fmt::format(
        "Music: {} race songs. Before the first round {} (the menu's song is {}), the menu's song heard for "
        "{:.1f} s in the rounds, picked at the round starts {}, heard (song, rounds started) {}, on the menu "
        "after the rounds {}. Effects: the riser swept to {:.2f}, open while racing {}, longest flight "
        "{:.2f} "
        "s, highest {:.1f} m over the ground, muffled to {:.2f} in a flight, biggest kick {:.2f}. Menus: a "
        "race's song muffled at least {} on the finish menu (open wanted) and {} on the others, the menu's "
        "own "
        "song at most {}",
        playlist.songs.size(), audio_facts_parts::names(before), audio_facts_parts::optional_name(menu_song),
        f.menu_song_in_rounds, picks, heard, audio_facts_parts::names(f.menu_after), f.riser,
        f.open_while_racing, f.longest_flight, f.highest, f.flight_muffle, f.biggest_kick,
        audio_facts_parts::optional_level(f.finish_muffle), audio_facts_parts::optional_level(f.other_muffle),
        audio_facts_parts::optional_level(f.menu_song_muffle));
    return v;
}

// ---- voice ----

void VoiceFacts::run_started(float at) {
    if (!runs.empty() && !runs.back().ended_at) runs.back().ended_at = at;
    VoiceRun run;
    run.started_at = at;
    runs.push_back(std::move(run));
}

void VoiceFacts::counts_down() {
    if (!runs.empty()) runs.back().counted_down = true;
}

void VoiceFacts::went(float at) {
    if (!runs.empty()) runs.back().went_at = at;
}

void VoiceFacts::finished(const std::vector<Line>& lines, FinishKnown known, float at) {
    if (runs.empty()) return;
    VoiceRun& run = runs.back();
    run.finished_at = at;
    auto first = lines.begin();
    if (first != lines.end() && *first == Line::Finish) ++first;
    run.finish_lines = std::vector<Line>(first, lines.end());
    if (known.board_of)
        for (const auto& [of, best] : boards)
            if (of == *known.board_of) known.board = best;
    run.known = std::move(known);
}

void VoiceFacts::board_served(BoardOf of, const std::vector<game::wire::messages::BoardRow>& rows) {
    const BoardServed best = rows.empty() ? BoardServed{} : BoardServed{rows.front().time};
    for (auto& [kept_of, kept] : boards)
        if (kept_of == of) {
            kept = best;
            return;
        }
    boards.emplace_back(std::move(of), best);
}

std::vector<Line> wanted_after_finish(const FinishKnown& known, const std::vector<Line>& said) {
    // Author first: the best medal whose time the run is within.
    constexpr std::array<Line, 4> MEDALS = {Line::AuthorMedal, Line::GoldMedal, Line::SilverMedal,
                                            Line::BronzeMedal};
    // A personal best has takes of its own to choose from; which one is the
    // announcer's to pick.
    const std::vector<Line>& best_takes =
        client::audio::voice_table::tables().moments.at("personal_best").lines;
    const auto one_of = [](Line line, const auto& lines) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    std::vector<Line> wanted;
    if (!known.race_mode && known.medals)
        for (std::size_t m = 0; m < MEDALS.size() && wanted.empty(); ++m)
            if (known.time <= (*known.medals)[m]) wanted.push_back(MEDALS[m]);
    const bool best = !known.best_before || known.time < *known.best_before;
    const bool beats_board = known.board && (!*known.board || known.time < **known.board);
    if (best && beats_board) wanted.push_back(Line::WorldRecord);
    if (!known.race_mode && best && wanted.empty()) {
        const auto take = std::find_first_of(said.begin(), said.end(), best_takes.begin(), best_takes.end());
        wanted.push_back(take != said.end() ? *take : best_takes.front());
    }
    for (Line line : said)
        if (line != Line::WorldRecord && !one_of(line, MEDALS) && !one_of(line, best_takes))
            wanted.push_back(line);
    return wanted;
}

AudioVerdict check(const VoiceFacts& f, const client::audio::music::Playlist& playlist) {
    audio_facts_parts::Expecting e{f.heard, std::vector<bool>(f.heard.size(), false), {}};
    if (f.greeting) {
        const auto [line, t] = *f.greeting;
        e.expect(line, t, t + 0.3f, "the greeting");
        if (!f.runs.empty() && f.runs.front().started_at < t)
            e.problems.push_back(fmt::format("greeted at {:.2f} s, after the first round started", t));
        if (playlist.menu) {
            if (!f.music_heard_at)
                e.problems.push_back(fmt::format("greeted at {:.2f} s with no music heard", t));
            else if (!f.greeting_into_song)
                e.problems.push_back(fmt::format("greeted at {:.2f} s before the menu's song started", t));
            else if (*f.greeting_into_song < 1.0f)
                e.problems.push_back(
                    fmt::format("greeted {:.2f} s into the menu's song", *f.greeting_into_song));
        }
    }
    for (std::size_t i = 0; i < f.runs.size(); ++i) audio_facts_parts::expect_run(e, f.runs[i], i + 1);
    for (const auto& [line, t] : f.places) {
        // The place's line is said after whatever the announcer is saying or
        // has queued when the reply comes: its window closes a line's length
        // and the gap (2.5 s) after the last of those lines began, each
        // begun within that much of the one before.
        float queued_from = t;
        for (const auto& [said, at] : f.heard) {
            if (at < t - audio_facts_parts::PLACE_WINDOW_S) continue;
            if (at > queued_from + audio_facts_parts::PLACE_WINDOW_S) break;
            if (said == line && at >= t - 0.02f) break;
            queued_from = std::max(queued_from, at);
        }
        const float closes = queued_from + audio_facts_parts::PLACE_WINDOW_S;
        std::optional<float> next_start;
        for (const VoiceRun& r : f.runs)
            if (r.started_at > t && r.started_at < closes && (!next_start || r.started_at < *next_start))
                next_start = r.started_at;
        // A run that starts within the place's window may cut the line off
        // before it is said, or not, by how soon the reply came: either is
        // right, and a line said before the start is the place's, not one
        // said for no reason. The start hushes the announcer for its
        // countdown, so the window closes there.
        if (next_start)
            e.take(line, t, *next_start);
        else
            e.expect(line, t, closes, "the records service's place");
    }
    for (std::size_t i = 0; i < f.heard.size(); ++i)
        if (!e.used[i])
            e.problems.push_back(fmt::format("{} said at {:.2f} s for no reason",
                                             client::audio::voice::debug_name(f.heard[i].first),
                                             f.heard[i].second));
    if (f.heard.empty()) e.problems.emplace_back("the announcer said nothing");

    std::string heard;
    for (std::size_t i = 0; i < f.heard.size(); ++i)
        heard += fmt::format("{}{} {:.2f}", i ? ", " : "", client::audio::voice::debug_name(f.heard[i].first),
                             f.heard[i].second);
    const std::string greeted =
        f.greeting ? fmt::format("Some({})", client::audio::voice::debug_name(f.greeting->first)) : "None";
    const std::string summary =
        fmt::format("Voice: {} runs, greeted {} {:.2f} s into the menu's song, heard [{}]", f.runs.size(),
                    greeted, f.greeting_into_song.value_or(0.0f), heard);
    if (e.problems.empty()) return {true, summary};
    std::string joined;
    for (std::size_t i = 0; i < e.problems.size(); ++i) joined += (i ? "; " : "") + e.problems[i];
    return {false, fmt::format("{}: {}", joined, summary)};
}

// ---- ambience ----

void note_ambience(AmbienceFacts& f, const AmbienceStep& s) {
    if (s.playing) f.racing_secs += s.dt;
    if (s.playing && s.in_stadium) f.stadium_secs += s.dt;
    if (s.voice_busy) {
        f.announcer_secs += s.dt;
        f.quiet_secs = 0.0f;
    } else if (f.quiet_secs) {
        *f.quiet_secs += s.dt;
    }
    if (!s.block) return;
    const AmbienceBlock& b = *s.block;
    const double rms = std::sqrt(b.energy / static_cast<double>(std::max<std::uint32_t>(b.frames, 1)));
    if (rms > 1e-5) f.heard_secs += s.dt;
    if (s.playing) {
        f.window_energy += b.energy;
        f.window_frames += b.frames;
        f.window_secs += s.dt;
        if (f.window_secs >= 1.0f) {
            const double second =
                std::sqrt(f.window_energy / static_cast<double>(std::max<std::uint64_t>(f.window_frames, 1)));
            if (second > f.loudest) {
                f.loudest = static_cast<float>(second);
                f.engine_at_loudest = s.engine;
            }
            f.window_energy = 0.0;
            f.window_frames = 0;
            f.window_secs = 0.0f;
        }
    }
    if (s.voice_busy)
        f.ducked = std::max(f.ducked, b.ducking);
    else if (f.quiet_secs && *f.quiet_secs > 1.0f)
        audio_facts_parts::keep_least(f.after, b.ducking);
    if (s.in_stadium) f.shut_in = std::max(f.shut_in, b.shut_in);
    if (b.bed && (f.beds.empty() || f.beds.back() != *b.bed)) f.beds.push_back(*b.bed);
    for (const SourceHeard& source : b.sources) {
        auto [at, fresh] = f.sources.try_emplace(source.name, source.level);
        if (!fresh) at->second = std::max(at->second, source.level);
    }
}

namespace audio_facts_parts {

std::string bed_text(const AmbienceBed& bed) {
    const auto& p = bed.scape;
    return fmt::format("world {}, sea {}, theme {}, sky {} ({}), air {}", p.world, p.sea,
                       p.theme.empty() ? std::string("none") : p.theme, p.sky, p.night ? "night" : "day",
                       p.air);
}

std::string rows_text(const std::vector<std::size_t>& rows) {
    std::string out = "[";
    for (std::size_t i = 0; i < rows.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", rows[i]);
    return out + "]";
}

float decibels(float value) {
    return 20.0f * std::log10(std::max(value, 1e-9f));
}

}  // namespace audio_facts_parts

AudioVerdict check(const AmbienceFacts& f, const client::audio::ambience::tables::Tables& tables) {
    using namespace audio_facts_parts;
    using client::audio::ambience::tables::ScopeKind;
    std::vector<AmbienceBed> unique;
    for (const AmbienceBed& bed : f.beds)
        if (std::find(unique.begin(), unique.end(), bed) == unique.end()) unique.push_back(bed);
    std::vector<std::string> beds, wrong;
    std::size_t worlds = 0;
    for (const AmbienceBed& bed : unique) {
        beds.push_back(fmt::format("{}: {} layers", bed_text(bed), bed.rows.size()));
        if (bed.rows != client::audio::ambience::tables::bed_rows(tables.scapes, bed.scape))
            wrong.push_back(fmt::format("{} has {}", bed_text(bed), rows_text(bed.rows)));
        const bool own_world = std::any_of(bed.rows.begin(), bed.rows.end(), [&](std::size_t row) {
            if (row >= tables.scapes.size()) return false;
            const auto& scope = tables.scapes[row].scope;
            return scope.kind == ScopeKind::world && scope.name == bed.scape.world;
        });
        if (own_world) ++worlds;
    }
    const bool announcer_right =
        f.announcer_secs < 0.5f || (f.ducked >= 0.9f && (!f.after || *f.after <= 0.1f));
    const bool stadium_right = f.shut_in > 0.99f || f.stadium_secs < 1.0f;
    const float idle = client::audio::ambience::EngineLevel::idle_rms(f.engine_at_loudest.master_volume,
                                                                      f.engine_at_loudest.engine_volume);
    const bool quiet_enough = f.loudest <= idle * 0.31622776f;
    const bool passed = !unique.empty() && wrong.empty() && f.heard_secs >= 2.0f && f.racing_secs > 0.0f &&
                        worlds > 0 && announcer_right && quiet_enough && stadium_right;
    std::string sources = "{";
    bool first = true;
    for (const auto& [name, level] : f.sources) {
        sources += fmt::format("{}{}: {}", first ? "" : ", ", in_quotes(name), debug_float(level));
        first = false;
    }
    sources += "}";
    return {passed,
            fmt::format(
                "Ambience: beds {}, wrong {}, {} with their world heard. Heard {:.1f} s, {:.1f} s racing, "
                "loudest second {:.1f} dB against the engine at idle {:.1f} dB (10 dB under wanted). The "
                "announcer spoke {:.1f} s, ducked to {:.2f} under it and {} after. Raced {:.1f} s in a "
                "stadium, shut in by its walls up to {:.2f}. Sources heard {}",
                names(beds), names(wrong), worlds, f.heard_secs, f.racing_secs, decibels(f.loudest),
                decibels(idle), f.announcer_secs, f.ducked, optional_level(f.after), f.stadium_secs,
                f.shut_in, sources)};
}

}  // namespace client::scenario
