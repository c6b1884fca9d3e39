// Ambience recordings fetched from the site stand-in into a kept folder:
// a bed that needs one keeps the old bed until it is here, then crossfades;
// too short a sound or a wrong digest fails with its sentence; a second fetch
// starts nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/audio/ambience/ambience.hpp"
#include "client/content/track_files.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/audio/music/songs.hpp"
#include "client/tests/content/content_support.hpp"
#include "game/track/sha256.hpp"

namespace client::audio::ambience::recordings_tests {
namespace {

using music::testing::LogLines;
using music::testing::SongFolder;

std::string digest_of(const std::vector<std::uint8_t>& bytes) {
    return client::content::sha_hex(game::track::sha256(bytes));
}

tables::BedRow bed_row(std::string world, std::string layer, tables::SoundRef sound) {
    tables::BedRow row;
    row.scope = {tables::ScopeKind::world, std::move(world)};
    row.layer = std::move(layer);
    row.sound = sound;
    row.voice.level_db = -30;
    row.voice.width = 1;
    return row;
}

struct Rig {
    SongFolder folder;
    ::client::testing::SiteStandIn site;
    std::vector<std::uint8_t> birdsong =
        folder.make("birdsong.ogg", "-r 32000 -c 2", "synth 3 sine 800 gain -6");
    std::vector<std::uint8_t> brief = folder.make("brief.ogg", "-r 32000 -c 2", "synth 0.9 sine 500 gain -6");
    tables::Tables tables;
    std::filesystem::path kept = folder.dir() / "kept";

    Rig() {
        tables.recordings = {{"birdsong", "birdsong.ogg", digest_of(birdsong)},
                             {"brief", "brief.ogg", digest_of(brief)},
                             {"wrong", "wrong.ogg", std::string(64, '0')}};
        tables.scapes = {bed_row("plain", "wind", tables::Synth::wind),
                         bed_row("forest", "birds", tables::RecordingRef{0}),
                         bed_row("forest", "leaves", tables::Synth::leaves)};
        site.website().script("GET", "/game/data/ambience/birdsong.ogg",
                              {{.body = std::string(birdsong.begin(), birdsong.end())}});
        site.website().script("GET", "/game/data/ambience/brief.ogg",
                              {{.body = std::string(brief.begin(), brief.end())}});
        site.website().script("GET", "/game/data/ambience/wrong.ogg", {{.body = "not the recording"}});
        std::filesystem::create_directories(kept);
    }
    // Steps until `done` or about ten seconds without it.
    template <class Done>
    bool until(Ambience& a, Done done) {
        for (int i = 0; i < 1000; ++i) {
            a.receive_recordings();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST(AmbienceRecordings, ABedKeepsTheOldOneUntilItsRecordingIsHereThenCrossfades) {
    LogLines log;
    Rig rig;
    const client::content_tests::InFolder in_kept(rig.kept);
    auto [link, mix] = AmbienceMix::make(8000);
    auto a = Ambience::make(rig.site.website().base() + "//", &rig.tables);
    const SoundTune tune{};
    const Listener listener{};
    const auto step = [&](const tables::Scape& place) {
        hear(a, {place, {}}, listener, &link, tune);
        mix.begin_block({}, tune, 1.0f, 0.0f);
        for (int i = 0; i < 133; ++i) mix.frame();
    };
    step({"plain", "", "", "", false, ""});
    EXPECT_EQ(mix.beds(), 1u);
    step({"forest", "", "", "", false, ""});
    EXPECT_TRUE(std::holds_alternative<Loading>(a.loads[0]));
    EXPECT_EQ(mix.beds(), 1u);
    EXPECT_EQ(mix.fading(), 0u) << "the old bed sounds on alone";
    for (int i = 0; i < 1000 && log.count("ambience: the recording 'birdsong' is here") == 0; ++i) {
        step({"forest", "", "", "", false, ""});
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(log.count("ambience: the recording 'birdsong' is here, 3.0 s"), 1u);
    step({"forest", "", "", "", false, ""});
    EXPECT_EQ(mix.beds(), 2u) << "birds and leaves";
    EXPECT_EQ(mix.fading(), 1u) << "the plain wind fades out";
    EXPECT_EQ(log.count("ambience: a bed of 2 layers (birds, leaves)"), 1u);
    EXPECT_EQ(rig.site.website().count("GET", "/game/data/ambience/birdsong.ogg"), 1u);
    EXPECT_TRUE(std::filesystem::exists(rig.kept / "data/ambience/birdsong.ogg"));
}

TEST(AmbienceRecordings, FailuresSayWhyAndASecondFetchStartsNothing) {
    LogLines log;
    Rig rig;
    const client::content_tests::InFolder in_kept(rig.kept);
    auto a = Ambience::make(rig.site.website().base(), &rig.tables);
    a.fetch(1);
    a.fetch(2);
    a.fetch(1);
    a.fetch(2);
    ASSERT_TRUE(rig.until(a, [&] {
        return std::holds_alternative<Failed>(a.loads[1]) && std::holds_alternative<Failed>(a.loads[2]);
    }));
    EXPECT_EQ(log.count("ambience: a recording cannot be played: brief holds less than a second of sound"),
              1u);
    EXPECT_EQ(log.count("ambience: a recording cannot be played: "), 2u);
    a.fetch(1);
    a.fetch(2);
    EXPECT_TRUE(std::holds_alternative<Failed>(a.loads[1])) << "a failed recording is never fetched again";
    EXPECT_EQ(rig.site.website().count("GET", "/game/data/ambience/brief.ogg"), 1u);
    EXPECT_EQ(rig.site.website().count("GET", "/game/data/ambience/wrong.ogg"), 1u);
}

}  // namespace
}  // namespace client::audio::ambience::recordings_tests
