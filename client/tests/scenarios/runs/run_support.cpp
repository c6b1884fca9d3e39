#include "client/tests/scenarios/runs/run_support.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "client/settings/game_settings.hpp"
#include "client/settings/graphics_tier.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace scenario_runs {

std::string environment_or(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

std::vector<std::string> verdict_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("[TEST] ") || line.starts_with("[ASSERT:") || line.starts_with("[RESULT] "))
            lines.push_back(line);
    return lines;
}

std::optional<std::string> first_capture(const std::string& output, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(pattern))) return std::nullopt;
    return match[1].str();
}

namespace {

std::string all_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> passing(const std::string& name, const std::vector<std::string>& asserted) {
    std::vector<std::string> lines{R"(\[TEST\] Loading scenario: )" + name + R"( \(.*\))"};
    for (const std::string& a : asserted) lines.push_back(R"(\[ASSERT:PASS\] )" + a);
    lines.push_back(R"(\[RESULT\] PASS)");
    lines.push_back(R"(\[TEST\] )" + name + " PASSED");
    return lines;
}

fs::path fresh_results(const std::string& name) {
    const fs::path results =
        fs::path(environment_or("SCENARIO_RESULTS", (fs::temp_directory_path() / "scenario_runs").string())) /
        name;
    std::error_code ignored;
    fs::remove_all(results, ignored);
    for (const char* folder : {"settings", "home", "debug", "tmp"}) fs::create_directories(results / folder);
    return results;
}

// A game or server a run stops may leave what it keeps in the temporary
// folder (its plug-ins' copies, say): the run gives it a folder of its own
// among what it leaves, which the next run of the same name clears.
std::vector<std::string> private_environment(const fs::path& results) {
    return {"RACING_CONFIG_DIR=" + (results / "settings").string(), "HOME=" + (results / "home").string(),
            "TMPDIR=" + (results / "tmp").string()};
}

namespace {

// Writes the settings file `start` asks for into `settings`, the run's
// settings folder; every setting it does not name is its default.
void write_start_settings(StartSettings start, const fs::path& settings) {
    client::settings::GameSettings written;
    switch (start) {
        case StartSettings::fresh:
            return;
        case StartSettings::shadows_off:
            written.shadows = false;
            break;
        case StartSettings::low_tier:
            client::settings::apply_tier_preset(written, client::settings::Tier::low);
            break;
    }
    if (auto saved = written.save_to(settings); !saved)
        throw std::runtime_error("the run's starting settings could not be written: " +
                                 saved.error().message);
}

// A website on this machine that refuses every connection: a port held
// bound for the test program's life and never listened on, so that what a
// game asks of the website when no stand-in serves it (the hosted runs'
// songs) is refused at once and never goes out to the real site.
std::string refusing_website() {
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("no socket for the refusing website");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            ::close(fd);
            throw std::runtime_error("the refusing website's port could not be bound");
        }
        return static_cast<int>(ntohs(address.sin_port));
    }();
    return "http://127.0.0.1:" + std::to_string(port);
}

}  // namespace

std::chrono::seconds game_bound() {
    return std::chrono::seconds(std::stoi(environment_or("SCENARIO_EXIT_AFTER", "150")));
}

common::testing::ChildRun game_run(const Played& played, const fs::path& results) {
    write_start_settings(played.start, results / "settings");
    const std::string exit_after = std::to_string(game_bound().count());
    common::testing::ChildRun run;
    run.program =
        environment_or("VELARKIN_GAME", (fs::path(VELARKIN_SOURCE_DIR) / "build/velarkin").string());
    // Drawn in software, often on two cores: a small window, and the capture
    // that follows the car (a 1024-pixel cube face every frame, more than
    // the view itself costs) taken once at the start.
    run.arguments = {"--no-update",        "--no-sound",
                     "--resolution",       "640x360",
                     "--idle-camera",      "off",
                     "--follow-capture",   "off",
                     "--debug-output-dir", (results / "debug").string()};
    // Plain surfaces, unless the scenario looks at their detail.
    if (std::find(played.extra.begin(), played.extra.end(), "--pretty-mode") == played.extra.end())
        for (const char* a : {"--pretty-mode", "off"}) run.arguments.emplace_back(a);
    run.arguments.insert(run.arguments.end(), played.where.begin(), played.where.end());
    const auto names_site = [](const std::vector<std::string>& options) {
        return std::find(options.begin(), options.end(), "--site") != options.end();
    };
    if (!names_site(played.where) && !names_site(played.extra))
        for (const std::string& a : {std::string("--site"), refusing_website()}) run.arguments.push_back(a);
    for (const std::string& a : {std::string("--test-scenario"), played.name,
                                 std::string("--exit-on-complete"), std::string("--exit-after"), exit_after})
        run.arguments.push_back(a);
    run.arguments.insert(run.arguments.end(), played.extra.begin(), played.extra.end());
    run.environment = private_environment(results);
    run.environment.insert(run.environment.end(), played.environment.begin(), played.environment.end());
    run.folder = VELARKIN_SOURCE_DIR;
    run.log = results / "output.log";
    // Loading and learning show progress all along; a minute in which the
    // game writes nothing, uses no processor time and has no thread waiting
    // for a processor or the disk is a hang. A machine too busy or too short
    // of memory to run it (whole minutes of it, seen beside other builds)
    // makes it slow, not stalled: its --exit-after bounds that.
    run.stall_limit = std::chrono::minutes(1);
    // A game draws and logs all along; a log standing still for 20 s is a
    // frame that does not end, and what its threads were doing says why.
    run.quiet_limit = std::chrono::seconds(20);
    run.limit = game_bound() + std::chrono::seconds(30);
    return run;
}

void check_end(const Played& played, const common::testing::ChildRun& run,
               const common::testing::ChildEnd& end) {
    EXPECT_FALSE(end.stalled) << played.name << " showed no progress for a minute; see " << run.log;
    EXPECT_FALSE(end.out_of_time) << played.name << " outlived its --exit-after";
    if (!end.quiet_threads.empty())
        std::cout << "[scenario] " << played.name << "'s log stood still for 20 s; its threads then:\n"
                  << end.quiet_threads;
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_EQ(end.status, played.status) << end.output;
    std::cout << "[scenario] " << played.name << " ended in " << end.wall.count() << " s wall; output in "
              << run.log.string() << "\n";
    // The site stand-in serves everything a game asks of the website: songs,
    // recordings, decals and tracks alike.
    EXPECT_EQ(first_capture(end.output, R"((.*the website answered \d+ for .*))"), std::nullopt)
        << played.name << " asked the website for what it does not serve";
    const std::vector<std::string> lines = verdict_lines(end.output);
    EXPECT_EQ(lines.size(), played.lines.size()) << all_of(lines);
    for (std::size_t i = 0; i < std::min(lines.size(), played.lines.size()); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(played.lines[i])))
            << "line " << i << ": " << lines[i] << "\nwanted: " << played.lines[i];
}

fs::path game_folder(const fs::path& results) {
    const fs::path game = results / "game";
    const fs::path source(VELARKIN_SOURCE_DIR);
    fs::create_directories(game / "data");
    for (const auto& entry : fs::directory_iterator(source / "data")) {
        const std::string name = entry.path().filename().string();
        // No tracks, and none of the registry a source tree's run keeps.
        if (name == "maps" || name == "resources.registry") continue;
        fs::copy(entry.path(), game / "data" / name, fs::copy_options::recursive);
    }
    const fs::path built = environment_or("VELARKIN_GAME", (source / "build/velarkin").string());
    std::error_code linked;
    fs::create_hard_link(built, game / "velarkin", linked);
    if (linked) fs::copy_file(built, game / "velarkin");
    return game;
}

std::optional<std::string> await_in_file(const fs::path& path, const std::string& pattern,
                                         std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (auto found = first_capture(read_file(path), pattern)) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

std::unique_ptr<ServerRun> start_server(const std::vector<std::string>& arguments, const fs::path& folder,
                                        const fs::path& results) {
    auto server = std::make_unique<ServerRun>();
    common::testing::ChildRun& run = server->run;
    run.program =
        environment_or("VELARKIN_SERVER", (fs::path(VELARKIN_SOURCE_DIR) / "build/velarkin-server").string());
    run.arguments = arguments;
    run.environment = private_environment(results);
    run.folder = folder;
    run.log = results / "server.log";
    run.stall_limit = std::chrono::minutes(2);
    // The game it serves is bounded by its progress and, at the outside, by
    // its --exit-after: the server outlives that bound, so that a slow
    // machine never takes the server from a game still within its own.
    run.limit = game_bound() + SERVER_OUTLIVES_GAME + std::chrono::seconds(10);
    std::future<pid_t> started = server->told.get_future();
    run.started = [told = &server->told](pid_t pid) { told->set_value(pid); };
    server->end = std::async(std::launch::async, [&run] { return common::testing::run_child(run); });
    // Told at once after the fork; a fork that failed ends the run instead.
    while (started.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (server->end.wait_for(std::chrono::seconds(0)) == std::future_status::ready) return server;
    server->pid = started.get();
    server->port = await_in_file(run.log, R"(on port (\d+) )", std::chrono::seconds(60));
    return server;
}

void ScenarioRun::SetUp() {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) {
        // CI has Xvfb: a run without one there is a broken machine, not a skip.
        if (environment_or("CI", "") == "true")
            FAIL() << "no display: Xvfb could not be started (" << *missing << ")";
        GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    }
}

}  // namespace scenario_runs
