// The client's readers of outside bytes fed mutations of their own good
// inputs through the shared mutation helper: settings.json, the music bag's
// place (music.json), the update manifest, the records service's description
// of a track, a zstd download, a release archive, the saved sign-in and the
// website's replies. Each input gives a value or an error, holds at most
// 64 MiB while it is read, and never stops the program; where a reader takes
// an input, what it read agrees with a reference reading of the same bytes
// or writes back and reads again equal.
//
// Each reader runs a bounded count of inputs (printed as "fuzz <reader>: …").
// VELARKIN_FUZZ_SECONDS=<n> runs each for n seconds instead, and
// VELARKIN_FUZZ_SEED picks another sequence; scripts/fuzz runs long campaigns.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <zstd.h>
#include <zstd_errors.h>
#include <nlohmann/json.hpp>

#include "client/account/replies.hpp"
#include "client/account/token_file.hpp"
#include "client/account/updater/manifest.hpp"
#include "client/account/updater/unpack.hpp"
#include "client/audio/music/playlist.hpp"
#include "client/content/byte_stream.hpp"
#include "client/content/track_files.hpp"
#include "client/content/track_store.hpp"
#include "client/settings/game_settings.hpp"
#include "client/tests/account/updater/support/updater_fixture.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/log.hpp"
#include "common/tests/support/mutation.hpp"
#include "common/tests/support/panic_text.hpp"
#include "game/tests/support/json_reference.hpp"
#include "game/tests/support/json_tokens.hpp"
#include "game/track/sha256.hpp"
#include "server/tests/support/campaign_maps.hpp"

namespace client {
namespace {

namespace fs = std::filesystem;
using common::testing::Bytes;
using common::testing::fuzz_reader;
using common::testing::fuzz_text_reader;
using content_tests::TempFolder;
using game::tests::reference_tree;
using Json = nlohmann::json;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// ---- settings.json ---------------------------------------------------------

TEST(ClientReaderFuzz, MutatedSettingsFilesAreReadOrSetAside) {
    settings::GameSettings tuned;
    tuned.muted = {"Ann", "B\xc3\xb6"};
    tuned.tyre_tread = "slick";
    const Json compact = Json::parse(tuned.to_text());
    const std::vector<std::string> seeds = {tuned.to_text(), settings::GameSettings{}.to_text(),
                                            compact.dump(), R"({"fov": 80, "vsync": true, "fxaa": false})"};
    TempFolder folder;
    fuzz_text_reader("settings.json", seeds, 150, 20270110,
                     [&](const std::string& text) {
                         const auto read = settings::GameSettings::from_json(text);
                         if (read) {
                             // What reads writes back to a file that reads to the same record.
                             const auto again = settings::GameSettings::from_json(read->to_text());
                             EXPECT_TRUE(again) << again.error().message;
                             if (again) {
                                 EXPECT_EQ(*again, *read);
                             }
                         } else {
                             EXPECT_FALSE(read.error().message.empty());
                         }
                         // The file as the game starts with it: the record read, or the
                         // defaults with the file kept aside; never a stop.
                         write_bytes(folder.path() / "settings.json", text);
                         fs::remove(folder.path() / "settings.json.bad");
                         settings::GameSettings loaded;
                         EXPECT_EQ(common::testing::panic_text(
                                       [&] { loaded = settings::GameSettings::load_from(folder.path()); }),
                                   "");
                         EXPECT_EQ(loaded, read ? *read : settings::GameSettings{});
                         EXPECT_EQ(fs::exists(folder.path() / "settings.json.bad"), !read);
                         return read.has_value();
                     },
                     {.tokens = game::tests::json_tokens});
}

// ---- music.json ------------------------------------------------------------

TEST(ClientReaderFuzz, MutatedMusicPlacesAreTakenOnlyWhenTheyFit) {
    using namespace audio::music;
    const Playlist& playlist = Playlist::built_in();
    const std::size_t count = playlist.songs.size();
    ASSERT_GE(count, 2u);
    const std::string key = catalogue_key(playlist);
    const std::vector<std::string> seeds = {
        bag_state_text({key, {1, 0}, 1, 0, 0x9e3779b97f4a7c15ull}),
        bag_state_text({key, {}, std::nullopt, std::nullopt, 7}),
        bag_state_text({std::string(64, 'a'), {0}, 0, std::nullopt, 18446744073709551615ull}),
    };
    TempFolder folder;
    const fs::path path = folder.path() / "music.json";
    fuzz_text_reader("music.json", seeds, 400, 20270111,
                     [&](const std::string& text) {
                         const auto state = parse_bag_state(text);
                         if (state) {
                             // The game writes only its own catalogue's key,
                             // hexadecimal digits, unquoted: the place written
                             // with it reads the same.
                             BagState own = *state;
                             own.catalogue = key;
                             const std::string written = bag_state_text(own);
                             const auto again = parse_bag_state(written);
                             EXPECT_TRUE(again) << again.error().message;
                             if (again) {
                                 EXPECT_EQ(bag_state_text(*again), written);
                             }
                             const Json tree = reference_tree(text);
                             EXPECT_FALSE(tree.is_discarded()) << text;
                             if (tree.is_object() && tree.contains("catalogue")) {
                                 EXPECT_EQ(tree["catalogue"], state->catalogue);
                             }
                         }
                         // Restored, the bag holds only places of this playlist's songs.
                         write_bytes(path, text);
                         SongChoice bag = SongChoice::seeded(count);
                         const SongChoice before = bag;
                         bag.restore(playlist, path);
                         std::vector<std::size_t> sorted = bag.order;
                         std::sort(sorted.begin(), sorted.end());
                         EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << text;
                         EXPECT_TRUE(sorted.empty() || sorted.back() < count) << text;
                         EXPECT_TRUE(!bag.last || *bag.last < count) << text;
                         EXPECT_TRUE(!bag.before_last || *bag.before_last < count) << text;
                         if (!state || state->catalogue != key) {
                             EXPECT_EQ(bag.order, before.order);
                             EXPECT_EQ(bag.rng, before.rng);
                         }
                         for (int i = 0; i < 3; ++i) {
                             const auto next = bag.pick();
                             EXPECT_TRUE(next && *next < count);
                         }
                         return state.has_value();
                     },
                     {.tokens = game::tests::json_tokens});
}

// ---- the update manifest ---------------------------------------------------

TEST(ClientReaderFuzz, MutatedManifestsAreReadLineByLine) {
    const std::vector<std::string> seeds = {
        "version=1.4\nhash=0123456789ab\nlinux_sha256=" + std::string(64, 'c') +
            "\nlinux_bytes=52428800\nbuilt_unix=1798675200\n",
        "version= 2.0 beta\r\nhash=ffff\r\n\r\nnote=x=y\r\nlinux_sha256=ab\r\nlinux_bytes=+1\r\n",
    };
    std::vector<std::string> tokens = {
        "=", "\n", "\r\n", "+", "linux_bytes=", "built_unix=", "hash=", "version=", "18446744073709551616"};
    fuzz_text_reader("update manifest", seeds, 2000, 20270112,
                     [](const std::string& text) {
                         const auto manifest = account::updater::parse_manifest(text);
                         if (!manifest) {
                             EXPECT_TRUE(manifest.error().starts_with("the manifest")) << manifest.error();
                             return false;
                         }
                         EXPECT_NE(manifest->bytes, 0u);
                         // Each field is the value of its key's first line, and the
                         // manifest written out line by line reads the same.
                         EXPECT_EQ(account::updater::manifest_field(text, "hash"), manifest->hash);
                         EXPECT_EQ(account::updater::manifest_field(text, "version"), manifest->version);
                         const std::string written = fmt::format(
                             "version={}\nhash={}\nlinux_sha256={}\nlinux_bytes={}\nbuilt_unix={}\n",
                             manifest->version, manifest->hash, manifest->sha256, manifest->bytes,
                             manifest->built_unix);
                         const auto again = account::updater::parse_manifest(written);
                         EXPECT_TRUE(again) << again.error();
                         if (again) {
                             EXPECT_EQ(*again, *manifest) << written;
                         }
                         return true;
                     },
                     {.tokens = tokens});
}

// ---- the records service's description of a track -------------------------

TEST(ClientReaderFuzz, MutatedTrackDescriptionsNameOnlyTheTracksOwnFiles) {
    using content::track_store::TRACK_FILES;
    Json files = Json::array();
    std::uint64_t size = 1000;
    for (const std::string_view name : TRACK_FILES) {
        const std::string text(name);
        const auto digest =
            game::track::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        files.push_back({{"name", name}, {"sha256", content::sha_hex(digest)}, {"bytes", size += 777}});
    }
    Json reordered = {{"files", files}, {"folder", "pack/loop"}, {"track", "0002"}, {"note", {1, 2}}};
    std::reverse(reordered["files"].begin(), reordered["files"].end());
    const std::vector<std::string> seeds = {
        Json{{"track", "0002"}, {"folder", "pack/loop"}, {"files", files}}.dump(),
        reordered.dump(1),
    };
    std::vector<std::string> tokens = game::tests::json_tokens;
    tokens.insert(tokens.end(), {"\"folder\": \"../..\", ", "\"bytes\": -1", "\"name\": \"map.glb\", "});
    fuzz_text_reader(
        "track descriptions", seeds, 1500, 20270113,
        [](const std::string& text) {
            const auto read = content::track_store::backend::description_of("0002", "pack/loop", "u", text);
            if (const auto* failure = std::get_if<content::track_store::Failure>(&read)) {
                EXPECT_FALSE(failure->detail.empty());
                return false;
            }
            // Each file is the first entry of its name, as the text says it.
            const auto& got = std::get<std::vector<content::track_store::ServiceFile>>(read);
            // The reader parses with nlohmann, which ends the text at a NUL
            // byte: what it takes is the document before one.
            const Json doc = reference_tree(std::string_view(text).substr(0, text.find('\0')));
            EXPECT_FALSE(doc.is_discarded());
            if (doc.is_discarded() || got.size() != std::size(TRACK_FILES)) {
                ADD_FAILURE() << got.size() << " files from " << text;
                return true;
            }
            if (!doc.is_object()) return true;
            EXPECT_EQ(doc["folder"], "pack/loop");
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].name, TRACK_FILES[i]);
                const auto entry = std::find_if(doc["files"].begin(), doc["files"].end(), [&](const Json& e) {
                    return e.is_object() && e.value("name", Json()) == TRACK_FILES[i];
                });
                if (entry == doc["files"].end()) {
                    ADD_FAILURE() << TRACK_FILES[i] << " is taken but not listed: " << text;
                    continue;
                }
                std::string hash = (*entry)["sha256"].get<std::string>();
                std::transform(hash.begin(), hash.end(), hash.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                EXPECT_EQ(content::sha_hex(got[i].sha256), hash);
                EXPECT_EQ(got[i].bytes, (*entry)["bytes"].get<std::uint64_t>());
            }
            return true;
        },
        {.tokens = tokens});
}

// ---- a zstd download -------------------------------------------------------

TEST(ClientReaderFuzz, MutatedZstdStreamsUnpackAsTheWholeFrameDoes) {
    Bytes plain;
    for (int i = 0; i < 6000; ++i) plain.push_back(static_cast<std::uint8_t>(i % 251 ^ i / 97));
    Bytes repeated(20000, 0x5A);
    const Bytes two = server::testing::zstd_pack(plain);
    Bytes frames = server::testing::zstd_pack(repeated);
    frames.insert(frames.end(), two.begin(), two.end());
    const std::vector<Bytes> seeds = {two, frames, server::testing::zstd_pack(Bytes{})};
    // What one input may unpack to before the comparison gives up on it.
    constexpr std::size_t most = std::size_t{4} << 20;
    std::vector<std::uint8_t> reference(most + 1);
    fuzz_reader("zstd streams", seeds, 1500, 20270114, [&](const Bytes& packed) {
        content::MemoryStream inner(packed);
        auto stream = content::ZstdStream::open(inner);
        if (!stream) {
            EXPECT_TRUE(stream.error().not_zstd);
            EXPECT_FALSE(stream.error().text.empty());
            return false;
        }
        Bytes out;
        std::vector<std::uint8_t> piece(4096);
        std::optional<std::string> broke;
        while (out.size() <= most) {
            const auto got = (*stream)->read(piece);
            if (!got) {
                broke = got.error();
                break;
            }
            if (*got == 0) break;
            out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
        }
        if (out.size() > most) return false;
        // The stream refuses more than the whole-buffer decoder (a block
        // larger than its frame's window, a window past 128 MiB); what it
        // takes, it unpacks as that decoder does, but for one case:
        // libzstd's stream decoder takes a compressed block of no bytes for
        // the end of its frame, which the whole-buffer decoder calls
        // corrupt. What such a stream gives is short of what the records
        // service said, and its digest and size refuse it (`save_verified`).
        if (broke) return false;
        const std::size_t whole =
            ZSTD_decompress(reference.data(), reference.size(), packed.data(), packed.size());
        if (ZSTD_isError(whole)) {
            EXPECT_EQ(ZSTD_getErrorCode(whole), ZSTD_error_corruption_detected) << ZSTD_getErrorName(whole);
        } else {
            EXPECT_EQ(whole, out.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin(), reference.begin() + whole));
        }
        return true;
    });
}

// ---- a release archive -----------------------------------------------------

// Every entry under a folder: a file's size and mode, a link's target.
std::map<std::string, std::string> listing(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path rel = it->path().lexically_relative(folder);
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        out[rel.string()] = S_ISLNK(st.st_mode) ? "-> " + fs::read_symlink(it->path(), error).string()
                                                : fmt::format("{:o} {}", st.st_mode, st.st_size);
    }
    return out;
}

// How many files this process holds open.
std::size_t open_files() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(ClientReaderFuzz, MutatedArchivesUnpackOnlyInsideTheirFolder) {
    using namespace account::updater::test_support;
    const std::vector<Bytes> seeds = {
        bytes_of(make_zip({folder("velarkin/"), file("velarkin/velarkin", "#!/bin/sh\necho hi\n", 0755),
                           file("velarkin/data/a.txt", std::string(3000, 'a')),
                           link("velarkin/lib/now", "../data/a.txt")})),
        bytes_of(make_zip({{.name = "velarkin/readme", .content = "stored", .store = true},
                           file("velarkin/x/../y/z", "z", 0644)})),
    };
    TempFolder base;
    const fs::path archive = base.path() / "download.zip";
    const fs::path work = base.path() / "work";
    const fs::path outside = base.path() / "outside";
    fs::create_directories(outside);
    write_bytes(outside / "kept", "kept");
    const auto outside_before = listing(outside);
    const account::updater::desktop::UnpackLimits limits{.entries = 64, .bytes = 1 << 20};
    fuzz_reader("release archives", seeds, 400, 20270115, [&](const Bytes& zip) {
        write_bytes(archive, std::string_view(reinterpret_cast<const char*>(zip.data()), zip.size()));
        std::error_code error;
        fs::remove_all(work, error);
        fs::create_directories(work);
        const std::size_t open_before = open_files();
        const auto unpacked = account::updater::desktop::unpack(archive, work, limits);
        // Whatever came, the unpack closed every file it opened.
        EXPECT_EQ(open_files(), open_before) << (unpacked ? "" : unpacked.error());
        if (!unpacked) {
            const std::string& why = unpacked.error();
            EXPECT_TRUE(why.starts_with("opening the download: ") ||
                        why.starts_with("reading the download: ") ||
                        why.starts_with("unpacking the download: "))
                << why;
        }
        // Whatever came, nothing changed outside the folder, no file is
        // larger than the limit allows, none may be written by others or
        // run as another, and every link leads inside the build's folder.
        EXPECT_EQ(listing(outside), outside_before);
        EXPECT_EQ(listing(base.path()).count("outside/../x"), 0u);
        std::uint64_t total = 0;
        const auto inside = listing(work);
        EXPECT_LE(inside.size(), 2 * limits.entries + 1);
        for (const auto& [rel, what] : inside) {
            const fs::path at = work / rel;
            struct stat st {};
            if (::lstat(at.c_str(), &st) != 0) {
                ADD_FAILURE() << rel << " is listed but cannot be looked at";
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                const fs::path target = (at.parent_path() / fs::read_symlink(at, error)).lexically_normal();
                EXPECT_TRUE(target.string().starts_with((work / "velarkin").string())) << rel << " " << what;
            } else if (S_ISREG(st.st_mode)) {
                total += static_cast<std::uint64_t>(st.st_size);
                EXPECT_EQ(st.st_mode & (S_ISUID | S_ISGID | S_IWOTH), 0u) << rel;
            }
        }
        EXPECT_LE(total, limits.bytes);
        return unpacked.has_value();
    });
}

// ---- the saved sign-in -----------------------------------------------------

struct Logged {
    std::vector<std::string> lines;
    static void sink(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<Logged*>(user)->lines.emplace_back(message);
    }
};

TEST(ClientReaderFuzz, MutatedSignInFilesGiveTheTokenOrNobodyAndNeverLogIt) {
    const std::string token = "s3cr3t-Token_9f8e7d6c5b4a";
    const std::vector<std::string> seeds = {
        account::token_document(token),
        R"( {"note": [1, {"x": null}], "token": "s3cr3t-Token_9f8e7d6c5b4a"} )",
        R"(["s3cr3t-Token_9f8e7d6c5b4a"])"};
    TempFolder folder;
    Logged logged;
    common::log::set_test_sink(&Logged::sink, &logged);
    fuzz_text_reader(
        "sign-in token file", seeds, 800, 20270116,
        [&](const std::string& text) {
            write_bytes(folder.path() / account::TOKEN_FILE, text);
            logged.lines.clear();
            std::optional<std::string> loaded;
            EXPECT_EQ(common::testing::panic_text([&] { loaded = account::load_token(folder.path()); }), "");
            for (const std::string& line : logged.lines) {
                EXPECT_EQ(line.find("s3cr3t"), std::string::npos) << line;
                EXPECT_EQ(line.find("9f8e7d"), std::string::npos) << line;
            }
            if (!loaded) return false;
            const Json tree = reference_tree(text);
            EXPECT_FALSE(tree.is_discarded()) << text;
            if (tree.is_object() && tree.contains("token")) {
                EXPECT_EQ(tree["token"], *loaded);
            }
            return true;
        },
        {.tokens = game::tests::json_tokens});
    common::log::set_test_sink(nullptr, nullptr);
}

// ---- the website's replies -------------------------------------------------

// One reader of the replies, with good bodies of its own.
struct ReplyReader {
    const char* name;
    std::vector<std::string> seeds;
    bool (*read)(account::BodyView body);
};

template <auto Read>
bool reads(account::BodyView body) {
    const auto reply = Read(body);
    if (!reply) {
        EXPECT_FALSE(reply.error().message.empty());
    }
    return reply.has_value();
}

TEST(ClientReaderFuzz, MutatedWebsiteRepliesAreReadWholeOrRefused) {
    using namespace account;
    const ReplyReader readers[] = {
        {"me", {R"({"username":"Ann"})", R"(["Ann"])"}, reads<read_me>},
        {"link start", {R"({"code":"ABCD-1234"})"}, reads<read_link_start>},
        {"link poll",
         {R"({"ready":true,"token":"t","username":"Ann"})", R"({"ready":false})"},
         reads<read_link_poll>},
        {"ticket", {R"({"ticket":"tk-1"})"}, reads<read_ticket_reply>},
        {"progress",
         {R"({"tracks":[{"track":"0001","best":45000,"finishes":3},["0002",1,1]]})"},
         reads<read_progress>},
        {"settings doc",
         {R"({"settings":"{\"fov\":80}","updated_at":-5,"flag":"DE"})", R"(["{}", 0, null])"},
         reads<read_settings_doc>},
        {"settings stored", {R"({"flag":null})", R"({"flag":"FI"})"}, reads<read_settings_stored>},
        {"cards", {R"([[1,2,3,4],{"place":5,"ranked_total":6,"score":7,"records":8}])"}, reads<read_cards>},
        {"records",
         {R"({"records":[["t","Ann","DE",5],{"track":"u","driver":"Bo","flag":"","time":7}]})"},
         reads<read_records>},
        {"in line", {R"({"queued":12,"ahead":3,"wait_secs":1.5})"}, reads<read_in_line>},
        {"run outcome",
         {R"({"time":1234,"previous_best":null,"personal_best":true,"place":2,"drivers":3,"kept":false})"},
         reads<read_run_outcome>},
        {"ghost header",
         {R"({"driver":"Ann","flag":"DE","time":5,"car_style":null})"},
         reads<read_ghost_header>},
        {"track tiers", {R"({"track":"t","counts":[1,2,3,4,5]})"}, reads<read_track_tiers>},
        {"track likes", {R"({"track":"t","up":4,"down":1})"}, reads<read_track_likes>},
        {"ranked rating",
         {R"({"mu":25.5,"sigma":8.1,"display":1500,"division":"gold","matches":9})"},
         reads<read_ranked_rating>},
        {"running match", {R"({"match_key":"m1","drivers":["Ann","Bo"]})"}, reads<read_running_match>},
        {"ranked me",
         {R"({"rating":{"mu":25,"sigma":8,"display":0,"division":"","matches":0},"running":{"match_key":"k","drivers":[]}})",
          R"({"rating":[1,2,3,"d",4],"running":null})"},
         reads<read_ranked_me>},
        {"track build", {R"({"matches":true})"}, reads<read_track_build>},
        {"ratings",
         {R"({"ratings":[{"track":"t","up":1,"down":2}],"mine":{"t":"up","u":{"down":null}},"tiers":[{"track":"t","counts":[0,0,1,0,0]}],"my_tiers":{"t":"gold"}})",
          R"({"ratings":[]})"},
         reads<read_ratings>},
        {"vote reply",
         {R"({"vote":"down","up":0,"down":1})", R"({"vote":null,"up":3,"down":0})"},
         reads<read_vote_reply>},
        {"tier vote reply", {R"({"tier":"gold","counts":[1,0,0,0,2]})"}, reads<read_tier_vote_reply>},
        {"ghost",
         {std::string(R"({"driver":"Ann","flag":"","time":9})") + "\n\x01\x02replay", R"(["Bo","SE",12,null])"
                                                                                      "\n"},
         [](BodyView body) { return split_ghost(body).has_value(); }},
    };
    std::uint64_t seed = 20270117;
    for (const ReplyReader& reader : readers) {
        std::vector<Bytes> seeds;
        for (const std::string& s : reader.seeds) seeds.push_back(bytes_of(s));
        fuzz_reader(std::string("website reply: ") + reader.name, seeds, 150, seed++,
                    [&](const Bytes& body) {
                        const bool taken = reader.read(body);
                        // A reply read whole is one well-formed JSON value (the
                        // ghost's up to its first line break).
                        std::string text(body.begin(), body.end());
                        if (std::string_view(reader.name) == "ghost") text = text.substr(0, text.find('\n'));
                        if (taken) {
                            EXPECT_FALSE(reference_tree(text).is_discarded()) << reader.name << ": " << text;
                        }
                        return taken;
                    },
                    {.tokens = game::tests::json_tokens});
        if (::testing::Test::HasFailure()) return;
    }
}

}  // namespace
}  // namespace client
