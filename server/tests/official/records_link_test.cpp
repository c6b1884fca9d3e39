// The records-service link over real HTTP on loopback: what each kind of
// reply turns into, and what the client refuses to do.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "common/panic.hpp"
#include "server/identity/http_request.hpp"
#include "server/official/official.hpp"
#include "server/rotation/circuit_draw.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using server::official::Official;
using server::testing::RecordsService;
using server::testing::ServiceReply;

std::string answered(const Official& link, const std::string& path) {
    const auto body =
        Official::answer(link.call("GET", link.base_url + path, std::nullopt, std::nullopt), "a board");
    return body ? "body " + *body : body.error().message;
}

TEST(RecordsLink, RepliesBecomeBodiesOrSentences) {
    RecordsService service;
    service.set("GET /empty", ServiceReply{404, ""});
    service.set("GET /fine", ServiceReply{200, R"({"rows":[]})"});
    service.set("GET /huge", ServiceReply{200, std::string(2 << 20, 'x')});
    service.set("GET /cut", ServiceReply{200, R"({"rows":[)", ServiceReply::Kind::drop});
    service.set("GET /broken", ServiceReply{500, "it \"broke\"\n" + std::string(300, 'z')});
    service.set("GET /moved", ServiceReply{302, "", ServiceReply::Kind::answer, "/fine"});
    service.set("GET /latin1", ServiceReply{200, "caf\xe9"});
    const auto link = service.link();

    EXPECT_EQ(answered(*link, "/fine"), R"(body {"rows":[]})");
    EXPECT_EQ(answered(*link, "/empty"), "the records service answered 404 to a board: ");
    EXPECT_TRUE(
        answered(*link, "/huge").starts_with("the records service's answer to a board could not be read: "));
    EXPECT_TRUE(
        answered(*link, "/cut").starts_with("the records service's answer to a board could not be read: "));
    EXPECT_EQ(answered(*link, "/latin1"),
              "the records service's answer to a board could not be read: it is not UTF-8 text");
    // Outside text in a sentence is escaped and cut short.
    const std::string broken = answered(*link, "/broken");
    EXPECT_TRUE(broken.starts_with("the records service answered 500 to a board: it \"broke\"\\nzzz"))
        << broken;
    EXPECT_LT(broken.size(), 260u);
    // A redirect is a reply like any other: never followed.
    EXPECT_EQ(answered(*link, "/moved"), "body ");
    EXPECT_EQ(service.count("/fine"), 1u);
}

TEST(RecordsLink, NobodyListeningAndSilenceAreNoAnswer) {
    std::string url;
    {
        RecordsService gone;
        url = gone.url();
    }
    auto link = std::make_shared<Official>();
    link->base_url = url;
    link->request = server::identity::http_request(1s);
    EXPECT_TRUE(
        answered(*link, "/api/game/board").starts_with("the records service did not answer a board: "));

    RecordsService silent;
    silent.set("GET /hang", ServiceReply{200, "", ServiceReply::Kind::hang});
    const auto start = std::chrono::steady_clock::now();
    const std::string hung = answered(*silent.link(500ms), "/hang");
    EXPECT_TRUE(hung.starts_with("the records service did not answer a board: ")) << hung;
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
    silent.release();
}

TEST(RecordsLink, OnlyWebAddressesAreCalled) {
    auto link = std::make_shared<Official>();
    link->base_url = "file:///etc";
    link->request = server::identity::http_request(1s);
    EXPECT_TRUE(answered(*link, "/passwd").starts_with("the records service did not answer a board: "));
}

TEST(RecordsLink, ASecretOthersCanReadIsWarnedOf) {
    const auto path =
        std::filesystem::temp_directory_path() / ("velarkin-secret-" + std::to_string(::getpid()));
    std::ofstream(path) << std::string(40, 'q') << "\n";
    server::ServerConfig config;
    config.records_url = "http://127.0.0.1:9";
    config.secret_file = path;
    config.public_addr = "a:1";
    for (const mode_t mode : {0644, 0600}) {
        ::chmod(path.c_str(), mode);
        server::testing::LogCapture log;
        const auto link = Official::load(config);
        ASSERT_TRUE(link.has_value());
        EXPECT_EQ((*link)->secret, std::string(40, 'q'));
        EXPECT_EQ(log.has("can be read by other users of this machine"), mode == 0644);
        EXPECT_FALSE(log.has(std::string(40, 'q')));
    }
    std::filesystem::remove(path);
}

}  // namespace

namespace {

TEST(OfficialServer, ADriverIsAdmittedUnderItsTicketAndTheBoardIsRead) {
    RecordsService service;
    service.identities["t1"] = {"Ana", "SE"};
    const auto secret =
        std::filesystem::temp_directory_path() / ("velarkin-official-" + std::to_string(::getpid()));
    std::ofstream(secret) << service.secret() << "\n";
    ::chmod(secret.c_str(), 0600);

    server::testing::LogCapture log;
    auto config = server::testing::TestServer::default_config();
    config.records_url = service.url() + "/";
    config.secret_file = secret;
    config.public_addr = "127.0.0.1:27030";
    {
        server::testing::TestServer server(config);
        ASSERT_TRUE(
            log.wait_for("official server: drivers are named by their sign-in tickets for 127.0.0.1:27030"));
        server::testing::TestDriver ana;
        server::testing::ConnectOptions options;
        options.ticket = "t1";
        for (int i = 0; i < 100 && server.port() == 0; ++i) std::this_thread::sleep_for(20ms);
        const auto answer = ana.connect(server.port(), "Someone", options);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(std::holds_alternative<server::testing::ServerMessage::ConnectAccepted>(answer->value));
        EXPECT_TRUE(log.wait_for("'Ana' connected from"));
        server::testing::TestDriver bo;
        const auto refused = bo.connect(server.port(), "Bo");
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(std::get<server::testing::ServerMessage::ConnectRejected>(refused->value).reason,
                  "sign in to join the room");
        server.stop();
    }
    EXPECT_EQ(service.count("/api/game/ticket/redeem"), 1u);
    // test_loop is no campaign track: its board is never read.
    EXPECT_EQ(service.count("/api/game/board"), 0u);
    EXPECT_FALSE(log.has(service.secret()));
    std::filesystem::remove(secret);
}

TEST(OfficialServer, TheCircuitIsDrawnOverTheLink) {
    RecordsService service;
    const auto circuit = server::rotation::draw_day(service.link().get(), 20000);
    ASSERT_TRUE(circuit.has_value()) << circuit.error().message;
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/game/circuit");
    EXPECT_EQ(requests[0].params.at("day"), "20000");
    EXPECT_EQ(requests[1].path, "/api/game/ratings");
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].body, server::rotation::posted_draw(20000, *circuit));
    EXPECT_TRUE(requests[2].body.starts_with(R"({"day":20000,"tracks":[")"));
    EXPECT_EQ(requests[2].authorization, "Bearer " + service.secret());
}

}  // namespace
