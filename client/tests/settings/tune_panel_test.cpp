// The tuning panel's model: the knob list and its groups, the slider
// mapping, the value and header texts, and the overrides file: its
// half-second save, its removal when all is stock, its read-back at start,
// and the file system's refusals, which the game outlives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "client/audio/tune/sound_knobs.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "client/settings/tune_panel/knob_ref.hpp"
#include "client/settings/tune_panel/tuning.hpp"
#include "client/tests/settings/settings_fixture.hpp"
#include "game/sim/tuning/knobs.hpp"

namespace client::settings::tune_panel {
namespace {

using game::sim::car::CarParams;
using testing::LogLines;
using testing::read_text;
using testing::ScratchFolder;
using testing::write_text;

class TuningModel : public ::testing::Test {
protected:
    // The look knobs are the process's: every test leaves them at stock.
    void TearDown() override {
        for (const auto& knob : look_tune::look_knobs()) look_tune::reset_knob(knob);
    }

    static KnobRef first(KnobKind kind, bool logarithmic = false) {
        for (const KnobRef& k : all_knobs())
            if (k.kind == kind && k.logarithmic() == logarithmic) return k;
        ADD_FAILURE() << "no such knob";
        return {};
    }

    static KnobRef called(std::string_view name) {
        for (const KnobRef& k : all_knobs())
            if (k.name() == name) return k;
        ADD_FAILURE() << "no knob " << name;
        return {};
    }

    static bool has_line(LogLines& log, std::string_view text) {
        const auto lines = log.lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }

    CarParams params = CarParams::gt_v10();
    client::audio::SoundTune sound;
    ScratchFolder folder;
    Tuning tuning{.path = folder / "tuning.json"};
};

TEST_F(TuningModel, EveryKnobOnceInTableOrderAndItsGroups) {
    const auto& knobs = all_knobs();
    ASSERT_EQ(knobs.size(), game::sim::tuning::knobs().size() + client::audio::sound_knobs().size() + 85);
    EXPECT_EQ(knobs.front(), (KnobRef{KnobKind::physics, 0}));
    EXPECT_EQ(knobs.back(), (KnobRef{KnobKind::look, 84}));
    EXPECT_TRUE(std::is_sorted(knobs.begin(), knobs.end(),
                               [](const KnobRef& a, const KnobRef& b) { return a.kind < b.kind; }));
    const auto& names = groups();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    EXPECT_EQ(names.front(), knobs.front().group());
    EXPECT_EQ(names.back(), knobs.back().group());
    EXPECT_NE(std::find(names.begin(), names.end(), "Picture: fog"), names.end());
    for (const KnobRef& k : knobs) EXPECT_TRUE(k.is_stock(params, sound)) << k.name();
}

TEST_F(TuningModel, TheSoundKnobsArePagesOfTheirOwn) {
    // The 605 sound knobs follow the physics knobs in list order, and their
    // 24 sections are the panel's pages in order.
    std::vector<KnobRef> sounds;
    for (const KnobRef& k : all_knobs())
        if (k.kind == KnobKind::sound) sounds.push_back(k);
    ASSERT_EQ(sounds.size(), 605u);
    EXPECT_EQ(sounds.front().name(), "sound.squeal_start");
    EXPECT_EQ(sounds.back().name(), "sound.surfaces.mud.scrape");
    std::vector<std::string_view> sound_pages;
    for (const std::string_view g : groups())
        if (g.starts_with("Sound:") || g.starts_with("Wheel effects:")) sound_pages.push_back(g);
    const std::vector<std::string_view> expected{"Sound: tires",
                                                 "Sound: water",
                                                 "Sound: mud",
                                                 "Sound: skis",
                                                 "Wheel effects: skis",
                                                 "Wheel effects: sparks",
                                                 "Wheel effects: haze",
                                                 "Wheel effects: thrown ground",
                                                 "Sound: wind and walls",
                                                 "Sound: engine burn",
                                                 "Sound: exhaust and intake",
                                                 "Sound: engine feel",
                                                 "Sound: mix",
                                                 "Sound: suspension",
                                                 "Sound: music",
                                                 "Sound: ambience",
                                                 "Sound: ambience beds",
                                                 "Sound: ambience sources",
                                                 "Sound: voice",
                                                 "Sound: menu",
                                                 "Sound: bumpers",
                                                 "Sound: cannons",
                                                 "Sound: flippers",
                                                 "Sound: surfaces"};
    EXPECT_EQ(sound_pages, expected);

    // The sliders as the panel moves them: geometric for the squeal's note,
    // straight for a bed's level.
    const KnobRef hz = called("sound.squeal_hz");
    const KnobRef bed = called("sound.ambience.bed.world.city_mountains.city");
    EXPECT_NEAR(hz.slider_position(params, sound), 0.3825, 0.00005);
    EXPECT_NEAR(bed.slider_position(params, sound), 2.0 / 3.0, 1e-9);
    EXPECT_EQ(format_value(hz.value(params, sound), hz.unit_word()), "880.0 Hz");
    hz.set_from_slider(params, sound, 0.5);
    EXPECT_NEAR(hz.value(params, sound), 1224.7449, 0.001);
    bed.set_from_slider(params, sound, 0.5);
    EXPECT_EQ(bed.value(params, sound), -10.0);
    EXPECT_EQ(sound.bed_db[0], -10.0f) << "the first soundscape row's own level";
    EXPECT_EQ(Tuning::counts(params, sound), (std::pair<std::uint32_t, std::uint32_t>{0, 2}));
    EXPECT_EQ(header_text(bed.group_word(), 0, 2),
              "TUNING   Sound: ambience beds   0 physics and 2 sound knobs changed");
    hz.reset(params, sound);
    bed.reset(params, sound);
    EXPECT_TRUE(hz.is_stock(params, sound) && bed.is_stock(params, sound));
}

TEST_F(TuningModel, SliderMapping) {
    EXPECT_DOUBLE_EQ(slider_position(50, 0, 200, false), 0.25);
    EXPECT_DOUBLE_EQ(slider_value(1.2, 0, 200, false), 200);
    EXPECT_DOUBLE_EQ(slider_value(-1, 0, 200, false), 0);
    EXPECT_DOUBLE_EQ(slider_value(0.25, 0, 200, false), 50);
    EXPECT_NEAR(slider_position(10, 1, 100, true), 0.5, 1e-12);
    EXPECT_NEAR(slider_value(0.5, 1, 100, true), 10, 1e-9);
    EXPECT_EQ(slider_position(0.5, 1, 100, true), 0.0);
    EXPECT_EQ(slider_position(std::nan(""), 1, 100, true), 0.0);
    EXPECT_EQ(slider_position(300, 0, 200, false), 1.0);

    // A knob of each kind lands on its ends and reads its position back.
    for (const KnobRef knob : {first(KnobKind::physics), first(KnobKind::sound), first(KnobKind::look),
                               first(KnobKind::physics, true)}) {
        knob.set_from_slider(params, sound, 1.5);
        EXPECT_EQ(knob.value(params, sound), knob.max()) << knob.name();
        knob.set_from_slider(params, sound, 0.4);
        EXPECT_NEAR(knob.slider_position(params, sound), 0.4, 1e-6) << knob.name();
        knob.reset(params, sound);
        EXPECT_TRUE(knob.is_stock(params, sound)) << knob.name();
    }
}

TEST_F(TuningModel, TheSlidersEchoChangesNothing) {
    const KnobRef knob = first(KnobKind::physics);
    const CarParams before = params;
    EXPECT_FALSE(take_slider(knob, params, sound, knob.slider_position(params, sound) + 5e-7));
    EXPECT_TRUE(game::sim::tuning::changed(params).empty());
    EXPECT_TRUE(take_slider(knob, params, sound, knob.slider_position(params, sound) > 0.5 ? 0.1 : 0.9));
    EXPECT_FALSE(knob.is_stock(params, sound));
    const auto [physics, changed_sound] = Tuning::counts(params, sound);
    EXPECT_GE(physics, 1u);
    EXPECT_EQ(changed_sound, 0u);
    params = before;
}

// The counts the HUD shows are kept between calls: every way a knob can
// move, the panel's and the plain writes alike, must show in the next one,
// and agree with counting afresh.
TEST_F(TuningModel, KeptCountsFollowEveryWayAKnobMoves) {
    using Counts = std::pair<std::uint32_t, std::uint32_t>;
    const KnobRef physics = first(KnobKind::physics);
    const KnobRef log_physics = first(KnobKind::physics, true);
    const KnobRef hz = called("sound.squeal_hz");
    const KnobRef bed = called("sound.ambience.bed.world.city_mountains.city");
    const CarParams stock = params;
    EXPECT_EQ(tuning.changed_counts(params, sound), (Counts{0, 0}));

    const struct {
        std::string_view how;
        std::function<void()> move;
        Counts expected;
    } steps[] = {
        {"set, physics", [&] { physics.set(params, sound, physics.max()); }, {1, 0}},
        {"set, sound", [&] { hz.set(params, sound, 881.0); }, {1, 1}},
        {"slider", [&] { bed.set_from_slider(params, sound, 0.5); }, {1, 2}},
        {"panel slider",
         [&] {
             EXPECT_TRUE(take_slider(log_physics, params, sound,
                                     log_physics.slider_position(params, sound) > 0.5 ? 0.1 : 0.9));
         },
         {2, 2}},
        {"reset", [&] { hz.reset(params, sound); }, {2, 1}},
        {"plain write, sound", [&] { sound.squeal_hz = std::nanf(""); }, {2, 2}},
        {"same NaN again", [] {}, {2, 2}},
        {"plain write, back to stock", [&] { sound.squeal_hz = 880.0f; }, {2, 1}},
        {"whole record, as leaving tuning for a server", [&] { params = stock; }, {0, 1}},
        {"every knob reset, as the stock button",
         [&] {
             for (const KnobRef& knob : all_knobs()) knob.reset(params, sound);
         },
         {0, 0}},
        {"file read back",
         [&] {
             write_text(
                 tuning.path,
                 fmt::format(R"({{"sound": [{{"path": "sound.squeal_hz", "value": 900, "stock": 880}}]}})"));
             tuning.read_back(params, sound);
         },
         {0, 1}},
        {"whole sound record", [&] { sound = client::audio::SoundTune{}; }, {0, 0}},
    };
    for (const auto& step : steps) {
        step.move();
        EXPECT_EQ(tuning.changed_counts(params, sound), step.expected) << step.how;
        EXPECT_EQ(tuning.changed_counts(params, sound), Tuning::counts(params, sound)) << step.how;
    }
}

TEST_F(TuningModel, ValueAndHeaderTexts) {
    const struct {
        double value;
        KnobWord unit;
        std::string_view text;
    } cases[] = {{12345.6, "m", "12346 m"}, {0.008333334, "s", "0.0083 s"}, {1500, "m", "1500.0 m"},
                 {-1.5, "", "-1.500"},      {12.345, "", "12.35"},          {0, "x", "0.0000 x"}};
    for (const auto& c : cases) EXPECT_EQ(format_value(c.value, c.unit), c.text) << c.value;
    EXPECT_EQ(header_text("Picture: fog", 0, 0), "TUNING   Picture: fog   stock");
    EXPECT_EQ(header_text("Engine", 2, 1), "TUNING   Engine   2 physics and 1 sound knobs changed");

    // The words of the tables as the rows and the header show them: a
    // knob's name after its last dot, a group by its page, the last page
    // for an index past the end.
    const struct {
        std::string_view knob;
        std::string_view short_name;
    } names[] = {{"sound.squeal_hz", "squeal_hz"},
                 {"sound.ambience.bed.world.city_mountains.city", "city"},
                 {"look.fog_height", "fog_height"}};
    for (const auto& n : names)
        EXPECT_EQ(common::OwnText::format("{}", called(n.knob).short_name()), n.short_name) << n.knob;
    const std::vector<std::string_view>& pages = groups();
    ASSERT_GE(pages.size(), 2u);
    const struct {
        std::size_t index;
        std::string_view page;
    } words[] = {{0, pages[0]}, {1, pages[1]}, {pages.size() - 1, pages.back()}, {pages.size() + 3, pages.back()}};
    for (const auto& w : words)
        EXPECT_EQ(common::OwnText::format("{}", group_word(w.index)), w.page) << w.index;
}

TEST_F(TuningModel, AllStockRemovesTheFile) {
    write_text(tuning.path, "{}");
    LogLines log;
    tuning.changed(1.0f);
    ASSERT_TRUE(tuning.save(params, sound, "GT V10").has_value());
    EXPECT_FALSE(std::filesystem::exists(tuning.path));
    EXPECT_FALSE(tuning.pending);
    EXPECT_TRUE(has_line(
        log, "tuning saved to " + tuning.path.string() + ": 0 physics, 0 sound and 0 picture knobs changed"));
    // A folder where the file would be is not ours to remove.
    std::filesystem::create_directory(tuning.path);
    EXPECT_TRUE(tuning.save(params, sound, "GT V10").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(tuning.path));
}

TEST_F(TuningModel, LookKnobsAloneAreSavedButNotCounted) {
    LogLines log;
    const KnobRef fog = called("look.fog_height");
    fog.set(params, sound, fog.stock() + 10);
    EXPECT_EQ(Tuning::counts(params, sound), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
    ASSERT_TRUE(tuning.save(params, sound, "GT V10").has_value());
    const std::string text = read_text(tuning.path);
    EXPECT_NE(text.find("\"look\": [\n    {\n      \"path\": \"look.fog_height\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"physics\": []"), std::string::npos) << text;
    EXPECT_TRUE(has_line(log, ": 0 physics, 0 sound and 1 picture knobs changed"));
}

TEST_F(TuningModel, SavesHalfASecondAfterTheLastChange) {
    const KnobRef knob = first(KnobKind::sound);
    knob.set_from_slider(params, sound, 0.9);
    tuning.changed(10.0f);
    tuning.tick(10.3f, params, sound, "GT V10");
    tuning.changed(10.3f);
    for (const float now : {10.5f, 10.6f, 10.75f}) {
        tuning.tick(now, params, sound, "GT V10");
        EXPECT_FALSE(std::filesystem::exists(tuning.path)) << now;
    }
    tuning.tick(10.85f, params, sound, "GT V10");
    EXPECT_TRUE(std::filesystem::exists(tuning.path));
    EXPECT_FALSE(tuning.pending);
    // Written once: a later quiet step writes nothing again.
    std::filesystem::remove(tuning.path);
    tuning.tick(20.0f, params, sound, "GT V10");
    EXPECT_FALSE(std::filesystem::exists(tuning.path));

    // Leaving 0.2 s after a change saves at once.
    tuning.changed(30.0f);
    tuning.tick(30.2f, params, sound, "GT V10");
    EXPECT_FALSE(std::filesystem::exists(tuning.path));
    tuning.flush(params, sound, "GT V10");
    EXPECT_TRUE(std::filesystem::exists(tuning.path));
    EXPECT_FALSE(tuning.pending);
}

TEST_F(TuningModel, PhysicsValuesAreWrittenRoundedAndExact) {
    // A knob that keeps what it is given, with 0.3 in its range.
    const auto& table = game::sim::tuning::knobs();
    const auto found = std::find_if(table.begin(), table.end(), [&](const auto& k) {
        if (!(k.min.to_f64() <= 0.3 && k.max.to_f64() >= 0.31)) return false;
        CarParams trial = params;
        k.set(trial, game::sim::Fixed(0.1 + 0.2));
        return k.get(trial).to_f64() == 0.1 + 0.2;
    });
    ASSERT_NE(found, table.end());
    const KnobRef knob{KnobKind::physics, static_cast<std::size_t>(found - table.begin())};
    knob.set(params, sound, 0.1 + 0.2);
    ASSERT_TRUE(tuning.save(params, sound, "GT V10").has_value());
    const std::string text = read_text(tuning.path);
    EXPECT_NE(text.find("\"value\": 0.3,\n      \"exact\": 0.30000000000000004,"), std::string::npos) << text;
}

TEST_F(TuningModel, TheFileIsReadBackAtStart) {
    const KnobRef physics = first(KnobKind::physics);
    const KnobRef sound_knob = first(KnobKind::sound);
    const KnobRef look = called("look.fog_height");
    const double p = slider_value(0.3, physics.min(), physics.max(), physics.logarithmic());
    const double s = slider_value(0.3, sound_knob.min(), sound_knob.max(), sound_knob.logarithmic());
    write_text(tuning.path, fmt::format(R"({{"car": "GT V10",
        "physics": [{{"path": "{}", "value": 1, "exact": {}, "stock": 0, "stock_exact": 0}}],
        "sound": [{{"path": "{}", "value": {}, "stock": 0}}, {{"path": "no.such", "value": 1, "stock": 0}}],
        "look": [{{"path": "look.fog_height", "value": 1e9, "stock": 0}}]}})",
                                        physics.name(), p, sound_knob.name(), s));
    LogLines log;
    tuning.read_back(params, sound);
    EXPECT_EQ(physics.value(params, sound), p);
    EXPECT_EQ(sound_knob.value(params, sound), static_cast<float>(s));
    EXPECT_EQ(look.value(params, sound), look.max()) << "kept within its range";
    EXPECT_TRUE(has_line(log, "WARN tuning file " + tuning.path.string() + ": no knob no.such"));
    EXPECT_FALSE(tuning.keep_file);
    // The next save keeps what was read: the first change adds to it.
    ASSERT_TRUE(tuning.save(params, sound, "GT V10").has_value());
    const std::string text = read_text(tuning.path);
    EXPECT_NE(text.find(std::string(physics.name())), std::string::npos) << text;
    EXPECT_NE(text.find(std::string(sound_knob.name())), std::string::npos) << text;
}

TEST_F(TuningModel, ABrokenFileIsNeverTouched) {
    for (const std::string_view broken :
         {std::string_view("{\"physics\": [ not json"), std::string_view(R"({"physics": [{"path": 3}]})"),
          std::string_view(R"({"sound": {"path": "x"}})"), std::string_view("[]")}) {
        write_text(tuning.path, broken);
        Tuning fresh{.path = tuning.path};
        LogLines log;
        fresh.read_back(params, sound);
        EXPECT_TRUE(fresh.keep_file) << broken;
        EXPECT_TRUE(has_line(log, "WARN tuning file " + tuning.path.string() + " does not parse ("))
            << broken;
        EXPECT_TRUE(has_line(log, "); it is not written this session")) << broken;
        first(KnobKind::sound).set_from_slider(params, sound, 0.9);
        fresh.changed(1.0f);
        fresh.tick(2.0f, params, sound, "GT V10");
        EXPECT_EQ(read_text(tuning.path), broken);
        EXPECT_FALSE(fresh.pending);
        sound = {};
    }
}

// What stands at the path and is no regular file is read by no one: refused
// at once (a pipe nobody writes does not hold the start), told in one
// sentence, and left where it is.
TEST_F(TuningModel, WhatIsNoRegularFileIsRefusedAtOnceAndLeftAlone) {
    ASSERT_EQ(::mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder.json");
    std::filesystem::create_symlink("/dev/zero", folder / "zero.json");
    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {folder / "pipe.json", "it is a named pipe, not a regular file"},
        {folder / "folder.json", "Is a directory"},
        {folder / "zero.json", "it is a character device, not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        Tuning fresh{.path = path};
        LogLines log;
        fresh.read_back(params, sound);
        EXPECT_TRUE(fresh.keep_file) << path;
        EXPECT_TRUE(has_line(log, "WARN cannot read tuning file " + path.string() + ": " + reason +
                                      "; it is not written this session"))
            << path;
        first(KnobKind::sound).set_from_slider(params, sound, 0.9);
        fresh.changed(1.0f);
        fresh.tick(2.0f, params, sound, "GT V10");
        EXPECT_FALSE(std::filesystem::is_regular_file(path)) << path;
        sound = {};
    }
    EXPECT_TRUE(std::filesystem::is_fifo(folder / "pipe.json"));
    // Nothing there yet is the usual start: nothing is read, and the file is
    // written when a knob moves.
    Tuning fresh{.path = folder / "new.json"};
    fresh.read_back(params, sound);
    EXPECT_FALSE(fresh.keep_file);
}

TEST_F(TuningModel, AFailedSaveIsReportedAndTriedAgainLater) {
    write_text(folder / "blocker", "x");
    tuning.path = folder / "blocker" / "tuning.json";
    first(KnobKind::sound).set_from_slider(params, sound, 0.9);
    LogLines log;
    const auto saved = tuning.save(params, sound, "GT V10");
    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("cannot create " + (folder / "blocker").string() + ": "));
    EXPECT_TRUE(has_line(log, "ERROR cannot create "));

    tuning.changed(1.0f);
    tuning.tick(1.5f, params, sound, "GT V10");
    ASSERT_TRUE(tuning.pending);
    // The folder is mended; the next try comes 5 s after the failed one.
    std::filesystem::remove(folder / "blocker");
    tuning.tick(6.4f, params, sound, "GT V10");
    EXPECT_FALSE(std::filesystem::exists(tuning.path));
    tuning.tick(6.5f, params, sound, "GT V10");
    EXPECT_TRUE(std::filesystem::exists(tuning.path));
}

}  // namespace
}  // namespace client::settings::tune_panel
