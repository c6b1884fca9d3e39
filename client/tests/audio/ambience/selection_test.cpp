// Ambience selection on the built-in tables with spots built in the test: the
// bed handed over once per place (an empty one without a track), the place
// line, eight slots for the loudest things and a freed slot for the next, the
// motion gain of moving rows, pans about the camera, slam counts, and the
// layers and voices the rows become.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/ambience/engine_level.hpp"
#include "common/log.hpp"

namespace client::audio::ambience::selection_tests {
namespace {

constexpr float rate = 8000;

struct Lines {
    std::mutex mutex;
    std::vector<std::string> lines;
    Lines() {
        common::log::set_test_sink(
            [](std::string_view target, common::log::Level, std::string_view message, void* user) {
                if (target != log_target) return;
                auto* self = static_cast<Lines*>(user);
                const std::lock_guard lock(self->mutex);
                self->lines.emplace_back(message);
            },
            this);
    }
    ~Lines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(const std::string& line) {
        const std::lock_guard lock(mutex);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The first source row of a kind of thing in the built-in tables.
std::size_t row_of(std::string_view source) {
    const auto& rows = tables::tables().sources;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].source == source) return i;
    ADD_FAILURE() << "no row for " << source;
    return 0;
}

SourceSpot spot(std::string key, std::uint64_t id, float x, float z, float speed = 0) {
    return {std::move(key), id, {x, 0.0f, z}, speed};
}

struct Rig {
    std::pair<AmbienceLink, AmbienceMix> pair = AmbienceMix::make(rate);
    Ambience ambience = Ambience::make("http://127.0.0.1:9");
    SoundTune tune{};
    Listener listener{};
    std::array<SourceCue, 8> hear_with(const Surroundings& around, bool linked = true) {
        auto cues =
            client::audio::ambience::hear(ambience, around, listener, linked ? &pair.first : nullptr, tune);
        pair.second.begin_block(cues, tune, 1.0f, 0.0f);
        pair.first.release_spent();
        return cues;
    }
};

TEST(AmbienceSelection, WithoutATrackTheFirstUpdateHandsOverAnEmptyBedOnce) {
    Lines lines;
    Rig rig;
    rig.hear_with({});
    EXPECT_TRUE(lines.has("ambience: a bed of 0 layers ()"));
    EXPECT_TRUE(rig.ambience.ever_sent);
    const std::size_t said = lines.lines.size();
    rig.hear_with({});
    EXPECT_EQ(lines.lines.size(), said) << "the same place hands nothing over again";
    EXPECT_EQ(rig.pair.second.beds(), 0u);
}

TEST(AmbienceSelection, ANewPlaceIsLoggedAndItsBedHandedOver) {
    Lines lines;
    Rig rig;
    const tables::Scape place{"industrial", "glass", "", "painted", false, "held"};
    rig.hear_with({place, {}});
    EXPECT_TRUE(lines.has("ambience: world industrial, sea glass, theme none, sky painted (day), air held"));
    const auto rows = tables::bed_rows(tables::tables().scapes, place);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(
        lines.has("ambience: a bed of 6 layers (machinery, stamping, trucks, reversing, steam, clang)"));
    EXPECT_EQ(rig.ambience.bed_rows, rows);
    EXPECT_EQ(rig.pair.second.beds(), 6u);
    // At dusk the place differs: a new bed, the old one fading.
    auto dusk = place;
    dusk.night = true;
    rig.hear_with({dusk, {}});
    EXPECT_TRUE(lines.has("ambience: world industrial, sea glass, theme none, sky painted (dusk), air held"));
    EXPECT_EQ(rig.pair.second.fading(), 6u);
}

TEST(AmbienceSelection, EightSlotsForTheLoudestAndAFreedSlotForTheNextWithANewId) {
    Rig rig;
    // Nine pads of one kind at growing distances: the ninth is the quietest.
    Surroundings around{tables::Scape{}, {}};
    for (std::uint64_t i = 0; i < 9; ++i)
        around.spots.push_back(spot("pad:turbo", 2000000 + i, 6.0f + 4.0f * i, 0));
    const auto first = rig.hear_with(around);
    std::vector<std::uint32_t> ids;
    for (const auto& cue : first) {
        EXPECT_NE(cue.row, 0xFFFF);
        EXPECT_GT(cue.gain, 0.0f);
        ids.push_back(cue.id);
    }
    EXPECT_EQ(rig.ambience.slots[7].spot, 2000007u) << "the nearest eight";
    // The nearest falls silent: its slot goes to the ninth, with a new id.
    around.spots.erase(around.spots.begin());
    const auto second = rig.hear_with(around);
    EXPECT_EQ(rig.ambience.slots[0].spot, 2000008u);
    EXPECT_EQ(second[0].id, 9u) << "eight ids given out before it";
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(second[i].id, ids[i]) << "slot " << i << " keeps its voice";
    EXPECT_TRUE(rig.pair.second.voice(0).has_value());
    EXPECT_EQ(rig.pair.second.voice(0)->id, 9u);
}

TEST(AmbienceSelection, CandidatesWeighDistanceMotionAndSide) {
    const auto& t = tables::tables();
    const SoundTune tune{};
    const std::size_t spin = row_of("mover:spin");
    ASSERT_EQ(t.sources[spin].full_at, 20.0f);
    Listener facing{{0, 0, 0}, {0, 0, -1}};  // looking along -z: +x is to the right
    const auto gain_at = [&](float speed) {
        const auto found = candidates(t, {spot("mover:spin", 1, 30, 0, speed)}, facing, tune);
        return found.empty() ? -1.0f : found[0].gain;
    };
    EXPECT_NEAR(gain_at(5) / gain_at(20), 0.25f, 1e-6f) << "a quarter of its full motion";
    EXPECT_EQ(gain_at(40), gain_at(20));
    EXPECT_EQ(gain_at(0), 0.0f);
    struct Case {
        const char* name;
        Listener listener;
        float x, z, pan;
    };
    const Case cases[] = {
        {"to the right", facing, 30, 0, 1},
        {"to the left", facing, -30, 0, -1},
        {"ahead", facing, 0, -30, 0},
        {"looking straight down", {{0, 0, 0}, {0, -1, 0}}, 30, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = candidates(t, {spot("mover:spin", 1, c.x, c.z, 20)}, c.listener, tune);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].pan, c.pan, 1e-6f);
    }
    // At or beyond its far edge a row is not heard.
    const float far = t.sources[spin].far_m;
    EXPECT_TRUE(candidates(t, {spot("mover:spin", 1, far, 0, 20)}, facing, tune).empty());
    EXPECT_FALSE(candidates(t, {spot("mover:spin", 1, far - 1, 0, 20)}, facing, tune).empty());
    // Loudest first.
    const auto sorted =
        candidates(t, {spot("pad:turbo", 1, 50, 0), spot("pad:turbo", 2, 10, 0)}, facing, tune);
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted[0].spot, 2u);
}

TEST(AmbienceSelection, ASlamRowCountsOncePerDropBelowAFifthOfItsFullSpeed) {
    const std::size_t stamp = row_of("mover:stamp");
    const float full = tables::tables().sources[stamp].full_at;
    const auto count_after = [&](std::vector<float> speeds) {
        Rig r;
        std::uint32_t count = 0;
        for (const float s : speeds) {
            const auto cues = r.hear_with({tables::Scape{}, {spot("mover:stamp", 3, 10, 0, s)}});
            for (const auto& cue : cues)
                if (cue.row == stamp) count = cue.count;
        }
        return count;
    };
    struct Case {
        const char* name;
        std::vector<float> speeds;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"a drop from full speed", {full, 0.1f * full}, 1},
        {"resting counts nothing more", {full, 0.1f * full, 0, 0}, 1},
        {"two drops", {full, 0, 1.5f * full, 0.1f * full}, 2},
        {"slowing only to a half", {full, 0.5f * full}, 0},
        {"never at full speed", {0.9f * full, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(count_after(c.speeds), c.count);
    }
}

TEST(AmbienceSelection, WithoutALinkSlotsFollowButNothingIsSent) {
    Rig rig;
    const auto cues = rig.hear_with({tables::Scape{}, {spot("pad:turbo", 9, 10, 0)}}, false);
    EXPECT_FALSE(rig.ambience.ever_sent);
    EXPECT_EQ(cues[0].row, 0xFFFF) << "no voice can be made without a mix";
    EXPECT_EQ(rig.pair.second.voice(0).has_value(), false);
}

TEST(AmbienceSelection, RowsBecomeLayersAndVoicesAsTheirKindAndRangeSay) {
    auto a = Ambience::make("");
    const SoundTune tune{};
    const auto& t = tables::tables();
    // A wide continuous synthesized bed row is a pair; one that comes now
    // and then a single swelled voice that waits at least a fifth of its least.
    std::size_t wide = t.scapes.size(), sometimes = t.scapes.size();
    for (std::size_t i = 0; i < t.scapes.size(); ++i) {
        const auto& row = t.scapes[i];
        if (!std::holds_alternative<tables::Synth>(row.sound)) continue;
        if (row.voice.width > 0 && !row.every && wide == t.scapes.size()) wide = i;
        if (row.every && sometimes == t.scapes.size()) sometimes = i;
    }
    ASSERT_LT(wide, t.scapes.size());
    ASSERT_LT(sometimes, t.scapes.size());
    const auto layers = a.pump({wide, sometimes}, 8000, tune);
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<Pair>(layers[0].body.sound));
    EXPECT_TRUE(std::holds_alternative<Mono>(layers[1].body.sound));
    EXPECT_FALSE(layers[1].body.sounds()) << "an event layer starts silent";
    const auto& every = *t.scapes[sometimes].every;
    EXPECT_GE(layers[1].wait, 0.2f * every.min_secs);
    EXPECT_LE(layers[1].wait, every.min_secs);
    EXPECT_GT(layers[0].calibration, 0.0f);
    // Two beds of the same rows draw other seeds.
    auto again = a.pump({wide}, 8000, tune);
    auto& one = std::get<Pair>(layers[0].body.sound);
    auto& two = std::get<Pair>(again[0].body.sound);
    bool differ = false;
    for (int i = 0; i < 64; ++i) differ = differ || one.first->sample() != two.first->sample();
    EXPECT_TRUE(differ);
    // A source voice carries its id and row, silent until the mix glides it in.
    const std::size_t pad = row_of("pad:turbo");
    const auto voice = a.make_voice(pad, 42, 8000, tune);
    ASSERT_TRUE(voice.has_value());
    EXPECT_EQ(voice->id, 42u);
    EXPECT_EQ(voice->row, pad);
    EXPECT_EQ(voice->gain, 0.0f);
    EXPECT_EQ(voice->calibration, cached_gain(t, Table::sources, pad, 8000, tune, nullptr));
}

TEST(AmbienceSelection, TheDownloadAddressIgnoresTrailingSlashes) {
    for (const char* site : {"https://velarkin.net", "https://velarkin.net/", "https://velarkin.net//"}) {
        SCOPED_TRACE(site);
        EXPECT_EQ(download_address(site, "city.ogg"), "https://velarkin.net/game/data/ambience/city.ogg");
    }
}

}  // namespace
}  // namespace client::audio::ambience::selection_tests

namespace client::audio::ambience::heard_tests {
namespace {

// The built-in beds of places that need no recording, played through the
// mix at 48 kHz with the stock knobs: each is heard, stays under the idling
// engine at the stock car level, and is never near clipping.
TEST(AmbienceHeard, BuiltInBedsAreAudibleAndNeverClip) {
    const SoundTune tune{};
    const auto& scapes = tables::tables().scapes;
    const double engine = EngineLevel::idle_rms(0.7f, 0.8f);
    for (const char* world : {"industrial", "ocean", "canyon", "harbor", "dystopian"}) {
        SCOPED_TRACE(world);
        auto a = Ambience::make("");
        auto [link, mix] = AmbienceMix::make(48000);
        const auto rows = tables::bed_rows(scapes, {world, "", "", "", false, ""});
        auto layers = a.pump(rows, 48000, tune);
        ASSERT_FALSE(layers.empty());
        link.send(Beds{std::move(layers)});
        double sum = 0;
        float peak = 0;
        const std::size_t frames = 48000 * 8;
        for (std::size_t i = 0; i < frames; ++i) {
            if (i % 256 == 0) mix.begin_block({}, tune, 1.0f, 0.0f);
            const Frame f = mix.frame();
            if (i < 48000 * 3) continue;  // the bed fades in over its first 3 s
            sum += (static_cast<double>(f.left) * f.left + static_cast<double>(f.right) * f.right) / 2.0;
            peak = std::max({peak, std::fabs(f.left), std::fabs(f.right)});
        }
        const double rms = std::sqrt(sum / static_cast<double>(frames - 48000 * 3));
        RecordProperty(world, fmt::format("rms {:.1f} dBFS, peak {:.3f}", 20.0 * std::log10(rms), peak));
        EXPECT_GT(rms, 1e-4) << "the bed is heard";
        EXPECT_LT(peak, 0.5f) << "far from clipping";
        EXPECT_LT(rms, engine) << "the engine is heard over the place";
    }
}

}  // namespace
}  // namespace client::audio::ambience::heard_tests
