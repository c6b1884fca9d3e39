// The account against the site stand-in: the saved sign-in and its check,
// the browser sign-in, tickets, and the replies that become events.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "client/account/account.hpp"
#include "client/account/token_file.hpp"
#include "client/tests/account/support/account_fixture.hpp"

namespace client::account {
namespace {

using test_support::AccountTest;
using test_support::of_kind;
using testing::Reply;

unsigned mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

bool call_done(const Account& a) {
    return !a.me_call;
}

TEST_F(AccountTest, TheSavedSignInIsConfirmedAtStart) {
    for (const std::string saved :
         {R"({"token":"tok-7f3a"})", R"( ["tok-7f3a"] )", R"({"x":1,"token":"tok-7f3a"})"}) {
        site.records().script("GET", "/api/game/me", {Reply{.body = R"({"username":"Ann"})"}});
        { std::ofstream(folder / "account.json") << saved; }
        Account a = make(load_token(folder));
        ASSERT_EQ(a.token, "tok-7f3a") << saved;
        a.check();
        EXPECT_EQ(a.status, Status(status::Checking{}));
        const auto events = pump_until(a, 0, [](const Account& acc, auto&) { return call_done(acc); });
        EXPECT_EQ(a.status, Status(status::SignedIn{"Ann"}));
        ASSERT_EQ(of_kind<event::SignedIn>(events).size(), 1u);
        EXPECT_EQ(of_kind<event::SignedIn>(events)[0].username, "Ann");
        EXPECT_TRUE(log.has("signed in as Ann"));
        const auto got = site.records().log();
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back().target, "/api/game/me");
        EXPECT_EQ(got.back().authorization, "Bearer tok-7f3a");
    }
}

TEST_F(AccountTest, ACheckThatFailsLeavesTheRightStatus) {
    struct Case {
        Reply reply;
        std::optional<std::string> token;
        Status status;
        bool file_after;
    };
    const std::vector<Case> cases = {
        {Reply{.status = 401, .body = ""}, std::string(test_support::TOKEN), status::SignedOut{}, false},
        {Reply{.status = 401, .body = ""}, std::nullopt, status::SignedOut{}, true},
        {Reply{.status = 500, .body = R"({"error":"db down"})"}, std::string(test_support::TOKEN),
         status::Failed{"db down"}, true},
        {Reply{.body = R"(["Ann","x"])"}, std::nullopt, status::Failed{}, true},
    };
    for (const Case& c : cases) {
        save_token(folder, "other");
        site.records().script("GET", "/api/game/me", {c.reply});
        Account a = make(c.token);
        a.check();
        pump_until(a, 0, [](const Account& acc, auto&) { return call_done(acc); });
        if (const auto* failed = std::get_if<status::Failed>(&c.status); failed && failed->why.empty()) {
            ASSERT_TRUE(std::holds_alternative<status::Failed>(a.status));
            EXPECT_TRUE(
                std::get<status::Failed>(a.status).why.starts_with("the server's answer did not parse: "));
        } else {
            EXPECT_EQ(a.status, c.status) << c.reply.status;
        }
        EXPECT_EQ(std::filesystem::exists(folder / "account.json"), c.file_after) << c.reply.status;
        if (c.reply.status == 401 && c.token) {
            EXPECT_FALSE(a.token);
            EXPECT_TRUE(log.has("the saved sign-in is no longer valid"));
        }
    }
}

TEST_F(AccountTest, OfflineTheCheckIsTriedAgainAtOnceThenEveryFifteenSeconds) {
    Account a("http://127.0.0.1:1", "http://127.0.0.1:1", std::string(test_support::TOKEN), folder);
    a.check();
    // The step that takes the first error starts the second check at once.
    pump_until(a, 0, [](const Account& acc, auto&) { return acc.me_call && acc.next_check == 15; });
    EXPECT_EQ(a.status, Status(status::Checking{}));
    EXPECT_TRUE(log.has("cannot reach the records service: "));
    // The second failure waits until 15 s after the second check started.
    pump_until(a, 1, [](const Account& acc, auto&) { return !acc.me_call; });
    EXPECT_EQ(a.status, Status(status::Failed{"cannot reach the Velarkin server"}));
    for (const double now : {2.0, 14.9}) {
        a.pump(now);
        EXPECT_FALSE(a.me_call) << now;
    }
    a.pump(15);
    EXPECT_TRUE(a.me_call);
    EXPECT_EQ(a.next_check, 30);
}

TEST_F(AccountTest, TheTokenFileIsOwnerOnlyAndWrittenExactly) {
    const auto path = folder / "account.json";
    { std::ofstream(path) << "old"; }
    ::chmod(path.c_str(), 0644);
    save_token(folder, std::string(test_support::TOKEN));
    EXPECT_EQ(read_file(path), R"({"token":"tok-7f3a"})");
    EXPECT_EQ(mode_of(path), 0600u);
    // Quotes and backslashes go escaped and come back the same.
    save_token(folder, std::string("a\"b\\c"));
    EXPECT_EQ(read_file(path), R"({"token":"a\"b\\c"})");
    EXPECT_EQ(load_token(folder), "a\"b\\c");
    // Removing twice is no fault.
    save_token(folder, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(path));
    save_token(folder, std::nullopt);
    EXPECT_FALSE(load_token(folder));
}

TEST_F(AccountTest, ATokenFileThatDoesNotParseIsLoggedWithoutItsTextAndKept) {
    const auto path = folder / "account.json";
    for (const std::string text :
         {R"({"other":1})", "", R"({"token":"tok-7f3a"} tok-7f3a)", R"("tok-7f3a")",
          R"({"token":"tok-7f3a","token":"tok-7f3a"})", R"(["tok-7f3a","tok-7f3a"])"}) {
        { std::ofstream(path, std::ios::trunc) << text; }
        EXPECT_FALSE(load_token(folder)) << text;
        EXPECT_EQ(read_file(path), text);
    }
    EXPECT_EQ(log.count(path.string() + " does not parse: "), 6u);
    EXPECT_TRUE(log.has("at line 1 column"));
}

// A fake "xdg-open" first on PATH, which writes down the address it got.
class BrowserTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        bin = folder / "bin";
        std::filesystem::create_directories(bin);
        opened = folder / "opened.txt";
        {
            std::ofstream script(bin / "xdg-open");
            script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
        }
        ::chmod((bin / "xdg-open").c_str(), 0755);
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        AccountTest::TearDown();
    }

    // The addresses the browser was given, waiting up to ten seconds for
    // `n` of them.
    std::vector<std::string> browser_got(std::size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::vector<std::string> lines;
        while (std::chrono::steady_clock::now() < until) {
            lines.clear();
            std::ifstream in(opened);
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            if (lines.size() >= n) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return lines;
    }

    std::filesystem::path bin;
    std::filesystem::path opened;
    std::string old_path;
};

TEST_F(BrowserTest, TheLinkSignInOpensThePagePollsAndKeepsTheToken) {
    const auto path = folder / "account.json";
    { std::ofstream(path) << "{}"; }
    ::chmod(path.c_str(), 0644);
    site.website().script("POST", "/api/link/start", {Reply{.body = R"({"code":"abc"})"}});
    site.website().script("GET", "/api/link/poll",
                          {Reply{.body = R"({"ready":false})"}, Reply{.status = 500, .body = ""},
                           Reply{.body = R"({"ready":true,"token":"","username":"Ann"})"},
                           Reply{.body = R"({"ready":true,"token":"tok-7f3a","username":"Ann"})"}});
    Account a = make(std::nullopt);
    a.start_link();
    a.start_link();  // a second request posts nothing
    EXPECT_EQ(a.status, Status(status::Linking{}));
    pump_until(a, 100, [](const Account& acc, auto&) {
        return acc.link && std::holds_alternative<link::Waiting>(*acc.link);
    });
    EXPECT_EQ(site.website().count("POST", "/api/link/start"), 1u);
    const std::string page = site.website().base() + "/login?link=abc";
    EXPECT_EQ(a.status, Status(status::Linking{page}));
    EXPECT_EQ(browser_got(1), std::vector<std::string>{page});

    // Polls come at least a second after each outcome, on the injected clock.
    std::vector<Event> events;
    for (int i = 0; i < 4 && a.link; ++i) {
        const double due = std::get<link::Waiting>(*a.link).next_poll;
        EXPECT_EQ(due, 101 + i);
        a.pump(due - 0.01);
        EXPECT_EQ(site.website().count("GET", "/api/link/poll"), static_cast<std::size_t>(i));
        for (Event& e : pump_until(a, due, [due](const Account&acc, auto&) {
                 return !acc.link || std::get<link::Waiting>(*acc.link).next_poll > due;
             }))
            events.push_back(std::move(e));
    }
    EXPECT_FALSE(a.link);
    EXPECT_EQ(site.website().count("GET", "/api/link/poll"), 4u);
    for (const auto& r : site.website().log())
        if (r.method == "GET") {
            EXPECT_EQ(r.target, "/api/link/poll?code=abc");
        }
    EXPECT_EQ(a.status, Status(status::SignedIn{"Ann"}));
    EXPECT_EQ(a.token, "tok-7f3a");
    ASSERT_EQ(of_kind<event::SignedIn>(events).size(), 1u);
    EXPECT_EQ(read_file(path), R"({"token":"tok-7f3a"})");
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_TRUE(log.has("signed in as Ann through the browser"));
}

TEST_F(BrowserTest, TheLinkSignInEndsOnABadCodeOrItsTimeLimit) {
    struct Case {
        Reply start;
        std::string why;
    };
    const std::vector<Case> cases = {
        {Reply{.body = R"({"code":""})"}, "the website did not answer with a sign-in code"},
        {Reply{.body = "<html>"}, "the website did not answer with a sign-in code"},
        {Reply{.status = 503, .body = R"({"error":"busy"})"}, "busy"},
    };
    for (const Case& c : cases) {
        site.website().script("POST", "/api/link/start", {c.start});
        Account a = make(std::nullopt);
        a.start_link();
        pump_until(a, 0, [](const Account& acc, auto&) { return !acc.link; });
        EXPECT_EQ(a.status, Status(status::Failed{c.why}));
    }
    Account off("http://127.0.0.1:1", "http://127.0.0.1:1", std::nullopt, folder);
    off.start_link();
    pump_until(off, 0, [](const Account& acc, auto&) { return !acc.link; });
    EXPECT_EQ(off.status, Status(status::Failed{"cannot reach the Velarkin website"}));
    EXPECT_TRUE(log.has("cannot start a sign-in: "));

    // At the deadline it still polls; past it the flow ends.
    site.website().script("POST", "/api/link/start", {Reply{.body = R"(["abc"])"}});
    site.website().script("GET", "/api/link/poll", {Reply{.hang = true}});
    Account a = make(std::nullopt);
    a.start_link();
    pump_until(a, 0, [](const Account& acc, auto&) {
        return acc.link && std::holds_alternative<link::Waiting>(*acc.link);
    });
    a.pump(1200);
    EXPECT_TRUE(std::get<link::Waiting>(*a.link).poll_call);
    a.pump(1200.01);
    EXPECT_FALSE(a.link);
    EXPECT_EQ(a.status, Status(status::Failed{"the sign-in timed out. Start it again."}));
}

TEST_F(AccountTest, WithoutABrowserTheAddressIsLogged) {
    const std::string old = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (folder / "nothing-here").c_str(), 1);
    open_browser("https://x.test/login?link=abc");
    ::setenv("PATH", old.c_str(), 1);
    EXPECT_TRUE(log.has("could not open a browser ("));
    EXPECT_TRUE(log.has("): sign in at https://x.test/login?link=abc"));
}

TEST_F(AccountTest, TicketsGoWithTheTokenInTheFormAndEndInOneEvent) {
    struct Case {
        Reply reply;
        std::optional<std::string> failed;  // none: ready
    };
    const std::vector<Case> cases = {
        {Reply{.body = R"({"ticket":"t-1"})"}, std::nullopt},
        {Reply{.body = R"({"ticket":""})"}, "Sign in again to join: the website does not know this sign-in"},
        {Reply{.status = 503, .body = R"({"error":"busy"})"}, "The website gave no sign-in ticket: busy"},
        {Reply{.body = "[1]"}, "The website's sign-in ticket did not parse: invalid type: integer"},
    };
    for (const Case& c : cases) {
        site.website().script("POST", "/api/ticket", {c.reply});
        Account a = make();
        a.ticket = "old";
        a.ask_ticket("203.0.113.5:7000");
        EXPECT_EQ(a.ticket, "");
        const auto events = pump_until(a, 0, [](const Account& acc, auto&) { return !acc.ticket_call; });
        ASSERT_EQ(events.size(), 1u);
        if (c.failed) {
            ASSERT_EQ(of_kind<event::TicketFailed>(events).size(), 1u);
            EXPECT_TRUE(of_kind<event::TicketFailed>(events)[0].why.starts_with(*c.failed))
                << of_kind<event::TicketFailed>(events)[0].why;
        } else {
            EXPECT_EQ(of_kind<event::TicketReady>(events).size(), 1u);
            EXPECT_EQ(a.ticket, "t-1");
        }
        const auto sent = site.website().log().back();
        EXPECT_FALSE(sent.authorization);
        EXPECT_EQ(sent.body, "token=tok-7f3a&server=203.0.113.5%3A7000");
        EXPECT_EQ(sent.content_type, "application/x-www-form-urlencoded");
    }
}

TEST_F(AccountTest, RepliesBecomeEventsInThePumpsOrder) {
    site.records().script("GET", "/api/game/me", {Reply{.body = R"({"username":"Ann Lee&x=1"})"}});
    site.records().script("GET", "/api/game/progress", {Reply{.body = R"({"tracks":[["t1",123,2]]})"}});
    site.records().script("GET", "/api/game/settings",
                          {Reply{.body = R"({"settings":"{}","updated_at":-5,"flag":" de "})"}});
    site.records().script(
        "GET", "/api/game/records",
        {Reply{.body = R"({"records":[{"track":"t1","driver":"Bo","flag":"fr","time":9}]})"}});
    site.website().script("GET", "/api/card", {Reply{.body = "[[1,2,3,4],[5,6,7,8]]"}});
    site.records().script("POST", "/api/game/settings", {Reply{.body = ""}});
    Account a = make();
    a.check();
    pump_until(a, 0, [](const Account& acc, auto&) { return acc.signed_in(); });
    a.load_progress();
    a.settings_load_call = a.get("/api/game/settings");
    a.load_records();
    a.load_card();
    a.save_settings(R"({"a":1})", -5);
    // Everything has arrived before one pump takes it all.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until &&
           site.records().log().size() + site.website().log().size() < 6)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto events = pump_until(a, 0, [](const Account& acc, auto&) {
        return !acc.progress_call && !acc.settings_load_call && !acc.settings_save_call &&
               !acc.records_call && !acc.card_call;
    });
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(of_kind<event::Progress>(events)[0].tracks, (std::vector<TrackBest>{{"t1", 123, 2}}));
    EXPECT_EQ(of_kind<event::SettingsLoaded>(events)[0].updated_at, -5);
    EXPECT_EQ(a.race_flag(), "DE");
    EXPECT_EQ(of_kind<event::SettingsSaved>(events).size(), 1u);
    EXPECT_TRUE(log.has("settings saved on the account"));
    EXPECT_TRUE(log.has("the answer to a settings save does not parse: "));
    EXPECT_EQ(of_kind<event::Card>(events)[0].card, (DriverCard{1, 2, 3, 4}));
    EXPECT_EQ(of_kind<event::Records>(events).size(), 1u);
    EXPECT_EQ(a.flags.of("Bo"), "FR");
    // The order of the pump: progress, settings, save, then card, records.
    EXPECT_TRUE(std::holds_alternative<event::Progress>(events[0]));
    EXPECT_TRUE(std::holds_alternative<event::SettingsLoaded>(events[1]));
    EXPECT_TRUE(std::holds_alternative<event::SettingsSaved>(events[2]));
    EXPECT_TRUE(std::holds_alternative<event::Card>(events[3]));
    EXPECT_TRUE(std::holds_alternative<event::Records>(events[4]));

    bool card_seen = false;
    for (const auto& r : site.website().log()) {
        if (r.method != "GET") continue;
        EXPECT_EQ(r.target, "/api/card?user=Ann%20Lee%26x%3D1");
        card_seen = true;
    }
    EXPECT_TRUE(card_seen);
    for (const auto& r : site.records().log()) {
        EXPECT_EQ(r.authorization, "Bearer tok-7f3a") << r.target;
        if (r.method == "POST") {
            EXPECT_EQ(r.body, R"({"settings":"{\"a\":1}","updated_at":-5})");
            EXPECT_EQ(r.content_type, "application/json");
        }
    }
}

TEST_F(AccountTest, StartersThatNeedASignInDoNothingWithout) {
    Account a = make(std::nullopt);
    a.load_records();
    a.load_ratings();
    a.ask_ranked();
    a.load_card();
    a.load_board("t");
    a.save_settings("{}", 1);
    EXPECT_FALSE(a.records_call || a.ratings_call || a.ranked_call || a.card_call || a.settings_save_call);
    EXPECT_TRUE(a.board_calls.empty());
    // These go also signed out, without a bearer.
    site.records().script("GET", "/api/game/progress", {Reply{.status = 500, .body = "x"}});
    a.load_progress();
    a.load_ghost("a b&c");
    a.load_ghost("a b&c");
    EXPECT_EQ(a.ghost_calls.size(), 2u);
    pump_until(a, 0, [](const Account& acc, auto&) { return !acc.progress_call && acc.ghost_calls.empty(); });
    EXPECT_TRUE(log.has("the server did not https::send the campaign progress: the server answered 500"));
    for (const auto& r : site.records().log()) {
        EXPECT_FALSE(r.authorization);
        if (r.target.starts_with("/api/game/ghost")) {
            EXPECT_EQ(r.target, "/api/game/ghost?track=a%20b%26c");
        }
    }
}

TEST_F(AccountTest, SigningOutDropsTheQueueAndTheFileButNotTheLink) {
    save_token(folder, std::string(test_support::TOKEN));
    Account a = make();
    a.status = status::SignedIn{"Ann"};
    for (int i = 0; i < 3; ++i) a.submit_run("t", https::bytes_of("not a replay"), 0);
    site.website().script("POST", "/api/link/start", {Reply{.hang = true}});
    a.start_link();
    a.sign_out();
    EXPECT_TRUE(log.has("signing out drops 3 runs not yet recorded"));
    EXPECT_TRUE(log.has("signed out"));
    EXPECT_TRUE(a.runs.empty());
    EXPECT_FALSE(a.token);
    EXPECT_FALSE(std::filesystem::exists(folder / "account.json"));
    EXPECT_EQ(a.status, Status(status::SignedOut{}));
    EXPECT_TRUE(a.link);
}

TEST(AccountUrl, GamePathsGoToTheRecordsServiceAndTheRestToTheWebsite) {
    const Account a("https://site.test//", "https://records.test/", std::nullopt, "/nowhere");
    EXPECT_EQ(a.url("/api/game/me"), "https://records.test/api/game/me");
    EXPECT_EQ(a.url("/api/link/start"), "https://site.test/api/link/start");
    EXPECT_EQ(a.url("/api/ticket"), "https://site.test/api/ticket");
    EXPECT_EQ(a.url("/api/gam"), "https://site.test/api/gam");
    const Account same("https://site.test//", "", std::nullopt, "/nowhere");
    EXPECT_EQ(same.records_base, "https://site.test");
}

}  // namespace
}  // namespace client::account
