#include "client/content/track_store.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "client/content/byte_stream.hpp"
#include "client/tests/content/track_store_support.hpp"

namespace client::content {
namespace {

using content::track_store::Failure;
using content_tests::InFolder;
using content_tests::read_file;
using content_tests::TempFolder;
using content_tests::write_file;
using track_store_tests::answer_of;
using track_store_tests::Bytes;
using track_store_tests::drop_and_wait;
using track_store_tests::failure_of;
using track_store_tests::fetch_to_end;
using track_store_tests::files_of;
using track_store_tests::SharedLog;
using track_store_tests::TrackBuild;
namespace fs = std::filesystem;

// The .part files left anywhere below the folder.
std::vector<fs::path> parts_below(const fs::path& root) {
    std::vector<fs::path> out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path().extension() == ".part") out.push_back(it->path());
    }
    return out;
}

TEST(TrackFetch, AMissingMapIsFetchedOnceUnpackedAndAGoodTrackCostsOneRequest) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    build.serve(site);
    build.write_here();
    fs::remove(build.rel("map.glb"));

    const content::track_store::Answer first = fetch_to_end(site, build.id);
    ASSERT_TRUE(files_of(first)) << (failure_of(first) ? failure_of(first)->text() : "stopped");
    EXPECT_EQ(files_of(first)->track, build.id);
    EXPECT_EQ(files_of(first)->map, build.map);
    EXPECT_EQ(read_file(build.rel("map.glb")), track_store_tests::text_of(build.map)) << "kept unpacked";
    EXPECT_FALSE(fs::exists(build.rel("map.glb.zst")));
    EXPECT_EQ(site.records().count("GET", "/api/game/track"), 1u);
    EXPECT_EQ(site.website().count("GET", build.served("map.glb")), 1u);
    EXPECT_EQ(site.website().log().size(), 1u) << "the five good files are not fetched";
    EXPECT_TRUE(log.has(fmt::format("fetching {} (0 MB) from {}{}", build.rel("map.glb"),
                                    site.website().base(), build.served("map.glb"))));
    EXPECT_EQ(
        log.count_starting(fmt::format("fetched {} ({} bytes) in ", build.rel("map.glb"), build.map.size())),
        1u);

    const content::track_store::Answer again = fetch_to_end(site, build.id);
    ASSERT_TRUE(files_of(again));
    EXPECT_EQ(site.records().count("GET", "/api/game/track"), 2u);
    EXPECT_EQ(site.website().log().size(), 1u) << "nothing downloaded for six good files";
    EXPECT_TRUE(parts_below(work.path()).empty());
}

TEST(TrackFetch, ADescriptionThatCannotServeFailsWithItsSentenceAndDownloadsNothing) {
    const TrackBuild build = TrackBuild::of(0);
    const std::string t = build.id;
    const auto with_file = [&](std::string_view name, const char* key, nlohmann::json value) {
        nlohmann::json d = build.description();
        for (auto& f : d["files"]) {
            if (f["name"] == name) f[key] = value;
        }
        return d.dump();
    };
    const auto without_file = [&](std::string_view name) {
        nlohmann::json d = build.description();
        nlohmann::json kept = nlohmann::json::array();
        for (auto& f : d["files"]) {
            if (f["name"] != name) kept.push_back(f);
        }
        d["files"] = kept;
        return d.dump();
    };
    const std::string long_line(500, 'e');
    const std::string upper = [&] {
        std::string h = sha_hex(game::track::sha256(build.map));
        for (char& c : h) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return h;
    }();
    nlohmann::json no_track = build.description();
    no_track.erase("track");
    nlohmann::json hostile = build.description();
    hostile["folder"] = "../../x";
    nlohmann::json no_folder = build.description();
    no_folder.erase("folder");
    nlohmann::json no_files = build.description();
    no_files["files"] = "none";

    struct Case {
        const char* what;
        std::string track;
        std::optional<testing::Reply> reply;  // none: the records service cannot be reached
        std::string detail;                   // exact, or the start when `prefix`
        bool prefix = false;
    };
    const std::string gave = fmt::format("the records service gave map.glb of track {} ", t);
    const std::vector<Case> cases = {
        {"no such track", "nope", testing::Reply{}, "there is no campaign track nope"},
        {"unreachable", t, std::nullopt, "the records service could not be reached: ", true},
        {"a 500", t, testing::Reply{.status = 500, .body = long_line + "\nsecond line"},
         "the records service answered 500: " + std::string(200, 'e')},
        {"no JSON", t, testing::Reply{.body = "<html>"},
         "the records service's answer does not parse: ", true},
        {"cut off", t, testing::Reply{.body = build.description().dump(), .cut = true},
         "the records service's answer was cut off: ", true},
        {"no track", t, testing::Reply{.body = no_track.dump()},
         fmt::format("the records service answered about track \"\", not {}", t)},
        {"no folder", t, testing::Reply{.body = no_folder.dump()},
         fmt::format("the records service named no folder for track {}", t)},
        {"a folder outside the track's", t, testing::Reply{.body = hostile.dump()},
         fmt::format("the records service named the folder \"../../x\" for track {}, not {}", t,
                     build.folder)},
        {"files not a list", t, testing::Reply{.body = no_files.dump()},
         fmt::format("the records service listed no files for track {}", t)},
        {"racing line missing", t, testing::Reply{.body = without_file("racing_line.json")},
         fmt::format("the records service does not hold racing_line.json of track {}, so nothing can play it",
                     t)},
        {"hash of 63", t, testing::Reply{.body = with_file("map.glb", "sha256", upper.substr(1))},
         gave + fmt::format("the hash \"{}\", which is not a sha256", upper.substr(1))},
        {"hash of 65", t, testing::Reply{.body = with_file("map.glb", "sha256", upper + "0")},
         gave + fmt::format("the hash \"{}0\", which is not a sha256", upper)},
        {"hash not hex", t, testing::Reply{.body = with_file("map.glb", "sha256", std::string(64, 'g'))},
         gave + fmt::format("the hash \"{}\", which is not a sha256", std::string(64, 'g'))},
        {"bytes -1", t, testing::Reply{.body = with_file("map.glb", "bytes", -1)}, gave + "no size"},
        {"bytes 1.5", t, testing::Reply{.body = with_file("map.glb", "bytes", 1.5)}, gave + "no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder work;
        InFolder in(work.path());
        testing::SiteStandIn site;
        if (c.reply) site.records().script("GET", "/api/game/track", {*c.reply});
        std::optional<content::track_files::Fetch> fetch = content::track_files::fetch(
            site.website().base(), c.reply ? site.records().base() : std::string("http://127.0.0.1:1"),
            c.track, "data/maps/x/map.glb");
        const auto answer = answer_of(*fetch);
        ASSERT_TRUE(drop_and_wait(fetch));
        ASSERT_TRUE(answer);
        const Failure* failure = failure_of(*answer);
        ASSERT_TRUE(failure);
        if (c.prefix) {
            EXPECT_TRUE(failure->detail.starts_with(c.detail)) << failure->detail;
        } else {
            EXPECT_EQ(failure->detail, c.detail);
        }
        EXPECT_FALSE(failure->fatal);
        EXPECT_TRUE(site.website().log().empty());
        EXPECT_EQ(site.records().log().size(), c.track == t && c.reply ? 1u : 0u);
        EXPECT_FALSE(fs::exists("data")) << "nothing written";
        EXPECT_FALSE(fs::exists("x")) << "where data/maps/../../x leads";
    }

    // Upper-case digits are a digest like any other.
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    build.write_here();
    build.serve(site);
    site.records().script("GET", "/api/game/track", {{.body = with_file("map.glb", "sha256", upper)}});
    EXPECT_TRUE(files_of(fetch_to_end(site, t)));
    EXPECT_TRUE(site.website().log().empty());
}

TEST(TrackFetch, ADownloadThatIsNotTheServicesFileLeavesTheOldCopyWhole) {
    const TrackBuild build = TrackBuild::of(1);
    const TrackBuild other = TrackBuild::of(1, "b");
    const Bytes& good = build.files[0].second;
    const std::string good_text = track_store_tests::text_of(good);

    struct Case {
        const char* what;
        std::string file;  // the one served wrongly
        testing::Reply reply;
        bool prefix;  // the expected text is the detail's start
        bool fatal;
    };
    const auto at = [&](testing::SiteStandIn& site, std::string_view name) {
        return site.website().base() + build.served(name);
    };
    struct Made {
        Case c;
        std::function<std::string(testing::SiteStandIn&)> expected;
    };
    const auto sha = [](const std::string& text) {
        return sha_hex(game::track::sha256(track_store_tests::bytes_of(text)));
    };
    const std::string short_text = good_text.substr(0, good_text.size() - 1);
    const std::vector<Made> cases = {
        {{"a 404", "author.replay", {.status = 404, .body = "gone"}, false, false},
         [&](testing::SiteStandIn& s) {
             return fmt::format("the website answered 404 for {}", at(s, "author.replay"));
         }},
        {{"one byte short", "author.replay", {.body = short_text}, false, true},
         [&](testing::SiteStandIn& s) {
             return fmt::format(
                 "what came down is not the file the records service holds.\nwanted {} ({} bytes)\n"
                 "got    {} ({} bytes)\nthe website at {} is not serving the build the records "
                 "service checks runs against: upload the tracks with `deploy tracks`",
                 sha(good_text), good.size(), sha(short_text), short_text.size(), at(s, "author.replay"));
         }},
        {{"one byte long", "author.replay", {.body = good_text + "!"}, false, true},
         [&](testing::SiteStandIn& s) {
             return fmt::format("it is longer than the {} bytes the records service holds ({})", good.size(),
                                at(s, "author.replay"));
         }},
        {{"cut off", "author.replay", {.body = good_text, .cut = true}, true, false},
         [&](testing::SiteStandIn&) -> std::string {
             return fmt::format("it was cut off after {} bytes: ", good.size());
         }},
        {{"no zstd frame", "map.glb", {.body = track_store_tests::text_of(build.map)}, true, true},
         [&](testing::SiteStandIn&) -> std::string { return "the packed map is not a zstd frame: "; }},
    };
    for (const Made& m : cases) {
        const Case& c = m.c;
        SCOPED_TRACE(c.what);
        TempFolder work;
        InFolder in(work.path());
        testing::SiteStandIn site;
        // An older build lies here; the new one is fetched over it.
        other.write_here();
        build.serve(site);
        site.website().script("GET", build.served(c.file), {c.reply});
        const std::string before = read_file(build.rel(c.file));

        const content::track_store::Answer answer = fetch_to_end(site, build.id);
        const Failure* failure = failure_of(answer);
        ASSERT_TRUE(failure);
        const std::string expected = m.expected(site);
        if (c.prefix) {
            EXPECT_TRUE(failure->detail.starts_with(expected)) << failure->detail;
        } else {
            EXPECT_EQ(failure->detail, expected);
        }
        if (c.file == "map.glb") {
            EXPECT_TRUE(failure->detail.ends_with(fmt::format(" ({})", at(site, "map.glb"))))
                << failure->detail;
        }
        EXPECT_EQ(failure->fatal, c.fatal);
        EXPECT_EQ(failure->file, build.rel(c.file));
        EXPECT_EQ(failure->from, at(site, c.file));
        EXPECT_EQ(read_file(build.rel(c.file)), before) << "the old copy is whole";
        EXPECT_TRUE(parts_below(work.path()).empty());
    }
}

TEST(TrackFetch, ARecordingOfAnotherBuildOfTheMapIsRefusedNamingBothHashes) {
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    TrackBuild build = TrackBuild::of(2);
    const TrackBuild other = TrackBuild::of(2, "b");
    ASSERT_NE(build.drive, other.drive);
    build.file("silver.replay") = other.file("silver.replay");
    build.serve(site);

    const content::track_store::Answer answer = fetch_to_end(site, build.id);
    const Failure* failure = failure_of(answer);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->detail,
              fmt::format("this recording was driven on a build of the track the car drives differently.\n"
                          "recording {}\nmap {}",
                          sha_hex(other.drive), sha_hex(build.drive)));
    EXPECT_EQ(failure->file, build.rel("silver.replay"));
    EXPECT_FALSE(failure->fatal);
    EXPECT_EQ(read_file(build.rel("silver.replay")), track_store_tests::text_of(other.file("silver.replay")))
        << "the files themselves match what the service holds";
}

TEST(TrackFetch, DroppingTheFetchStopsALongDownloadAndLeavesNothingBehind) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    constexpr std::size_t big = std::size_t{64} << 20;
    nlohmann::json d = build.description();
    d["files"][0]["bytes"] = big;
    d["files"][0]["sha256"] = std::string(64, 'a');
    build.serve(site, d);
    site.website().script("GET", build.served("author.replay"), {{.oversized = big, .chunk_delay_ms = 2}});

    std::optional<content::track_files::Fetch> fetch = content::track_files::fetch(
        site.website().base(), site.records().base(), build.id, build.rel("map.glb"));
    const auto until = std::chrono::steady_clock::now() + track_store_tests::PATIENCE;
    while (parts_below(work.path()).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(parts_below(work.path()).empty()) << "the download began";
    EXPECT_FALSE(fetch->take_answer());
    ASSERT_TRUE(drop_and_wait(fetch));

    EXPECT_TRUE(log.has(fmt::format("the download of {} was dropped: nothing wants it any more",
                                    build.rel("author.replay"))));
    EXPECT_TRUE(parts_below(work.path()).empty());
    EXPECT_FALSE(fs::exists(build.rel("author.replay")));
}

TEST(TrackFetch, ASourceTreeNeverReplacesItsOwnTrack) {
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    const TrackBuild here = TrackBuild::of(0, "b");
    fs::create_directories("data/maps/_shared");
    fs::create_directories("game/src/sim");
    here.write_here();
    build.serve(site);

    const content::track_store::Answer answer = fetch_to_end(site, build.id);
    const Failure* failure = failure_of(answer);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->fatal);
    EXPECT_EQ(failure->file, build.rel("author.replay"));
    EXPECT_EQ(failure->from, site.website().base() + build.served("author.replay"));
    EXPECT_TRUE(failure->detail.starts_with(
        fmt::format("this file is built here in the workspace and the records service holds another build of "
                    "it, so it is "
                    "not replaced.\nhere {}\nservice {}\na source build plays the workspace",
                    sha_hex(game::track::sha256(here.files[0].second)),
                    sha_hex(game::track::sha256(build.files[0].second)))))
        << failure->detail;
    EXPECT_TRUE(site.website().log().empty()) << "nothing downloaded";
    EXPECT_EQ(read_file(build.rel("author.replay")), track_store_tests::text_of(here.files[0].second));
}

TEST(TrackFetch, AStoreBuildUsesAMatchingCarriedCopyAndRemovesTheStaleDownload) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    track_store_tests::EnvGuard config("RACING_CONFIG_DIR", (work.path() / "settings").string());
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    const TrackBuild older = TrackBuild::of(0, "b");
    build.write_here("bundled");
    older.write_here(work.path() / "settings" / "downloads");
    build.serve(site);

    const content::track_store::Answer answer = fetch_to_end(site, build.id);
    ASSERT_TRUE(files_of(answer)) << (failure_of(answer) ? failure_of(answer)->text() : "stopped");
    EXPECT_EQ(files_of(answer)->map, build.map);
    EXPECT_TRUE(site.website().log().empty());
    const fs::path stale = work.path() / "settings" / "downloads" / build.rel("map.glb");
    EXPECT_FALSE(fs::exists(stale));
    std::size_t removed = 0;
    for (const std::string& line : log.lines()) {
        removed += line.starts_with("removed ") &&
                   line.ends_with(fmt::format("{}: the copy this game carries is the build wanted",
                                              build.rel("map.glb")));
    }
    EXPECT_EQ(removed, 1u) << "one line for the map";
}

TEST(TrackFetch, ACarriedCopyOfAnotherBuildIsLoggedAndTheServicesBuildKeptBesideIt) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    track_store_tests::EnvGuard config("RACING_CONFIG_DIR", (work.path() / "settings").string());
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    const TrackBuild carried = TrackBuild::of(0, "b");
    build.write_here("bundled");
    // Only the map that comes with the game is of another build.
    write_file(fs::path("bundled") / build.rel("map.glb"), track_store_tests::text_of(carried.map));
    build.serve(site);

    const content::track_store::Answer answer = fetch_to_end(site, build.id);
    ASSERT_TRUE(files_of(answer)) << (failure_of(answer) ? failure_of(answer)->text() : "stopped");
    EXPECT_EQ(files_of(answer)->map, build.map);
    EXPECT_EQ(site.website().log().size(), 1u);
    EXPECT_EQ(log.count_starting(fmt::format("track {} {} that this game carries is of another build",
                                             build.id, build.rel("map.glb"))),
              1u);
    const fs::path kept = work.path() / "settings" / "downloads" / build.rel("map.glb");
    EXPECT_EQ(read_file(kept), track_store_tests::text_of(build.map));
    EXPECT_EQ(read_file(fs::path("bundled") / build.rel("map.glb")), track_store_tests::text_of(carried.map))
        << "what the game carries is never written";
}

TEST(TrackStore, WaitingJobsOfOneGenerationRunInTrackNameOrder) {
    testing::SiteStandIn site;
    // The first job holds the worker while the other two are asked.
    site.records().script("GET", "/api/game/track", {{.status = 500, .delay_ms = 300}, {.status = 500}});
    const auto& maps = content::campaign::maps();
    auto store =
        std::make_unique<content::track_store::TrackStore>(site.website().base(), site.records().base());
    store->ask(maps[2].id);
    const auto until = std::chrono::steady_clock::now() + track_store_tests::PATIENCE;
    while (site.records().log().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    store->ask(maps[1].id);
    store->ask(maps[0].id);
    std::size_t answered = 0;
    while (answered < 3 && std::chrono::steady_clock::now() < until) {
        answered += store->poll().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(answered, 3u);
    const auto log = site.records().log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].target, "/api/game/track?track=" + maps[2].id);
    EXPECT_EQ(log[1].target, "/api/game/track?track=" + maps[0].id);
    EXPECT_EQ(log[2].target, "/api/game/track?track=" + maps[1].id);
    const std::weak_ptr<content::track_store::Shared> shared = store->shared();
    store.reset();
    while (!shared.expired() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(shared.expired());
}

TEST(TrackStore, TicketsAnswerOnceAndOneJobServesEveryAskOfItsTrack) {
    TempFolder work;
    InFolder in(work.path());
    testing::SiteStandIn site;
    const TrackBuild build = TrackBuild::of(0);
    build.write_here();
    build.serve(site);
    site.records().script("GET", "/api/game/track", {{.body = build.description().dump(), .delay_ms = 300}});

    auto store =
        std::make_unique<content::track_store::TrackStore>(site.website().base(), site.records().base());
    const content::track_store::Ticket first = store->ask(build.id);
    const content::track_store::Ticket second = store->ask(build.id);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    EXPECT_TRUE(store->poll().empty()) << "nothing before the job is done";
    std::vector<std::pair<content::track_store::Ticket, content::track_store::Answer>> got;
    const auto until = std::chrono::steady_clock::now() + track_store_tests::PATIENCE;
    while (got.empty() && std::chrono::steady_clock::now() < until) {
        got = store->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, 1u);
    EXPECT_EQ(got[1].first, 2u);
    EXPECT_EQ(files_of(got[0].second), files_of(got[1].second)) << "the one answer, shared";
    EXPECT_TRUE(store->poll().empty()) << "each answer once";
    EXPECT_EQ(site.records().log().size(), 1u) << "one job";
    const std::weak_ptr<content::track_store::Shared> shared = store->shared();
    store.reset();
    const auto gone = std::chrono::steady_clock::now() + track_store_tests::PATIENCE;
    while (!shared.expired() && std::chrono::steady_clock::now() < gone)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(shared.expired());
}

TEST(TrackStore, AddressesLoseTheirTrailingSlashesAndTheRecordsDefaultToTheSite) {
    struct Case {
        const char* site;
        std::optional<std::string_view> records;
        const char* want_site;
        const char* want_records;
    };
    const Case cases[] = {
        {"https://example.test///", std::nullopt, "https://example.test", "https://example.test"},
        {"https://example.test", "https://records.test/", "https://example.test", "https://records.test"},
    };
    for (const Case& c : cases) {
        // A track that is no campaign id ends at once, without a request.
        std::optional<content::track_files::Fetch> fetch =
            content::track_files::fetch(c.site, c.records, "none", "m");
        EXPECT_EQ(fetch->ticket(), 1u);
        {
            const auto shared = fetch->shared().lock();
            ASSERT_TRUE(shared);
            std::lock_guard guard(shared->lock);
            EXPECT_EQ(shared->site, c.want_site);
            EXPECT_EQ(shared->records, c.want_records);
        }
        const auto answer = answer_of(*fetch);
        ASSERT_TRUE(answer && failure_of(*answer));
        EXPECT_EQ(failure_of(*answer)->text(), "none (none): there is no campaign track none");
        ASSERT_TRUE(drop_and_wait(fetch));
    }
}

TEST(TrackStore, AFailureNamesTheTrackThenItsFileAndAddress) {
    const CampaignMap& entry = content::campaign::maps().front();
    struct Case {
        std::string track, file, from, text;
    };
    const Case cases[] = {
        {entry.id, "", "", fmt::format("{} ({}): it broke", entry.name, entry.id)},
        {"elsewhere", "", "", "elsewhere (elsewhere): it broke"},
        {entry.id, "data/f", "http://h/f",
         fmt::format("{} ({}): it broke\nfile data/f\nfrom http://h/f", entry.name, entry.id)},
        {entry.id, "", "http://h/f", fmt::format("{} ({}): it broke\nfrom http://h/f", entry.name, entry.id)},
    };
    for (const Case& c : cases) {
        const Failure f = Failure::make(c.track, c.file, c.from, "it broke");
        EXPECT_EQ(f.text(), c.text);
        EXPECT_FALSE(f.fatal);
    }
}

TEST(TrackStore, FirstLineStopsAtTheBreakAndAt200Characters) {
    EXPECT_EQ(content::track_store::first_line("one\r\ntwo"), "one");
    EXPECT_EQ(content::track_store::first_line("one\ntwo"), "one");
    EXPECT_EQ(content::track_store::first_line(""), "");
    EXPECT_EQ(content::track_store::first_line(std::string(500, 'x')), std::string(200, 'x'));
}

TEST(VerifiedSaving, TheDigestAndSizeDecideWhatIsPutInPlace) {
    TempFolder work;
    InFolder in(work.path());
    SharedLog log;
    const auto file_of = [](const std::string& text) {
        return content::track_store::ServiceFile{"f", game::track::sha256(track_store_tests::bytes_of(text)),
                                                 text.size()};
    };
    const auto save = [](const std::string& body, const fs::path& target,
                         const content::track_store::ServiceFile& f, const std::function<bool()>& wanted) {
        const Bytes bytes = track_store_tests::bytes_of(body);
        content::MemoryStream stream(bytes);
        return content::track_store::save_verified(stream, "http://site/f", target, f, 7, wanted);
    };
    const auto always = [] { return true; };
    using Kind = content::track_store::SaveOutcome::Kind;

    // An empty file, in folders that do not exist yet.
    auto saved = save("", "a/b/c/empty", file_of(""), always);
    EXPECT_EQ(saved.kind, Kind::Saved) << saved.text;
    EXPECT_TRUE(fs::is_regular_file("a/b/c/empty"));
    EXPECT_EQ(fs::file_size("a/b/c/empty"), 0u);

    // Several chunks, then dropped after the first: nothing is left, the old
    // target stays.
    write_file("d/big", "old");
    const std::string body(content::track_store::SAVE_CHUNK * 3, 'q');
    int asked = 0;
    auto dropped = save(body, "d/big", file_of(body), [&] { return ++asked < 2; });
    EXPECT_EQ(dropped.kind, Kind::Dropped);
    EXPECT_EQ(asked, 2) << "asked once per chunk, stopped at the first no";
    EXPECT_EQ(read_file("d/big"), "old");
    EXPECT_TRUE(log.has("the download of d/big was dropped: nothing wants it any more"));
    EXPECT_TRUE(parts_below(work.path()).empty());

    // A target that cannot be replaced keeps the finished temporary file.
    fs::create_directories("d/held/inside");
    auto blocked = save("abc", "d/held", file_of("abc"), always);
    EXPECT_EQ(blocked.kind, Kind::LocalFailure);
    EXPECT_TRUE(blocked.text.starts_with("cannot put d/held in place: ")) << blocked.text;
    EXPECT_EQ(read_file("d/held.7.part"), "abc");

    // A path without a folder.
    auto nowhere = save("abc", "/", file_of("abc"), always);
    EXPECT_EQ(nowhere.kind, Kind::LocalFailure);
    EXPECT_EQ(nowhere.text, "/ has no folder");
}

}  // namespace
}  // namespace client::content
