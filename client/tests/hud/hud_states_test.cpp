// Every state a race can show the HUD in, at every window from 640 × 360
// up and at the HUD size 2, built through the game's own update step and
// read back as the UI laid it out: no two shown texts, banners, plates,
// cards or meter rows cross, and none passes the window's edge.
//
// What lies over another on purpose, and is not counted as crossing:
// - the finish table on its card, and the menu on its;
// - the gear inside the tachometer's ring;
// - the scoreboard over the dim behind it (the dim is not measured);
// - the world record's sparks, which fly over everything for a moment (not
//   measured either).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/content/cups.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/update.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/net/network_client.hpp"
#include "client/paint/glyphs.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "common/tests/support/own_text.hpp"
#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/track/track.hpp"

namespace client::hud {
namespace hud_states_test {

using client::app::Game;
using client::app::GameState;
using client::settings::Action;
using game::race::Phase;
using game::race::RaceTime;

HudFonts state_fonts() {
    static const HudFonts fonts = load_fonts(VELARKIN_SOURCE_DIR);
    return fonts;
}

// The height in pixels of a capital H of the time's face at `size` pixels.
float capital_height(float size) {
    static const client::paint::GlyphFace face = [] {
        auto read = client::paint::GlyphFace::read(std::filesystem::path(VELARKIN_SOURCE_DIR) / "data" /
                                                   "fonts" / "Exo2-BoldItalic.ttf");
        EXPECT_TRUE(read.has_value()) << read.error();
        return std::move(*read);
    }();
    const auto h = face.rasterise(face.glyph_index(U'H'), size);
    EXPECT_TRUE(h.has_value()) << h.error();
    return h ? static_cast<float>(h->height) : 0.0f;
}

struct Window {
    glm::vec2 size;
    float hud_size;
};
std::string window_name(const Window& w) {
    return fmt::format("{}x{}{}", int(w.size.x), int(w.size.y), w.hud_size != 1.0f ? " at HUD size 2" : "");
}
// The 16:9 sizes at both HUD sizes, a common laptop's and a 5:4 screen's
// window, and a 16:10 screen's at the HUD size 2.
const std::array<Window, 13> WINDOWS{{{{640, 360}, 1.0f},
                                      {{800, 450}, 1.0f},
                                      {{960, 540}, 1.0f},
                                      {{1280, 720}, 1.0f},
                                      {{1920, 1080}, 1.0f},
                                      {{640, 360}, 2.0f},
                                      {{800, 450}, 2.0f},
                                      {{960, 540}, 2.0f},
                                      {{1280, 720}, 2.0f},
                                      {{1920, 1080}, 2.0f},
                                      {{1366, 768}, 1.0f},
                                      {{1280, 1024}, 1.0f},
                                      {{1680, 1050}, 2.0f}}};

// One shown thing and where the UI drew it.
struct Box {
    std::string name;
    Rect r;
};

// A game playing "First Light" (three checkpoints, its medals, a board of
// five) in a window of its own, the HUD built for it.
class HudState {
public:
    explicit HudState(const Window& w) : window(w), ui(w.size) {
        config.no_update = true;
        game = Game::create(config, std::nullopt);
        game->inputs.window.screen_size = w.size;
        game->settings.hud_scale = w.hud_size;
        game->settings.chat_shown = "always";
        game->hud_records.hud.emplace(Hud::with_fonts(
            ui, state_fonts(), HeadlineAssets::load(VELARKIN_SOURCE_DIR), hud_scale(w.size, w.hud_size)));
        ui.update(w.size, 0.0f);
        game->now = 100.0;
        game->state = GameState::Playing;
        game->session.emplace();
        auto track = std::make_shared<game::track::Track>();
        track->checkpoints.resize(3);
        game->session->track = track;
        game->session->run.emplace();
        game->session->drawing.aerial_view.emplace();
        game->session->identity.track_title = common::ShownText::cut("First Light");
        game->session->identity.medals =
            std::array<RaceTime, 4>{RaceTime{138040}, RaceTime{151844}, RaceTime{172550}, RaceTime{207060}};
        game->hud_records.board = {{common::ShownText::cut("Marguerite_S"), "", RaceTime{138035}},
                                   {common::ShownText::cut("Oleander-Kay"), "", RaceTime{140912}},
                                   {common::ShownText::cut("Bartholomew9"), "", RaceTime{144455}},
                                   {common::ShownText::cut("QuentinRaces"), "", RaceTime{150001}},
                                   {common::ShownText::cut("Wilhelmina_R"), "", RaceTime{166666}}};
        run().passed.assign(3, false);
    }

    game::race::RunState& run() { return *game->session->run; }
    std::string key(Action a) const { return game->settings.hint_label(a, game->inputs.window.input_device); }
    void steps(int n = 3) {
        for (int i = 0; i < n; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(window.size, 1.0f / 60.0f);
        }
    }
    void racing(std::uint64_t racing_ticks) {
        run().phase = Phase::Racing;
        run().racing_ticks = racing_ticks;
        run().ticks = racing_ticks + 240;
    }
    void finished() {
        run().phase = Phase::Finished;
        run().ticks = 2000;
        run().racing_ticks = 2000 - 240;
        run().finish_time = RaceTime{138035};
        run().passed.assign(3, true);
        game->session->identity.personal_best = RaceTime{138035};
        game->session->own.number = 7;
    }
    // The finish menu's card up, a solo run's, not yet rated.
    void finish_card() {
        game->menus.finish_menu = client::menu::finish_menu::FinishMenu::for_finish(
            0, 0, 2, client::menu::finish_menu::ROOM_ALONE, client::menu::finish_menu::RatingState::NotRated,
            static_cast<float>(game->now));
    }
    // The finish's award (an author medal, third in the world) come, and
    // the HUD looked at a second later.
    void awarded_a_second_ago() {
        game->hud_records.finish = FinishResult{7, 3, 4, true};
        game->hud_records.award_clock = game->now;
        steps();
        game->now += 1.0;
        steps();
    }
    // The author's ghost is the run watched, a recording with nothing saved
    // of its controls.
    void watching_the_author() {
        game->session->identity.watch_label =
            std::pair<std::string, RaceTime>{"Author ghost", RaceTime{138035}};
        game->session_records.watch_replay = game::race::Replay{};
    }
    // Half a second on: the banners have come in.
    void later() {
        steps();
        game->now += 0.5;
        steps();
    }
    void link_to_a_room() {
        auto server = client::net::resolve_ipv4("127.0.0.1:9");
        ASSERT_TRUE(server.has_value());
        auto link = client::net::NetworkClient::connect(*server);
        ASSERT_TRUE(link.has_value()) << link.error().message;
        game->session->room.net.emplace(std::move(*link));
    }
    void in_room(game::wire::messages::RoomPhase phase) {
        game->session->room.my_race = 4;
        game::wire::messages::RoomState room;
        room.mode = 3;
        room.phase = phase;
        room.race = 4;
        room.races = 8;
        game->session->room.room_state.emplace(room, 0);
    }
    // Every wheel on `surface`, in water when it is named; out of it on
    // asphalt when not.
    void over_water(std::optional<std::uint8_t> surface) {
        for (auto& wheel : run().car.wheels) {
            wheel.in_contact = true;
            wheel.surface = static_cast<game::track::SurfaceKind>(surface.value_or(0));
            wheel.water_depth = game::sim::Fixed(surface ? 0.2 : 0.0);
        }
    }
    // The surface whose name is widest in the surface line's face.
    std::uint8_t widest_surface() const {
        std::uint8_t widest = 0;
        float width = 0.0f;
        for (std::uint8_t i = 0; i < game::track::surface_kind_count; ++i) {
            const float w = game->hud_records.hud->width_in("rpm", surface_word(i).view());
            if (w > width) std::tie(widest, width) = std::pair{i, w};
        }
        return widest;
    }
    // A room's last race (a cup of the day's, or of the room `kind`),
    // `left_ms` of it to go, its circuit the five tracks with the longest
    // titles.
    void in_a_circuit(std::uint64_t left_ms, std::uint8_t kind = 3,
                      game::wire::messages::RoomPhase phase = game::wire::messages::RoomPhase::Race) {
        game->room_link.mode = kind == 3 ? game::race::modes::Mode::Cup : game::race::modes::Mode::Rounds;
        game::wire::messages::RoomState room;
        room.mode = kind;
        room.phase = phase;
        room.race = 9;
        room.races = 10;
        room.phase_left_ms = left_ms;
        room.start_left_ms = phase == game::wire::messages::RoomPhase::Grid ? left_ms : 0;
        game->session->room.my_race = 9;
        game->session->room.room_state.emplace(room, game::race::clock::reading());
        game->room_link.room.notes = client::net::shown_notes({"0113", "0003", "0010", "0027", "0058"});
        game->session->room.room_track_kind = 1;
        game->session->identity.track_path = "data/maps/campaign/0113/map.glb";
    }
    std::string drawn(std::string_view name) const { return game->hud_records.hud->drawn(ui, name); }
    // A shown box's text: a line's as drawn, a banner's headline; none for
    // the pieces drawn without one.
    std::string text_of(std::string_view box) const {
        const Hud& hud = *game->hud_records.hud;
        if (hud.lines.contains(box)) return drawn(box);
        if (box.ends_with(" banner")) {
            const auto found = hud.banners.find(std::string(box.substr(0, box.size() - 7)));
            if (found != hud.banners.end()) return found->second.current.text;
        }
        return {};
    }
    const std::string& banner(std::string_view name) const {
        return game->hud_records.hud->banners.at(std::string(name)).current.text;
    }

    // Everything shown, as the UI laid it out.
    std::vector<Box> shown() const {
        const Hud& hud = *game->hud_records.hud;
        std::vector<Box> out;
        const auto rect_of = [&](WidgetHandle h) -> std::optional<Rect> {
            const kelvane_ui::Widget* w = ui.try_get(h);
            if (w == nullptr || !w->visible || (w->opacity && *w->opacity <= 0.0f)) return std::nullopt;
            const kelvane_ui::UiRect r = ui.screen_bounds(h);
            if (r.size.x <= 0.0f || r.size.y <= 0.0f) return std::nullopt;
            return Rect{r.position.x, r.position.y, r.size.x, r.size.y};
        };
        const auto add = [&](std::string name, std::span<const WidgetHandle> widgets) {
            std::optional<Rect> all;
            for (WidgetHandle h : widgets)
                if (const std::optional<Rect> r = rect_of(h)) all = all ? united(*all, *r) : *r;
            if (all) out.push_back({std::move(name), *all});
        };
        for (const auto& [name, line] : hud.lines) {
            if (name == "ghost_name") continue;  // hung over the ghost car in the drawn frame
            const kelvane_ui::FormattedText* text = ui.formatted_text(line.text);
            if (text == nullptr || text->text().find_first_not_of(" \n") == std::string::npos) continue;
            add(name, std::span<const WidgetHandle>(&line.text, 1));
        }
        add("ring", hud.lamps);
        std::vector<WidgetHandle> diagram(hud.plates.begin(), hud.plates.end());
        diagram.insert(diagram.end(), hud.tiles.begin(), hud.tiles.end());
        add("car diagram", diagram);
        for (std::size_t i = 0; i < hud.meter_rows.size(); ++i) {
            const MeterRow& row = hud.meter_rows[i];
            std::vector<WidgetHandle> parts{row.label.text, row.value.text};
            parts.insert(parts.end(), row.bars.begin(), row.bars.end());
            add(fmt::format("meter row {}", i), parts);
        }
        for (const auto& [name, banner] : hud.banners) {
            std::vector<WidgetHandle> parts;
            for (const BannerSlot& slot : banner.slots) {
                parts.insert(parts.end(), slot.images.begin(), slot.images.end());
                parts.insert(parts.end(), slot.art.begin(), slot.art.end());
                parts.push_back(slot.globe_image);
            }
            add(name + " banner", parts);
        }
        add("menu card", std::span<const WidgetHandle>(&hud.cards[0], 1));
        add("finish card", std::span<const WidgetHandle>(&hud.cards[1], 1));
        return out;
    }

    Window window;
    client::testing::ScopedHome home;
    client::app::ClientConfig config;
    UserInterface ui;
    std::unique_ptr<Game> game;
};

bool on_purpose(std::string_view a, std::string_view b) {
    const auto pair = [&](std::string_view x, std::string_view y) {
        return (a == x && b == y) || (a == y && b == x);
    };
    return pair("finish", "finish card") || pair("menu", "menu card") || pair("gear", "ring");
}

// What is wrong with the boxes: a crossing or a box past the edge, one
// sentence each.
// What waits for room though it has something to say: a line holding a
// text, a banner with a headline, an effect meter's row, the dial.
std::vector<std::string> waiting_with_words(const Hud& hud) {
    std::vector<std::string> out;
    const auto says = [](const std::optional<std::string>& text) {
        return text && text->find_first_not_of(" \n") != std::string::npos;
    };
    for (const auto& [name, line] : hud.lines)
        if (line.covered && says(line.last_text))
            out.push_back(fmt::format("{} \"{}\"", name, *line.last_text));
    for (const auto& [name, banner] : hud.banners)
        if (banner.covered && !banner.current.text.empty())
            out.push_back(fmt::format("the {} banner's \"{}\"", name, banner.current.text));
    for (std::size_t i = 0; i < hud.meter_rows.size(); ++i)
        if (hud.meter_rows[i].covered && says(hud.meter_rows[i].last))
            out.push_back(fmt::format("meter row {}", i));
    if (hud.dial_waits) out.push_back("the dial");
    return out;
}

std::vector<std::string> faults(const std::vector<Box>& boxes, glm::vec2 window) {
    std::vector<std::string> out;
    constexpr float SLACK = 0.5f;  // a pixel's rounding
    const auto rect = [](const Rect& r) {
        return fmt::format("({:.0f}, {:.0f}, {:.0f} x {:.0f})", r.x, r.y, r.width, r.height);
    };
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Rect& a = boxes[i].r;
        if (a.x < -SLACK || a.y < -SLACK || a.x + a.width > window.x + SLACK ||
            a.y + a.height > window.y + SLACK)
            out.push_back(fmt::format("{} {} passes the window's edge", boxes[i].name, rect(a)));
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Rect& b = boxes[j].r;
            if (on_purpose(boxes[i].name, boxes[j].name)) continue;
            const bool cross = a.x + SLACK < b.x + b.width && b.x + SLACK < a.x + a.width &&
                               a.y + SLACK < b.y + b.height && b.y + SLACK < a.y + a.height;
            if (cross)
                out.push_back(
                    fmt::format("{} {} crosses {} {}", boxes[i].name, rect(a), boxes[j].name, rect(b)));
        }
    }
    return out;
}

game::wire::messages::Standings room_of(std::size_t drivers) {
    game::wire::messages::Standings standings;
    for (std::size_t i = 0; i < drivers; ++i) {
        game::wire::messages::StandingRow row;
        row.player = {static_cast<std::uint32_t>(i + 10)};
        row.name = "Driver " + std::to_string(100 + i).substr(1);
        row.status.kind = game::wire::messages::DriverStatus::Kind::Driving;
        standings.rows.push_back(row);
    }
    return standings;
}

// A state: its name, how the game is brought to it, and what it holds (a
// line and a piece of its text, or a banner's headline), so that a state
// that shows nothing cannot pass. Every line and banner named, and every
// piece named in `pieces` (the ring, the car diagram), shows in every
// window at both HUD sizes: none of them waits for room. `vary` changes
// only texts (a surface, a digit, a count) for the step after, in which
// nothing whose text stayed moves.
// The room's time left counts down on the real clock from the moment
// `in_a_circuit` sets it, and reaching a state can take seconds on a busy
// machine: a room line is read up to the tens of its seconds,
// any of "59 min 59 s" to "59 min 50 s".
struct State {
    std::string name;
    std::function<void(HudState&)> reach;
    std::vector<std::pair<std::string, std::string>> lines;
    std::vector<std::pair<std::string, std::string>> banners;
    std::vector<std::string> pieces = {};
    std::function<void(HudState&)> vary = {};
    // A moment of motion: only the window's edges are judged, as a banner
    // that comes or goes crosses what stands under it for a moment.
    bool edges_only = false;
};

// Half a second into the start's count F9 is pressed, and the HUD looked at
// half a second later, while the count's "2" stands.
void preview_while_the_count_stands(HudState& s) {
    s.run().phase = Phase::Countdown;
    s.run().ticks = 0;
    s.steps();
    s.game->now += 0.5;
    s.steps();
    s.game->hud_records.start_preview(s.game->now);
    s.steps();
    s.game->now += 0.5;
    s.steps();
}

// Twelve lines of a room's talk within a second, each with its sender.
void add_room_talk(HudState& s, std::size_t lines = 12) {
    static constexpr std::array<std::string_view, 12> said{
        "good race everyone, that last corner is tricky",
        "anyone else sliding on the gravel after the bridge?",
        "gg, see you on the next track",
        "I missed the second checkpoint by a hair",
        "the wall at the hairpin caught me twice",
        "nice line through the chicane, Oleander",
        "how do you keep the speed over the jump?",
        "brake before the crest, then full throttle",
        "one more round and I beat the silver time",
        "my ghost is faster than me today",
        "the new tyre colours help a lot on the kerbs",
        "last race of the block, let's make it count"};
    for (std::size_t i = 0; i < std::min(lines, said.size()); ++i)
        s.game->room_link.room.add_chat(s.game->now - 1.0 + 0.05 * static_cast<double>(i),
                                        fmt::format("#{}: {}", i + 3, said[i]));
}

// Driving in a rounds room with its circuit, its talk and a notice, the
// effects `run` starts running (their detail line a row or more an effect
// beside the talk's region): every one of their `rows` meter rows and the
// effects' lines required.
State rounds_talk_beside_effects(std::string name, std::function<void(game::sim::Effects&)> run,
                                 std::size_t rows, bool talk = true) {
    std::vector<std::string> pieces{"ring", "car diagram"};
    for (std::size_t i = 0; i < rows; ++i) pieces.push_back(fmt::format("meter row {}", i));
    std::vector<std::pair<std::string, std::string>> lines{
        {"notice", "Back to the start"},
        {"circuit", "Rounds   race 10 of 10, time left 59 min 5"},  // see above `State`
        {"effects", "TURBO"},
        {"effects_detail", "TURBO: "},
        {"timer", "0:15.0"}};
    if (talk) lines.insert(lines.begin(), {"chat", "#14: last"});
    return {std::move(name),
            [run, talk](HudState& s) {
                s.racing(3000);
                ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
                s.in_a_circuit(3599000, 1);
                if (talk) add_room_talk(s);
                run(s.run().effects);
                s.game->session->notices.text = "Back to the start: the race clock keeps running";
                s.game->session->notices.until = s.game->now + 10.0;
                s.steps();
                s.game->now += 1.0;  // the meters faded in
                s.steps();
            },
            lines,
            {},
            pieces};
}

// The most a car carries at once, each from its pad: a super turbo, the
// rocket, the overdrive and skis on all four wheels.
void four_effects(game::sim::Effects& e) {
    using game::sim::EffectKind;
    using Span = game::sim::EffectSpan;
    game::sim::car::CarState car{};
    const game::sim::car::CarParams params{};
    for (const auto& [kind, ticks] :
         std::array{std::pair{EffectKind::SuperTurbo, 400u}, std::pair{EffectKind::RocketBooster, 600u},
                    std::pair{EffectKind::Overdrive, 800u}, std::pair{EffectKind::SkisAll, 1200u}})
        e.trigger_for(kind, Span{Span::Tag::ticks, ticks}, car, params);
    e.turbo_left = 300;
    e.rocket_left = 500;
    e.overdrive_left = 700;
    e.skis_left = {900, 1000};
}

const std::string REFUSED =
    "Your time on First Light couldn't be verified, so it wasn't saved. This usually means the game needs an "
    "update. Update and try again.";

std::vector<State> states() {
    using game::wire::messages::RoomPhase;
    const auto countdown = [](std::uint64_t ticks) {
        return [ticks](HudState& s) {
            s.run().phase = Phase::Countdown;
            s.run().ticks = ticks;
            s.steps();
            s.game->now += 0.5;  // the banner come in
            s.steps();
        };
    };
    const auto scoreboard = [](std::function<void(HudState&)> between) {
        return [between](HudState& s) {
            s.racing(13086);
            ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
            s.game->hud_records.standings = room_of(40);
            s.in_room(RoomPhase::Race);
            s.steps();
            if (between) between(s);
            s.game->inputs.pad_keep.leaderboard_held = true;
            s.steps();
        };
    };
    // The race's time run out with the car still driving: the room shows
    // its results, the scoreboard up, and the announcer says the next
    // grid's words in the countdown's banner.
    const auto voiced_results = [](std::function<void(HudState&)> then) {
        return [then](HudState& s) {
            s.racing(13086);
            ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
            s.game->hud_records.standings = room_of(5);
            s.in_room(RoomPhase::Results);
            s.steps();
            s.game->hud_records.voice =
                VoiceShown{2, common::ShownText::cut("Get ready"), common::ShownText::cut("Get ready")};
            s.steps();
            then(s);
        };
    };
    // GO in a rounds room with its circuit and its talk, a turbo from a
    // pad at the start line or none.
    const auto go_in_a_talking_room = [](bool turbo) {
        return [turbo](HudState& s) {
            s.racing(60);
            ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
            s.in_a_circuit(3599000, 1);
            add_room_talk(s);
            if (turbo) {
                s.run().effects.turbo_left = 300;
                s.run().effects.turbo_total = 400;
            }
            s.steps();
            s.game->now += 0.3;
            s.steps();
        };
    };
    return {
        {"before the start",
         [](HudState& s) {
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_room(RoomPhase::Grid);
             s.game->session->room.my_race.reset();  // the room's start not yet this client's
             s.run().phase = Phase::Countdown;
             s.steps();
         },
         {{"timer", "0:00.0"}, {"checkpoints", "Checkpoint 0/3"}, {"map", "First Light"}, {"medals", "1  "}},
         {}},
        {"the countdown's 2",
         countdown(0),
         {{"checkpoints", "Checkpoint 0/3"}, {"medals", "1  "}},
         {{"countdown", "2"}}},
        {"the countdown's 1",
         countdown(100),
         {{"checkpoints", "Checkpoint 0/3"}, {"medals", "1  "}},
         {{"countdown", "1"}}},
        {"the countdown's GO",
         [](HudState& s) {
             s.racing(60);
             s.steps();
             s.game->now += 0.3;
             s.steps();
         },
         {{"checkpoints", "Checkpoint 0/3"}, {"medals", "1  "}},
         {{"countdown", "GO"}}},
        // A pad at the start line: the effects come while GO stands.
        {"the countdown's GO with four effects",
         [](HudState& s) {
             s.racing(60);
             four_effects(s.run().effects);
             s.steps();
             s.game->now += 0.3;
             s.steps();
         },
         {{"checkpoints", "Checkpoint 0/3"}, {"effects", "SUPER TURBO"}, {"effects_detail", "SKIS: "}},
         {{"countdown", "GO"}},
         {"ring", "car diagram", "meter row 0", "meter row 1", "meter row 2", "meter row 3"}},
        {"the countdown's GO with a turbo in a rounds room while it talks",
         go_in_a_talking_room(true),
         {{"effects", "TURBO"}, {"effects_detail", "forward kick"}, {"chat", "#14: last"}},
         {{"countdown", "GO"}},
         {"ring", "car diagram", "meter row 0"}},
        {"the countdown's GO in a rounds room while it talks",
         go_in_a_talking_room(false),
         {{"chat", "#14: last"}},
         {{"countdown", "GO"}},
         {"ring", "car diagram"}},
        {"driving",
         [](HudState& s) {
             s.racing(13086);
             s.steps();
         },
         {{"timer", "1:05.4"}, {"speed", ""}, {"gear", ""}},
         {},
         {"ring", "car diagram"},
         [](HudState& s) {
             s.run().racing_ticks += 7;  // the timer's digits
             s.run().ticks += 7;
         }},
        {"driving over water with the assists held",
         [](HudState& s) {
             s.racing(13086);
             s.over_water(s.widest_surface());
             s.game->inputs.input.steer_lock = 0.55f;
             s.game->inputs.input.throttle_cap = 0.55f;
             s.steps();
         },
         {{"rpm", "water over "}, {"speed", ""}, {"gear", ""}, {"timer", "1:05.4"}},
         {},
         {"ring", "car diagram"},
         [](HudState& s) {
             s.over_water(std::nullopt);  // out of the water, onto asphalt
             s.run().racing_ticks += 7;
             s.run().ticks += 7;
         }},
        {"driving in a cup of the day's room with its circuit",
         [](HudState& s) {
             s.racing(13086);
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_a_circuit(3599000);
             s.steps();
         },
         {{"circuit", "Cup of the day   race 10 of 10, time left 59 min 5"},  // see above `State`
          {"timer", "1:05.4"},
          {"checkpoints", "Checkpoint 0/3"},
          {"map", "First Light"}},
         {},
         {"ring", "car diagram"},
         [](HudState& s) {
             // The room line in other words: "green light in 3 s".
             s.in_a_circuit(3000, 3, game::wire::messages::RoomPhase::Grid);
             s.run().racing_ticks += 7;
             s.run().ticks += 7;
         }},
        {"the ghost's notice while the count stands",
         [](HudState& s) {
             s.game->session->notices.text = "The ghost of First Light could not be read.";
             s.game->session->notices.until = s.game->now + 10.0;
             s.run().phase = Phase::Countdown;
             s.steps();
             s.game->now += 0.5;
             s.steps();
         },
         {{"notice", "could not be read."}, {"checkpoints", "Checkpoint 0/3"}},
         {{"countdown", "2"}}},
        {"the award and its line after a finish",
         [](HudState& s) {
             s.finished();
             s.awarded_a_second_ago();
         },
         {{"award_line", "3RD IN THE WORLD"},
          {"hint", ""},
          {"timer", "0:13.8035"},
          {"medals", "PB"},
          {"medal_times", "0:13.8040  \u2713"}},  // the author time ticked, the new PB row
         {{"award", "AUTHOR MEDAL"}}},
        {"a finish in a rounds room with its circuit, the award and the medal table",
         [](HudState& s) {
             s.finished();
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_a_circuit(3599000, 1);
             s.awarded_a_second_ago();
         },
         {{"circuit", "Rounds   race 10 of 10, time left 59 min 5"},  // see above `State`
          {"map", "First Light"},
          {"medals", "AUTHOR"},
          {"medal_times", "0:13.8040  \u2713"},
          {"timer", "0:13.8035"},
          {"hint", ""},
          {"award_line", "3RD IN THE WORLD"}},
         {{"award", "AUTHOR MEDAL"}}},
        // The room's talk keeps its rows beside the award after the finish.
        {"a finish in a rounds room while the room talks",
         [](HudState& s) {
             s.finished();
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_a_circuit(3599000, 1);
             add_room_talk(s);
             s.awarded_a_second_ago();
         },
         {{"circuit", "Rounds   race 10 of 10, time left 59 min 5"},  // see above `State`
          {"chat", "#14: last"},
          {"award_line", "3RD IN THE WORLD"}},
         {{"award", "AUTHOR MEDAL"}}},
        {"a finish in a rounds room with its circuit, waiting for the others, the room's talk on",
         [](HudState& s) {
             s.finished();
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_a_circuit(3599000, 1);
             s.game->session->room.status = "Waiting for the others to finish";
             add_room_talk(s);
             s.later();
         },
         {{"spectate", "Waiting for the others to finish"},
          {"chat", "#14: last"},
          {"circuit", "Rounds   race 10 of 10, time left 59 min 5"},  // see above `State`
          {"timer", "0:13.8035"}},  // the medal table goes with the own car's lines while the others drive
         {{"countdown", "FINISH"}}},
        // The talk just begun, a message comes: what stands beside the
        // talk's region keeps its place as the rows grow.
        {"waiting for the others in a rounds room as its talk begins",
         [](HudState& s) {
             s.finished();
             ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
             s.in_a_circuit(3599000, 1);
             s.game->session->room.status = "Waiting for the others to finish";
             add_room_talk(s, 2);
             s.awarded_a_second_ago();
         },
         {{"spectate", "Waiting for the others to finish"}, {"chat", "#4: anyone"}},
         {{"award", "AUTHOR MEDAL"}},
         {},
         [](HudState& s) {
             s.game->room_link.room.add_chat(
                 s.game->now, "#5: the wall at the hairpin caught me twice, and the bridge once");
             s.game->room_link.room.add_chat(s.game->now, "#6: gg");
         }},
        {"the award's preview (F9) while driving beside the effect meters",
         [](HudState& s) {
             s.racing(3000);
             s.run().effects.turbo_left = 300;
             s.run().effects.turbo_total = 400;
             s.run().effects.rocket_left = 500;
             s.run().effects.rocket_total = 600;
             s.game->hud_records.start_preview(s.game->now);
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"award_line", "preview (F9)"}, {"effects", "TURBO"}, {"timer", "0:15.0"}},
         {{"award", "WORLD RECORD"}},
         {"ring", "car diagram", "meter row 0", "meter row 1"}},
        {"the award's preview (F9) while driving, a split on show",
         [](HudState& s) {
             s.racing(4000);
             s.run().passed = {true, false, false};
             s.game->session->notices.split_text = "-0.100";
             s.game->session->this_run.split_until = s.game->now + 5.0;
             s.game->hud_records.start_preview(s.game->now);
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"award_line", "preview (F9)"},
          {"split", "-0.100"},
          {"checkpoints", "Checkpoint 1/3"},
          {"timer", "0:20.0"},
          {"medals", "PB"}},
         {{"award", "WORLD RECORD"}}},
        {"the award's preview (F9) pressed while the count stands",
         preview_while_the_count_stands,
         {{"award_line", "preview (F9)"}, {"checkpoints", "Checkpoint 0/3"}},
         {{"award", "WORLD RECORD"}, {"countdown", "2"}}},
        {"the award's preview (F9) pressed while the count stands, the medals alone beside it",
         [](HudState& s) {
             s.game->hud_records.board.clear();  // a short right column: the headlines have room under it
             preview_while_the_count_stands(s);
         },
         {{"award_line", "preview (F9)"}, {"checkpoints", "Checkpoint 0/3"}, {"medals", "AUTHOR"}},
         {{"award", "WORLD RECORD"}, {"countdown", "2"}},
         {"ring"}},
        {"a checkpoint split",
         [](HudState& s) {
             s.racing(4000);
             s.run().passed = {true, false, false};
             s.game->session->notices.split_text = "-0.100";
             s.game->session->this_run.split_until = s.game->now + 5.0;
             s.steps();
         },
         {{"split", "-0.100"}, {"checkpoints", "Checkpoint 1/3"}, {"timer", "0:20.0"}},
         {}},
        {"after the finish",
         [](HudState& s) {
             s.finished();
             s.later();
         },
         {{"timer", "0:13.8035"},
          {"checkpoints", "Checkpoint 3/3"},
          {"medal_times", "0:13.8035\n"},
          {"medal_times", "0:13.8040  \u2713"},  // the author time ticked
          {"hint", ""}},
         {{"countdown", "FINISH"}}},
        {"the announcer's words while the award shows",
         [](HudState& s) {
             s.finished();
             s.awarded_a_second_ago();
             s.game->hud_records.voice = VoiceShown{2, common::ShownText::cut("You set"),
                                                    common::ShownText::cut("You set the fastest time")};
             s.steps();
             s.game->now += 0.5;  // the words come in
             s.steps();
         },
         {{"award_line", ""}},
         {{"countdown", "YOU SET"}, {"award", "AUTHOR MEDAL"}}},
        {"the award, the hint and a notice",
         [](HudState& s) {
             s.finished();
             s.game->session->identity.campaign_index = 0;
             s.game->hud_records.finish = FinishResult{7, 3, 4, true};
             s.game->hud_records.award_clock = s.game->now;
             s.run().car.position.x = game::sim::Fixed(10000.0);  // off the map
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"award_line", "3RD IN THE WORLD"}, {"notice", "Off the map: "}, {"hint", ""}},
         {{"award", "AUTHOR MEDAL"}}},
        {"watching a recording",
         [](HudState& s) {
             s.racing(2000);
             s.watching_the_author();
             s.steps();
         },
         {{"map", "First Light   watching Author ghost 0:13.8035"},
          {"assists", "The controls this run was driven with were not saved"},
          {"timer", ""}},
         {}},
        {"a recording watched to its end, before its card",
         [](HudState& s) {
             s.finished();
             s.watching_the_author();
             s.later();
         },
         {{"map", "First Light   watching Author ghost 0:13.8035"},
          {"assists", "The controls this run was driven with were not saved"},
          {"hint", "watch it again"},
          {"timer", "0:13.8035"}},
         {},
         {"ring", "car diagram"}},
        {"a recording watched to its end, its card up",
         [](HudState& s) {
             s.finished();
             s.watching_the_author();
             s.game->menus.finish_menu = client::menu::finish_menu::FinishMenu::for_watch(
                 0, client::menu::finish_menu::RatingState::NotRated, static_cast<float>(s.game->now));
             s.game->session->notices.split_text = "-0.100";  // the finish line's split
             s.game->session->this_run.split_until = s.game->now + 5.0;
             s.later();
         },
         {{"map", "First Light   watching Author ghost 0:13.8035"},
          {"assists", "The controls this run was driven with were not saved"},
          {"finish", "END OF THE REPLAY"},
          {"split", "-0.100"},
          {"timer", "0:13.8035"}},
         {},
         {"ring", "car diagram"}},
        {"a replay with its assists",
         [](HudState& s) {
             s.racing(2000);
             s.game->session->identity.watch_label =
                 std::pair<std::string, RaceTime>{"Author ghost", RaceTime{138035}};
             game::race::Replay replay;
             replay.assists.push_back({});
             s.game->session_records.watch_replay = replay;
             s.steps();
         },
         {{"map", "First Light   watching"}, {"assists", "Throttle cap "}},
         {}},
        {"spectating",
         [](HudState& s) {
             s.racing(2000);
             s.game->hud_records.standings = room_of(3);
             s.game->session->room.status = "Watching";
             s.game->session->room.watched = 12;
             s.steps();
         },
         {{"spectate", "Watching, watching Driver"}},
         {}},
        {"the scoreboard up", scoreboard(nullptr), {{"tab", ""}}, {}, {"tab"}},
        {"the scoreboard up after a pause",
         scoreboard([](HudState& s) {
             s.game->state = GameState::MainMenu;
             s.steps();
             s.game->state = GameState::Playing;
             s.steps();
         }),
         {{"tab", ""}},
         {}},
        {"the scoreboard up after a track change",
         scoreboard([](HudState& s) {
             s.game->state = GameState::Loading;
             s.steps();
             s.game->state = GameState::Playing;
             s.steps();
         }),
         {{"tab", ""}},
         {}},
        {"the announcer's words coming in over a room's results",
         voiced_results([](HudState& s) {
             s.game->now += 0.12;  // the words fly in larger than they rest
             s.steps();
         }),
         {{"tab", "Up and Down pick a driver"}},
         {}},
        {"the announcer's words going out over a room's results",
         voiced_results([](HudState& s) {
             s.game->now += 1.0;
             s.steps();
             s.game->hud_records.voice.reset();  // the line said: its words fade where they stood
             s.game->now += 0.05;
             s.steps();
         }),
         {{"tab", "Up and Down pick a driver"}},
         {}},
        {"the campaign's finish card",
         [](HudState& s) {
             s.finished();
             s.game->session->identity.campaign_index = 0;
             s.game->hud_records.finish = FinishResult{7, 4, 3, true};
             s.game->hud_records.award_clock = s.game->now;
             s.finish_card();
             s.game->session->notices.text =
                 "Time saved on First Light: 0:13.8035, 4th of 1288 on this track. Your replay is kept.";
             s.game->session->notices.until = s.game->now + 10.0;
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"finish", ""},
          {"speed", ""},
          {"medals", "PB"},
          {"medal_times", "0:13.8040  \u2713"}},  // the table's ticks and the new PB row beside the card
         {{"award", "GOLD MEDAL"}}},              // over the card
        {"a refused run's notice",
         [](HudState& s) {
             s.finished();
             s.game->session->room.verification_failed = true;
             s.game->session->notices.text = common::testing::own(REFUSED);
             s.game->session->notices.until = s.game->now + 10.0;
             s.later();
         },
         {{"notice", "Your time on First Light"}, {"status", "The server could not check this run"}},
         {{"countdown", "FINISH"}}},
        {"a refused run's notice over the campaign's finish card",
         [](HudState& s) {
             s.finished();
             s.game->session->identity.campaign_index = 0;
             s.finish_card();
             s.game->session->notices.text = common::testing::own(REFUSED);
             s.game->session->notices.until = s.game->now + 10.0;
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"finish", ""}, {"notice", "Your time on"}, {"medals", "PB"}, {"medal_times", "0:13.8040  \u2713"}},
         {}},
        {"a refused run's notice on the campaign's finish card, the car off the map",
         [](HudState& s) {
             s.finished();
             s.game->session->identity.campaign_index = 0;
             s.finish_card();
             s.run().car.position.x = game::sim::Fixed(10000.0);  // rolled off after the line
             s.game->session->notices.text = common::testing::own(REFUSED);
             s.game->session->notices.until = s.game->now + 10.0;
             s.steps();
             s.game->now += 1.0;
             s.steps();
         },
         {{"finish", ""},
          {"notice", "Off the map: "},
          {"notice", "couldn't be verified"},
          {"medals", "PB"},
          {"medal_times", "0:13.8040  \u2713"}},
         {}},
        {"twelve chat rows",
         [](HudState& s) {
             s.finished();
             for (int i = 0; i < 12; ++i)
                 s.game->room_link.room.add_chat(
                     s.game->now - 1.0 + 0.05 * i,
                     fmt::format("#{}: a chat line number {} of the room", i + 3, i));
             s.later();
         },
         {{"chat", "#14: a"}},
         {}},
        {"a busy room's chat while driving, a notice come",
         [](HudState& s) {
             s.racing(4000);
             add_room_talk(s);
             s.game->session->notices.text = common::testing::own(REFUSED);
             s.game->session->notices.until = s.game->now + 10.0;
             s.steps();
         },
         {{"chat", "#14: last"}, {"notice", "Your time on First Light"}},
         {},
         {"ring", "car diagram"}},
        {"a room's talk while driving beside the effect meters",
         [](HudState& s) {
             s.racing(3000);
             add_room_talk(s);
             s.run().effects.turbo_left = 300;
             s.run().effects.turbo_total = 400;
             s.run().effects.rocket_left = 500;
             s.run().effects.rocket_total = 600;
             s.steps();
             s.game->now += 1.0;  // the meters faded in
             s.steps();
         },
         {{"chat", "#14: last"}, {"timer", "0:15.0"}, {"effects", "TURBO"}, {"effects_detail", "TURBO: "}},
         {},
         {"ring", "car diagram", "meter row 0", "meter row 1"}},
        rounds_talk_beside_effects(
            "driving in a rounds room with its circuit, its talk, a notice and the effect meters",
            [](game::sim::Effects& e) {
                e.turbo_left = 300;
                e.turbo_total = 400;
                e.rocket_left = 500;
                e.rocket_total = 600;
            },
            2),
        // Three at once: the turbo, the rocket and the overdrive, their
        // detail broken into rows in the strip beside the talk.
        rounds_talk_beside_effects(
            "driving in a rounds room with its circuit, its talk, a notice and three effects",
            [](game::sim::Effects& e) {
                e.turbo_left = 300;
                e.turbo_total = 400;
                e.rocket_left = 500;
                e.rocket_total = 600;
                e.overdrive_left = 700;
                e.overdrive_total = 800;
            },
            3),
        // The most a car carries at once: their lines and meter rows fill
        // the middle of the HUD's room.
        rounds_talk_beside_effects(
            "driving in a rounds room with its circuit, its talk, a notice and four effects", four_effects,
            4),
        // The same before anyone in the room speaks: the talk's region kept.
        rounds_talk_beside_effects("driving in a rounds room with its circuit, a notice and four effects",
                                   four_effects, 4, false),
        {"four effects and a split on show",
         [](HudState& s) {
             s.racing(4000);
             s.run().passed = {true, false, false};
             four_effects(s.run().effects);
             s.game->session->notices.split_text = "-0.100";
             s.game->session->this_run.split_until = s.game->now + 5.0;
             s.steps();
             s.game->now += 1.0;  // the meters faded in
             s.steps();
         },
         {{"split", "-0.100"}, {"effects", "SUPER TURBO"}, {"effects_detail", "SKIS: "}, {"timer", "0:20.0"}},
         {},
         {"ring", "car diagram", "meter row 0", "meter row 1", "meter row 2", "meter row 3"}},
        {"the effect meters",
         [](HudState& s) {
             s.racing(3000);
             s.run().effects.turbo_left = 300;
             s.run().effects.turbo_total = 400;
             s.run().effects.rocket_left = 500;
             s.run().effects.rocket_total = 600;
             s.run().effects.overdrive_left = 700;
             s.run().effects.overdrive_total = 800;
             s.steps();
             s.game->now += 1.0;  // the meters faded in
             s.steps();
         },
         {{"effects", "TURBO"}, {"timer", "0:15.0"}},
         {}},
        {"a banner as it leaves and the next comes in",
         [](HudState& s) {
             s.finished();
             s.later();  // FINISH stands
             s.game->hud_records.finish = FinishResult{7, 3, 4, true};
             s.game->hud_records.award_clock = s.game->now;
             s.steps();
             s.game->now += 0.1;  // FINISH grows as it fades, the award flies in
             s.steps();
         },
         {},
         {{"award", "AUTHOR MEDAL"}},
         {},
         {},
         true},
        {"the free camera's hint",
         [](HudState& s) {
             s.racing(3000);
             s.game->session->drawing.aerial_view->view = client::session::camera::VIEW_FREE;
             s.steps();
         },
         {{"hint", "Free camera: "}},
         {}},
    };
}

// The pieces that stand at one place in a window whatever the state shows
// around them: the time and the checkpoints under it, the track's title,
// the dial, the car diagram, the split, the effects' line, a watched run's
// assists line and the medal table's column of times (its left
// edge: under a circuit the table stands lower, and a tick after a time
// comes with a finish). (A headline is held to its own place by
// the HUD's own record: its art's box differs from one headline to the
// next.) Each is read by the point its place keeps (a
// centred line's top middle, a right-aligned line's top right, the dial's
// whole box), so that another text in it is no other place.
std::optional<glm::vec2> steady_point(const Box& b) {
    if (b.name == "timer" || b.name == "checkpoints" || b.name == "gear")
        return glm::vec2(b.r.x + b.r.width / 2.0f, b.name == "gear" ? b.r.y + b.r.height / 2.0f : b.r.y);
    if (b.name == "map") return glm::vec2(b.r.x + b.r.width, b.r.y);
    if (b.name == "split") return glm::vec2(b.r.x + b.r.width / 2.0f, b.r.y);
    // (The effects' line is centred between the talk's region and the
    // circuit beside a room's talk: its row alone is held.)
    if (b.name == "effects") return glm::vec2(0.0f, b.r.y);
    if (b.name == "assists") return glm::vec2(b.r.x, b.r.y);
    if (b.name == "medal_times") return glm::vec2(b.r.x, 0.0f);
    if (b.name == "ring" || b.name == "car diagram") return glm::vec2(b.r.x, b.r.y);
    return std::nullopt;
}

TEST(HudStates, NothingShownCrossesAnotherOrLeavesTheWindowInAnyStateOrSize) {
    // By window, where each steady piece stood and in which state it was first seen.
    std::map<std::string, std::map<std::string, std::pair<std::string, glm::vec2>>> steady;
    for (const State& state : states()) {
        for (const Window& window : WINDOWS) {
            SCOPED_TRACE(state.name + " at " + window_name(window));
            HudState s(window);
            ASSERT_NO_FATAL_FAILURE(state.reach(s));
            const std::vector<Box> boxes = s.shown();
            const auto on_show = [&](const std::string& name) {
                return std::ranges::any_of(boxes, [&](const Box& b) { return b.name == name; });
            };
            // What the state is about shows, with its own text.
            for (const auto& [line, text] : state.lines) {
                // A line broken into rows to its room reads the same.
                std::string read = s.drawn(line);
                const bool broken =
                    line == "circuit" || line == "award_line" || line == "map" || line == "assists";
                if (Hud::rebreaks(line) || broken) std::ranges::replace(read, '\n', ' ');
                EXPECT_NE(read.find(text), std::string::npos) << line << " holds \"" << s.drawn(line) << "\"";
                EXPECT_TRUE(on_show(line)) << line << " is not shown";
                EXPECT_FALSE(s.game->hud_records.hud->waiting(line)) << line << " waits";
            }
            for (const auto& [name, text] : state.banners) {
                EXPECT_EQ(s.banner(name), text) << name;
                EXPECT_TRUE(on_show(name + " banner")) << name << " is not shown";
                const Banner& banner = s.game->hud_records.hud->banners.at(name);
                EXPECT_FALSE(banner.moved_to.has_value()) << name << " is moved from its own place";
                EXPECT_EQ(banner.fit, 1.0f) << name << " is drawn smaller alone";
                // At its whole size: the size it has within the window's
                // margins, whatever side columns show beside its row. It
                // is drawn smaller only where the window has no room for it
                // (and the award's line) under the side columns, above the
                // window's bottom margin and the dial.
                Hud& hud = *s.game->hud_records.hud;
                const std::shared_ptr<const Painted> whole = hud.art_within(
                    banner.current.text, banner.current.tint, window.size.x - 48.0f * hud.scale);
                const std::shared_ptr<const Painted>& drawn = banner.slots[1].shown;
                ASSERT_TRUE(whole && drawn) << name << " has no art";
                float columns = 0.0f;
                for (const Box& b : boxes) {
                    // The award stands under the start's count too, while it shows.
                    if (b.name == "medals" || b.name == "medal_times" || b.name == "circuit" ||
                        (name == "award" && b.name == "countdown banner"))
                        columns = std::max(columns, b.r.y + b.r.height);
                }
                // Its block at rest and whole, however its motion draws it now.
                Banner at_rest = banner;
                at_rest.room = 0.0f;
                at_rest.axis = 0.0f;
                const std::optional<Rect> rest = hud.banner_whole(at_rest, -1.0f, 0.0f, window.size);
                ASSERT_TRUE(rest.has_value()) << name;
                const float height = rest->height;
                const float width = rest->width;
                // The room's talk keeps its region at the left while it
                // shows, and in a room before anyone speaks: under the
                // columns the headline has the room right of it.
                float beside_the_talk = window.size.x - 48.0f * hud.scale;
                if (on_show("chat") || s.game->session->room.net.has_value())
                    beside_the_talk -= client::hud::chat_room(hud, window.size) + 12.0f * hud.scale;
                // The effect meters' rows standing under the medal table are
                // the column's too.
                const float table_bottom = columns;
                for (const Box& b : boxes)
                    if (b.name.starts_with("meter row") && table_bottom > 0.0f && b.r.y >= table_bottom)
                        columns = std::max(columns, b.r.y + b.r.height);
                const float under = name == "award" ? client::hud::AWARD_LINE_UNDER * hud.scale : 0.0f;
                // With its line above the window's bottom margin, and
                // itself above the dial, its speed and the car diagram where
                // its row, centred, reaches over them.
                float lowest = window.size.y;
                const float left = (window.size.x - width) / 2.0f;
                // (The speed stack as wide as its widest texts, whatever
                // surface it names now: a headline's place does not wait on
                // the surface's word.)
                for (const Box& b : boxes) {
                    const bool stack = b.name == "speed" || b.name == "rpm" || b.name == "speed_unit";
                    const float right =
                        b.r.x + (stack ? std::max(b.r.width, client::hud::speed_stack_room(hud)) : b.r.width);
                    if ((b.name == "ring" || stack || b.name == "car diagram") && right > left &&
                        b.r.x < window.size.x - left)
                        lowest = std::min(lowest, b.r.y - 4.0f * hud.scale);
                }
                // The award's line above the hint's row where that stands
                // under its place, as above the window's bottom margin.
                float line_above = window.size.y - 24.0f * hud.scale;
                for (const Box& b : boxes)
                    if (b.name == "hint" && under > 0.0f && b.r.y > columns && b.r.x + b.r.width > left &&
                        b.r.x < window.size.x - left)
                        line_above = std::min(line_above, b.r.y - 4.0f * hud.scale);
                // (Over the finish card it takes the band's size.)
                if (!hud.over_the_card && width <= beside_the_talk + 0.5f &&
                    columns + 12.0f * hud.scale + height <= lowest &&
                    columns + 12.0f * hud.scale + height + under <= line_above) {
                    // (A pixel's rounding aside.)
                    EXPECT_GE(drawn->art.size + 1.0f, whole->art.size)
                        << name << " is drawn smaller than its whole size";
                }
                // Wherever it stands, it reads: its capitals no shorter than
                // the time's (a pixel's rounding aside).
                const float timer_capitals = capital_height(
                    std::ranges::find_if(LINES, [](const LineSpec& l) { return l.name == "timer"; })->size *
                    hud.scale);
                EXPECT_GE(drawn->art.size + 1.0f, timer_capitals)
                    << name << " is drawn with capitals " << drawn->art.size << " px tall, the time's "
                    << timer_capitals << " px";
            }
            for (const std::string& piece : state.pieces)
                EXPECT_TRUE(on_show(piece)) << piece << " is not shown";
            // Nor does anything else the state has to say wait, but what
            // lies under the scoreboard while it is up.
            if (!on_show("tab"))
                for (const std::string& waits : waiting_with_words(*s.game->hud_records.hud))
                    ADD_FAILURE() << waits << " waits";
            // A chat row is never a message's tail: the top row drawn is a
            // message's first, with its sender.
            if (const std::string chat = s.drawn("chat"); !chat.empty() && on_show("chat")) {
                EXPECT_EQ(chat.front(), '#') << "chat starts \"" << chat.substr(0, chat.find('\n')) << "\"";
            }
            for (const std::string& fault : faults(boxes, window.size))
                if (!state.edges_only || fault.ends_with("passes the window's edge")) ADD_FAILURE() << fault;
            if (state.edges_only) continue;
            // No piece that stands hops from one state to the next.
            for (const Box& b : boxes) {
                const std::optional<glm::vec2> at = steady_point(b);
                if (!at) continue;
                // (The effects' lines stand under the start's count while it shows.)
                if (b.name == "effects" && on_show("countdown banner")) continue;
                const auto [seen, first] = steady[window_name(window)].try_emplace(b.name, state.name, *at);
                const glm::vec2 was = seen->second.second;
                if (!first && (std::abs(was.x - at->x) > 1.0f || std::abs(was.y - at->y) > 1.0f))
                    ADD_FAILURE() << fmt::format(
                        "{} stands at ({:.0f}, {:.0f}), in \"{}\" at ({:.0f}, {:.0f})", b.name, at->x, at->y,
                        seen->second.first, was.x, was.y);
            }
            // Nothing but texts changed, nothing moves: what kept its text
            // stands where it stood, and what changed it still shows.
            std::map<std::string, std::string> texts;
            for (const Box& b : boxes) texts[b.name] = s.text_of(b.name);
            if (state.vary) state.vary(s);
            s.steps(1);
            const std::vector<Box> again = s.shown();
            for (const Box& b : boxes) {
                const auto same = std::ranges::find_if(again, [&](const Box& a) { return a.name == b.name; });
                if (same == again.end())
                    ADD_FAILURE() << b.name << " is gone a step later";
                else if (s.text_of(b.name) != texts[b.name]) {
                    // A line in other words keeps its row; the circuit's
                    // block, broken to its room, its left edge too.
                    if (same->r.y != b.r.y || (b.name == "circuit" && same->r.x != b.r.x))
                        ADD_FAILURE() << fmt::format(
                            "{} in other words moved a step later from ({:.0f}, {:.0f}) to "
                            "({:.0f}, {:.0f})",
                            b.name, b.r.x, b.r.y, same->r.x, same->r.y);
                    continue;
                } else if (!(same->r == b.r))
                    ADD_FAILURE() << fmt::format(
                        "{} moved a step later from ({:.0f}, {:.0f}, {:.0f} x {:.0f}) to "
                        "({:.0f}, {:.0f}, {:.0f} x {:.0f})",
                        b.name, b.r.x, b.r.y, b.r.width, b.r.height, same->r.x, same->r.y, same->r.width,
                        same->r.height);
            }
            for (const Box& a : again)
                if (std::ranges::none_of(boxes, [&](const Box& b) { return a.name == b.name; }))
                    ADD_FAILURE() << a.name << " comes a step later";
        }
    }
}

// What the countdown's banner said at the finish, hidden under the room's
// results, goes out unseen as the next grid's count comes: it does not
// swell out over the count once the scoreboard has gone.
TEST(HudStates, WhatWentOutUnderTheResultsStaysGoneAtTheNextGrid) {
    using game::wire::messages::RoomPhase;
    for (const Window& window : {WINDOWS[2], WINDOWS[0], WINDOWS[8]}) {
        SCOPED_TRACE(window_name(window));
        HudState s(window);
        s.finished();
        ASSERT_NO_FATAL_FAILURE(s.link_to_a_room());
        s.game->hud_records.standings = room_of(40);
        s.in_room(RoomPhase::Results);
        s.later();
        const Hud& hud = *s.game->hud_records.hud;
        ASSERT_EQ(s.banner("countdown"), "FINISH");
        ASSERT_TRUE(hud.banners.at("countdown").covered) << "FINISH lies under the results";
        // The next race's grid.
        s.in_room(RoomPhase::Grid);
        s.run().phase = Phase::Countdown;
        s.run().ticks = 0;
        s.run().finish_time.reset();
        s.steps();
        s.game->now += 0.05;
        s.steps();
        EXPECT_EQ(s.banner("countdown"), "2");
        EXPECT_FALSE(hud.banners.at("countdown").previous.has_value()) << "FINISH swells out over the count";
    }
}

// The count's last word goes out where it stood, in every window: the
// GO that has had its second fades where the rule had put it, not where a
// banner of no count would stand.
// In a 4:3 window the effect meters' rows stand under the medal table
// beside the dial; a headline dropping under the side columns keeps under
// them too rather than make them wait.
TEST(HudStates, TheMeterRowsUnderTheMedalTableStandInA4By3Window) {
    const Window window{{800, 600}, 1.0f};
    const std::vector<State> all = states();
    const auto state = std::ranges::find_if(all, [](const State& st) {
        return st.name == "the award's preview (F9) while driving beside the effect meters";
    });
    ASSERT_NE(state, all.end());
    HudState s(window);
    ASSERT_NO_FATAL_FAILURE(state->reach(s));
    const std::vector<Box> boxes = s.shown();
    for (const std::string& piece : state->pieces)
        EXPECT_TRUE(std::ranges::any_of(boxes, [&](const Box& b) { return b.name == piece; }))
            << piece << " is not shown";
    for (const std::string& fault : faults(boxes, window.size)) ADD_FAILURE() << fault;
    for (const std::string& waits : waiting_with_words(*s.game->hud_records.hud))
        ADD_FAILURE() << waits << " waits";
}

TEST(HudStates, TheStartsGoGoesOutWhereItStood) {
    for (const Window& window : WINDOWS) {
        SCOPED_TRACE(window_name(window));
        HudState s(window);
        // The timer's digits the same in both steps ("0:00.5", "0:05.0"): a
        // banner beside it moves with its width.
        s.racing(100);
        s.steps();
        s.game->now += 0.6;  // come to rest
        s.steps();
        ASSERT_EQ(s.banner("countdown"), "GO");
        // The flag and the bar as drawn: the letters of a headline going
        // out swell about their middle, and the band of light that sweeps
        // one at rest leans past them.
        const auto banner_box = [&]() -> std::optional<Rect> {
            std::optional<Rect> all;
            for (const BannerSlot& slot : s.game->hud_records.hud->banners.at("countdown").slots)
                for (const WidgetHandle w : {slot.art[0], slot.art[1]}) {
                    const kelvane_ui::Widget* widget = s.ui.try_get(w);
                    if (widget == nullptr || !widget->visible ||
                        (widget->opacity && *widget->opacity <= 0.0f))
                        continue;
                    const kelvane_ui::UiRect r = s.ui.screen_bounds(w);
                    const Rect box{r.position.x, r.position.y, r.size.x, r.size.y};
                    all = all ? united(*all, box) : box;
                }
            return all;
        };
        const std::optional<Rect> standing = banner_box();
        ASSERT_TRUE(standing.has_value()) << "GO is not shown";
        s.racing(1000);
        s.game->now += 0.05;
        s.steps(1);
        ASSERT_EQ(s.banner("countdown"), "");
        const std::optional<Rect> leaving = banner_box();
        ASSERT_TRUE(leaving.has_value()) << "GO is gone at once";
        EXPECT_NEAR(leaving->x, standing->x, 1.0f);
        EXPECT_NEAR(leaving->y, standing->y, 1.0f);
        EXPECT_NEAR(leaving->width, standing->width, 1.0f);
    }
}

// The start's count reads in one place, in every window: its numbers and
// its GO stand with their blocks' top middle at one point, so that the
// count does not hop down (under the side columns) as GO comes.
TEST(HudStates, TheStartsCountStandsInOnePlace) {
    for (const bool board : {true, false})
        for (const Window& window : WINDOWS) {
            SCOPED_TRACE(window_name(window) +
                         (board ? " with the track's board" : " with the medals alone"));
            HudState s(window);
            // Without a board the side column is short: a headline too wide
            // between the columns has room under it.
            if (!board) s.game->hud_records.board.clear();
            std::vector<std::pair<std::string, glm::vec2>> stood;
            const auto settle = [&](const std::function<void()>& to) {
                to();
                s.steps();
                s.game->now += 0.6;  // come to rest, the last one gone
                s.steps();
                const Banner& count = s.game->hud_records.hud->banners.at("countdown");
                ASSERT_TRUE(count.block.has_value()) << count.current.text << " is not drawn";
                stood.emplace_back(count.current.text,
                                   glm::vec2(count.block->x + count.block->width / 2.0f, count.block->y));
            };
            settle([&] {
                s.run().phase = Phase::Countdown;
                s.run().ticks = 0;
            });
            settle([&] { s.run().ticks = 100; });
            settle([&] { s.racing(30); });
            ASSERT_EQ(stood.size(), 3u);
            EXPECT_EQ(stood[0].first, "2");
            EXPECT_EQ(stood[1].first, "1");
            EXPECT_EQ(stood[2].first, "GO");
            // Within the few pixels by which a word's flag and letters reach
            // otherwise over its block than a number's.
            const float slack = 4.0f * s.game->hud_records.hud->scale;
            for (std::size_t i = 1; i < stood.size(); ++i) {
                EXPECT_NEAR(stood[i].second.x, stood[0].second.x, slack) << stood[i].first;
                EXPECT_NEAR(stood[i].second.y, stood[0].second.y, slack)
                    << stood[i].first << " stands at " << stood[i].second.y << ", the 2 at "
                    << stood[0].second.y;
            }
        }
}

// A notice that comes is clear of the rest from its first frame, what made
// way for it stands back at its place the frame it goes, and the hint under
// a finish's award keeps its row while the notice shows: in every window,
// while the car is driven and after a finish.
TEST(HudStates, ANoticeThatComesOrGoesMovesTheLinesOnceAndAtOnce) {
    struct Start {
        const char* name;
        std::function<void(HudState&)> reach;
        bool talk = false;  // the room's chat stands beside it
    };
    const std::vector<Start> starts{
        {"driving in a busy room",
         [](HudState& s) {
             s.racing(4000);
             s.run().passed = {true, false, false};
             add_room_talk(s);
             s.steps();
         },
         true},
        {"after a finish with its award",
         [](HudState& s) {
             s.finished();
             s.awarded_a_second_ago();
         }},
    };
    const auto box_of = [](const std::vector<Box>& boxes, std::string_view name) {
        const auto box = std::ranges::find_if(boxes, [&](const Box& b) { return b.name == name; });
        return box == boxes.end() ? std::optional<Rect>() : std::optional<Rect>(box->r);
    };
    for (const Start& start : starts)
        for (const Window& window : WINDOWS) {
            SCOPED_TRACE(std::string(start.name) + " at " + window_name(window));
            HudState s(window);
            start.reach(s);
            const std::vector<Box> before = s.shown();
            // The room's talk in its region: the newest lines whole, as many
            // as its twelve rows hold, every row inside the region's width.
            const std::string talk = s.drawn("chat");
            if (start.talk) {
                ASSERT_TRUE(box_of(before, "chat").has_value()) << "the chat is not shown";
                EXPECT_TRUE(talk.starts_with("#")) << talk;
                EXPECT_TRUE(talk.ends_with("count")) << "the newest line is not the last: " << talk;
                EXPECT_NE(talk.find("#14: last"), std::string::npos) << talk;
                const std::size_t rows = static_cast<std::size_t>(std::ranges::count(talk, '\n')) + 1;
                EXPECT_GE(rows, CHAT_ROWS - 3) << "the chat holds " << rows << " rows: " << talk;
                EXPECT_LE(rows, CHAT_ROWS) << talk;
                EXPECT_LE(box_of(before, "chat")->width,
                          chat_room(*s.game->hud_records.hud, window.size) + 1.0f);
            }
            s.game->session->notices.text = common::testing::own(REFUSED);
            s.game->session->notices.until = s.game->now + 10.0;
            s.steps(1);
            const std::vector<Box> with_notice = s.shown();
            for (const std::string& fault : faults(with_notice, window.size))
                ADD_FAILURE() << "as it comes: " << fault;
            if (start.talk) {
                EXPECT_EQ(box_of(with_notice, "chat"), box_of(before, "chat"))
                    << "the chat moves as the notice comes";
                EXPECT_EQ(s.drawn("chat"), talk) << "the chat's rows change as the notice comes";
            }
            if (const std::optional<Rect> hint = box_of(before, "hint")) {
                const std::optional<Rect> kept = box_of(with_notice, "hint");
                EXPECT_TRUE(kept && *kept == *hint) << "the hint leaves its row for the notice";
            }
            s.steps(2);
            s.game->session->notices.until = s.game->now - 1.0;
            s.steps(1);
            const std::vector<Box> after = s.shown();
            for (const Box& b : before) {
                const auto same = std::ranges::find_if(after, [&](const Box& a) { return a.name == b.name; });
                EXPECT_TRUE(same != after.end() && same->r == b.r)
                    << b.name << " is not back the frame the notice goes"
                    << (same != after.end() ? fmt::format(": at ({:.0f}, {:.0f}, {:.0f} x {:.0f}), was "
                                                          "({:.0f}, {:.0f}, {:.0f} x {:.0f})",
                                                          same->r.x, same->r.y, same->r.width, same->r.height,
                                                          b.r.x, b.r.y, b.r.width, b.r.height)
                                            : std::string());
            }
        }
}

// A room's talk reads beside the effect meters while the car is driven, in
// every window: each of its lines (30 to 51 letters, as drivers write
// them) in one or two rows, so that the twelve rows hold at least six of
// them; the meters make way for the chat's region rather than wait, and a
// notice that comes stands beside the chat under the time rather than go
// to the window's bottom.
TEST(HudStates, TheRoomsTalkReadsBesideTheMetersAndANotice) {
    for (const Window& window : WINDOWS) {
        SCOPED_TRACE(window_name(window));
        HudState s(window);
        s.racing(3000);
        add_room_talk(s);
        s.run().effects.turbo_left = 300;
        s.run().effects.turbo_total = 400;
        s.run().effects.rocket_left = 500;
        s.run().effects.rocket_total = 600;
        s.steps();
        s.game->now += 1.0;  // the meters faded in
        s.steps();
        const std::string talk = s.drawn("chat");
        ASSERT_TRUE(talk.starts_with("#")) << talk;
        std::vector<std::size_t> rows;  // by line shown, the rows it takes
        for (std::size_t at = 0; at < talk.size();) {
            const std::size_t end = std::min(talk.find('\n', at), talk.size());
            if (talk[at] == '#') rows.push_back(0);
            ++rows.back();
            at = end + 1;
        }
        EXPECT_GE(rows.size(), 6u) << talk;
        EXPECT_LE(std::ranges::max(rows), 2u) << talk;
        const std::vector<Box> boxes = s.shown();
        for (const char* piece : {"meter row 0", "meter row 1"})
            EXPECT_TRUE(std::ranges::any_of(boxes, [&](const Box& b) { return b.name == piece; }))
                << piece << " is not shown";
        for (const std::string& fault : faults(boxes, window.size)) ADD_FAILURE() << fault;

        s.game->session->notices.text = common::testing::own(REFUSED);
        s.game->session->notices.until = s.game->now + 10.0;
        s.steps();
        Hud& hud = *s.game->hud_records.hud;
        ASSERT_FALSE(hud.waiting("notice"));
        // Under the time and the checkpoints, beside the chat: not sent
        // to the window's bottom.
        const Rect notice = hud.bounds(s.ui, "notice");
        EXPECT_LT(notice.y, 0.5f * window.size.y) << "the notice leaves for the window's bottom";
        EXPECT_GE(notice.x, 24.0f * hud.scale + chat_room(hud, window.size))
            << "the notice is not beside the chat";
        EXPECT_EQ(s.drawn("chat"), talk) << "the chat's rows change as the notice comes";
        for (const std::string& fault : faults(s.shown(), window.size))
            ADD_FAILURE() << "with the notice: " << fault;
    }
}

}  // namespace hud_states_test
}  // namespace client::hud
