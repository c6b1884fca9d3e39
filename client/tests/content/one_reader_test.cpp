// The client's readers of the files in the player's folder, the install and
// a map's folder, each through the call the game makes: a named pipe nobody
// writes, /dev/zero, a folder or a file larger than any of its kind in the
// file's place is refused at once with one sentence naming the path and the
// reason (or, where nothing there is the same as no file, passed over with a
// log line saying so), never waited on and never read without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/account/token_file.hpp"
#include "client/account/updater/unpack.hpp"
#include "client/app/start/host_mode.hpp"
#include "client/audio/music/playlist.hpp"
#include "client/content/map_title.hpp"
#include "client/content/records.hpp"
#include "client/content/track_store.hpp"
#include "client/paint/glyphs.hpp"
#include "client/scenario/mirror_ball.hpp"
#include "client/scene/assets.hpp"
#include "client/settings/game_settings.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/tests/support/odd_files.hpp"
#include "common/tests/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using common::testing::ODD_FILES;
using common::testing::OddFile;
using common::testing::OddKind;
using common::testing::place_odd_file;
using common::testing::Said;
using common::testing::said_within;

// Every log line of the test, from whichever thread says it.
struct SaidLines {
    std::mutex lock;
    std::string all;
    SaidLines() { common::log::set_test_sink(&keep, this); }
    ~SaidLines() { common::log::set_test_sink(nullptr, nullptr); }
    SaidLines(const SaidLines&) = delete;
    SaidLines& operator=(const SaidLines&) = delete;
    static void keep(std::string_view, common::log::Level, std::string_view line, void* user) {
        auto* self = static_cast<SaidLines*>(user);
        std::lock_guard guard(self->lock);
        self->all.append(line).append("\n");
    }
    std::string take() {
        std::lock_guard guard(lock);
        return std::exchange(all, {});
    }
};

// A reader as the game calls it, handed the folder its file lies in; what
// it said (its error, its panic, or nothing for the log to tell).
struct Reader {
    const char* name;
    fs::path file;  // within the folder
    std::function<std::string(const fs::path& folder)> read;
    // Where the sentence is: in what the call gave back, or in the log.
    bool logged;
    // Whether its bound is this reader's own (a too-big file is refused);
    // libzip reads only the archive's directory and the entries it names.
    bool bounded = true;
    // Whether its sentence names the path: the update's say "the download".
    bool names_path = true;
    // What its refusal of a file past its kind's bound says of the bound,
    // where the kind has one of its own (and not the gigabyte any file may
    // hold at most).
    std::string bound = {};
};

std::string panic_of(const std::function<void()>& call) {
    common::PanicCatcher catcher;
    try {
        call();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "";
}

const std::vector<Reader>& readers() {
    static const std::vector<Reader> all = {
        {"the settings", "settings.json",
         [](const fs::path& folder) {
             (void)client::settings::GameSettings::load_from(folder);
             return std::string();
         },
         true},
        {"the sign-in token", std::string(client::account::TOKEN_FILE),
         [](const fs::path& folder) {
             const auto token = client::account::load_token(folder);
             return token ? std::string("a token") : std::string();
         },
         true},
        {"the playlist's place", "music.json",
         [](const fs::path& folder) {
             client::audio::music::SongChoice choice = client::audio::music::SongChoice::seeded(2);
             choice.restore(client::audio::music::Playlist::built_in(), folder / "music.json");
             return std::string();
         },
         true},
        {"a font", "font.ttf",
         [](const fs::path& folder) {
             auto face = client::paint::GlyphFace::read(folder / "font.ttf");
             return face ? std::string("a face") : face.error();
         },
         false},
        {"an installed data file", "data/shaders/x.ron",
         [](const fs::path& folder) {
             return panic_of(
                 [&] { (void)client::scene::assets::read_to_string(folder / "data/shaders/x.ron"); });
         },
         false},
        {"a scenario room beside its map", "mirror_box.json",
         [](const fs::path& folder) {
             return panic_of([&] { (void)client::scenario::mirror_ball::Room::load(folder / "map.glb"); });
         },
         false},
        {"the update's download", "download.zip",
         [](const fs::path& folder) {
             const auto unpacked =
                 client::account::updater::desktop::unpack(folder / "download.zip", folder / "unpacked");
             return unpacked ? std::string("unpacked") : unpacked.error();
         },
         false, false, false},
        {"a map text beside a hosted track", "maps/loop_notes.txt",
         [](const fs::path& folder) {
             const auto title = client::content::map_title(folder / "loop/map.glb");
             return title ? std::string() : title.error().message;
         },
         false, true, true, "it holds more than 1 MiB"},
        // Refused before the modelling program is handed it, as a .glb is;
        // a regular file of any size is the modelling program's to read.
        {"a .blend host map", "x.blend",
         [](const fs::path& folder) {
             return panic_of(
                 [&] { (void)client::app::host::host_map_path(folder / "x.blend", false, false); });
         },
         false, false},
        {"a replay among the kept bests", "records/loop_0123456789ab.replay",
         [](const fs::path& folder) {
             (void)client::content::records::saved_bests(folder);
             return std::string();
         },
         true, true, true, fmt::format("it holds more than {} bytes", game::race::max_replay_file_size)},
    };
    return all;
}

TEST(OneReader, EachClientReaderRefusesWhatIsNotARegularFileAtOnce) {
    SaidLines log;
    for (const Reader& r : readers()) {
        for (const OddFile& p : ODD_FILES) {
            if (p.kind == OddKind::too_big && !r.bounded) continue;
            SCOPED_TRACE(fmt::format("{}: {}", r.name, p.name));
            const common::testing::TempFolder folder{"velarkin-one-reader"};
            const fs::path at = folder / r.file;
            place_odd_file(p.kind, at);
            const Said answer = said_within([&] { return r.read(folder.path()); }, at);
            EXPECT_TRUE(answer.in_time) << "still reading after 5 s";
            const std::string said = r.logged ? log.take() : answer.text;
            if (r.logged) {
                EXPECT_EQ(answer.text, "");
            }
            // One sentence that names the path and says why.
            if (r.names_path) {
                EXPECT_NE(said.find(at.string()), std::string::npos) << said;
            }
            EXPECT_NE(said.find(p.reason), std::string::npos) << said;
            if (p.kind == OddKind::too_big && !r.bound.empty()) {
                EXPECT_NE(said.find(r.bound), std::string::npos) << said;
            }
            EXPECT_EQ(said.find('\n'), r.logged ? said.size() - 1 : std::string::npos) << said;
            EXPECT_LT(answer.secs, 1.0) << said;
            log.take();
        }
    }
}

// The kept best of a track build is read within a replay's bound: a sparse
// gigabyte in its place is refused by its size, said once, and kept where
// it lies (its bytes are no run to set aside).
TEST(OneReader, TheKeptBestIsReadWithinAReplaysBound) {
    SaidLines log;
    const common::testing::TempFolder folder{"velarkin-one-reader"};
    const game::race::TrackHash hash{};
    const auto path = client::content::records::record_path(folder.path(), "loop", hash);
    ASSERT_TRUE(path) << path.error().message;
    place_odd_file(OddKind::too_big, *path);
    const Said answer = said_within(
        [&] {
            const auto best = client::content::records::load_personal_best(folder.path(), "loop", hash);
            return best ? std::string("a best") : std::string();
        },
        *path);
    EXPECT_TRUE(answer.in_time) << "still reading after 5 s";
    EXPECT_EQ(answer.text, "");
    EXPECT_LT(answer.secs, 1.0);
    const std::string said = log.take();
    EXPECT_EQ(said,
              fmt::format("cannot read personal best {}: it holds more than {} bytes, the most such a file "
                          "may hold\n",
                          path->string(), game::race::max_replay_file_size));
    EXPECT_TRUE(fs::exists(*path));
}

TEST(OneReader, ATrackFilesDigestIsNoneForWhatIsNotARegularFile) {
    for (const OddFile& p : ODD_FILES) {
        SCOPED_TRACE(p.name);
        const common::testing::TempFolder folder{"velarkin-one-reader"};
        const fs::path at = folder / "map.glb";
        place_odd_file(p.kind, at);
        const Said said = said_within(
            [&] {
                return client::content::track_store::sha_of_file(at) ? std::string("a digest")
                                                                     : std::string();
            },
            at);
        EXPECT_TRUE(said.in_time) << "still hashing after 5 s";
        EXPECT_EQ(said.text, "");
    }
    // A file of the track is still hashed.
    const common::testing::TempFolder folder{"velarkin-one-reader"};
    std::ofstream(folder / "map.glb", std::ios::binary) << "abc";
    EXPECT_EQ(client::content::track_store::sha_of_file(folder / "map.glb"),
              client::content::track_store::sha_of(std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
