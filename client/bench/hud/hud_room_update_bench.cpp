// What the HUD's update costs in a room of 40 drivers whose state did not
// change since the last step: the whole update (`update_hud`, every line
// filled and placed through the HUD's cache) beside building the same texts
// from the same state with no UI at all. The update must send the UI no
// message, and the goal is its time at most 1.5 times the texts' alone,
// both measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/testing/test_loop.hpp"
#include "client/hud/meters.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/texts.hpp"
#include "client/hud/update.hpp"
#include "client/settings/tune_panel/tuning.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "common/shown_text.hpp"
#include "game/race/race_time.hpp"
#include "game/track/track.hpp"

namespace hud_room_bench {

constexpr glm::vec2 WINDOW{1920, 1080};
constexpr std::size_t DRIVERS = 40;
constexpr double NOW = 30.0;  // s; the room's clock stands still between the steps

// A game racing in a room of 40: every driver on the board and in the
// room, a chat line from each in the last seconds, a split and a notice on
// show, the medals known.
struct Room {
    Room() {
        const std::filesystem::path home = std::filesystem::temp_directory_path() /
                                           ("velarkin-hud-room-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home);
        ::setenv("RACING_CONFIG_DIR", home.c_str(), 1);
        client::app::ClientConfig config;
        config.no_update = true;
        config.no_sound = true;
        game = client::app::Game::create(config, std::nullopt);
        game->tuning.car_params = game->tuning.stock_params;
        game->state = client::app::GameState::Playing;
        game->inputs.window.screen_size = WINDOW;
        game->now = NOW;
        game->hud_records.hud.emplace(client::hud::Hud::with_fonts(
            ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
            client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), client::hud::hud_scale(WINDOW, 1.0f)));
        // The HUD paints its headlines ahead on threads of its own; they are
        // waited for, so that they do not share the cores with what is
        // measured.
        if (game->hud_records.hud->painting_ahead.done.valid())
            game->hud_records.hud->painting_ahead.done.wait();
        game->session.emplace();
        client::session::Session& s = *game->session;
        s.track = client::testing::test_loop_track();
        s.identity.track_title = common::ShownText::cut("Test Loop");
        s.run = game::race::RunState::at_start(game->tuning.car_params, *s.track);
        s.run->phase = game::race::Phase::Racing;
        s.run->ticks = 1400;
        s.run->racing_ticks = 800;
        s.identity.medals =
            std::array<game::race::RaceTime, 4>{game::race::RaceTime{400000}, game::race::RaceTime{420000},
                                                game::race::RaceTime{460000}, game::race::RaceTime{520000}};
        s.identity.personal_best = game::race::RaceTime{455000};
        s.notices.split_text = "-0.412";
        s.notices.split_sign = -1;
        s.this_run.split_until = NOW + 2.0;
        s.notices.text = "Rival joined the room";
        s.notices.until = NOW + 2.0;
        s.this_run.chat_shown = true;
        client::hud::HudRecords& records = game->hud_records;
        records.room_race = true;
        for (std::size_t i = 0; i < DRIVERS; ++i) {
            const std::string name = fmt::format("Driver {:02}", i);
            s.room.players.push_back(name);
            s.room.remotes[i + 1].name = name;
            game->room_link.room.chat.push_back({NOW - 10.0 + 0.2 * static_cast<double>(i),
                                                 common::ShownText::cut(fmt::format("{}: good luck", name))});
            records.board.push_back({common::ShownText::cut(name), "",
                                     game::race::RaceTime{410000 + 1000 * static_cast<std::uint64_t>(i)}});
        }
        // Steps as the game takes them, each followed by the UI's update,
        // until the widths the layout reads have settled; the last two must
        // send nothing.
        for (int i = 0; i < 4; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(WINDOW, 0.0f);
        }
        const std::uint64_t settled = game->hud_records.hud->messages_sent();
        for (int i = 0; i < 2; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(WINDOW, 0.0f);
        }
        messages_once_settled = game->hud_records.hud->messages_sent() - settled;
    }

    std::uint64_t messages_once_settled = 0;
    kelvane_ui::UserInterface ui{WINDOW};
    std::unique_ptr<client::app::Game> game;
};

// The texts this step's update puts into the lines, built by the same
// functions from the same state, and nothing sent anywhere.
std::size_t build_texts(const client::app::Game& game) {
    using client::settings::Action;
    const client::session::Session& s = *game.session;
    const game::race::RunState& run = *s.run;
    const client::hud::HudRecords& records = game.hud_records;
    const game::sim::car::CarState& car = run.car;
    std::size_t bytes = 0;
    const auto took = [&](std::string_view text) { bytes += text.size(); };

    const client::hud::SpeedText speed = client::hud::speed_text(
        static_cast<float>(std::fabs(car.forward_speed().to_f64())), game.settings.speed_unit);
    took(speed.speed);
    took(speed.unit);
    const std::array<client::hud::Color, 24> lamps =
        client::hud::tach_lamps(static_cast<float>(car.engine.omega.to_f64()) * 9.549296585513721f,
                                static_cast<float>(game.tuning.car_params.engine.limiter_rpm.to_f64()),
                                car.drivetrain.gear, std::nullopt, game.settings.tach_colors);
    benchmark::DoNotOptimize(lamps);
    took(client::hud::gear_text(car.drivetrain.gear));
    std::array<client::hud::WheelGround, 4> wheels{};
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const auto& w = car.wheels[i];
        wheels[i] = {w.in_contact, static_cast<std::uint8_t>(w.surface), w.water_depth.to_f64() > 0.0};
    }
    took(client::hud::rpm_line(client::hud::surface_text(wheels), game.inputs.input.steer_lock,
                               game.inputs.input.throttle_cap)
             .text);
    took(client::hud::format_running(game::race::RaceTime::from_ticks(run.racing_ticks).units));
    took(fmt::format("Checkpoint {}/{}", std::ranges::count(run.passed, true), s.track->checkpoints.size()));
    took(s.notices.split_text);
    const std::vector<game::sim::EffectKind> active = run.effects.active();
    took(client::hud::effects_line(active));
    took(client::hud::meters::effects_detail(run.effects, active));
    benchmark::DoNotOptimize(client::hud::meters::effect_meters(run.effects));

    client::hud::AwardInputs award_in;
    award_in.result = records.finish;
    award_in.run_number = s.own.number;
    award_in.award_clock = records.award_clock;
    award_in.room_race = records.room_race;
    award_in.now = game.now;
    const client::hud::AwardStep award = client::hud::award_step(award_in);
    client::hud::CountdownInputs count_in;
    count_in.phase = run.phase;
    count_in.ticks = run.ticks;
    count_in.racing_ticks = run.racing_ticks;
    count_in.clock_ran_out = award.clock_ran_out;
    took(client::hud::countdown_text(count_in));
    const client::hud::MedalTable table =
        client::hud::medal_table(records.board, *s.identity.medals, s.identity.personal_best);
    took(table.labels.text);
    took(table.values.text);

    std::optional<common::OwnText> draft;
    if (const auto& typed = game.inputs.window.chat_draft) draft = common::ShownText::cut(*typed);
    took(client::hud::chat_text(game.room_link.room.chat, game.now, draft));
    (void)run.held_off_the_map(*s.track);
    took(s.notices.text);
    took(client::hud::finish_hint(
        false, false, false, false, false,
        {common::ShownText::cut(game.settings.hint_label(Action::Restart, game.inputs.window.input_device)),
         common::ShownText::cut(game.settings.hint_label(Action::Menu, game.inputs.window.input_device)),
         common::ShownText::cut(game.settings.hint_label(Action::NextTrack, game.inputs.window.input_device))}));
    took(s.identity.track_title.text());
    const auto [physics_changed, sound_changed] =
        client::settings::tune_panel::Tuning::counts(game.tuning.car_params, game.sound.sound_tune);
    took(client::hud::tuning_line(physics_changed, sound_changed, s.own.tuned, records.tune_panel_open,
                                  common::ShownText::cut(game.settings.key_label(Action::TunePanel))));
    return bytes;
}

void BM_HudRoomUpdateUnchanged(benchmark::State& state) {
    Room room;
    const std::uint64_t before = room.game->hud_records.hud->messages_sent();
    for (auto _ : state) client::app::hud_steps::update_hud(*room.game, room.ui);
    const std::uint64_t sent = room.game->hud_records.hud->messages_sent() - before;
    state.counters["messages"] = static_cast<double>(sent + room.messages_once_settled);
    if (sent + room.messages_once_settled != 0)
        state.SkipWithError("an update of an unchanged room sent the UI messages");
    if (room.game->hud_records.hud->drawn(room.ui, "chat").empty())
        state.SkipWithError("the room's chat is not on show");
}
BENCHMARK(BM_HudRoomUpdateUnchanged);

void BM_HudRoomTextsAlone(benchmark::State& state) {
    Room room;
    for (auto _ : state) benchmark::DoNotOptimize(build_texts(*room.game));
}
BENCHMARK(BM_HudRoomTextsAlone);

}  // namespace hud_room_bench
