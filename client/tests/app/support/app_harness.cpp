#include "client/tests/app/support/app_harness.hpp"
#include "client/app/play_input.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_keys.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "client/app/game.hpp"

extern char** environ;

namespace client::testing {

namespace {

std::string slurp(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::optional<std::string> get_env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void put_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

// A game that keeps a processor busy shows life without end; past this any
// wait gives up.
constexpr std::chrono::seconds HARD_LIMIT{120};

}  // namespace

ScopedHome::ScopedHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velarkin-app-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(settings());
    std::filesystem::create_directories(home());
    for (const char* name : {"RACING_CONFIG_DIR", "HOME"}) previous_[name] = get_env(name);
    put_env("RACING_CONFIG_DIR", settings().string());
    put_env("HOME", home().string());
}

ScopedHome::~ScopedHome() {
    for (const auto& [name, value] : previous_) put_env(name, value);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path game_executable() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "velarkin";
}

GameProcess::GameProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::filesystem::path& output, const std::filesystem::path& program)
    : out_(output / "stdout.txt"), err_(output / "stderr.txt") {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line(*entry);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) merged[line.substr(0, equals)] = line.substr(equals + 1);
    }
    for (const auto& [name, value] : env) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> env_lines;
    for (const auto& [name, value] : merged) env_lines.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& line : env_lines) envp.push_back(line.data());
    envp.push_back(nullptr);

    std::vector<std::string> argv_text{program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int ignored = 0;
        ::waitpid(pid_, &ignored, 0);
    }
}

std::string GameProcess::out() const {
    return slurp(out_);
}
std::string GameProcess::err() const {
    return slurp(err_);
}

void GameProcess::signal(int number) const {
    if (pid_ > 0 && !status_) ::kill(pid_, number);
}

std::uint64_t GameProcess::progress() const {
    std::uint64_t sum = slurp(out_).size() + slurp(err_).size();
    std::istringstream stat(slurp("/proc/" + std::to_string(pid_) + "/stat"));
    std::string field;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) sum += std::strtoull(field.c_str(), nullptr, 10);
    return sum;
}

bool GameProcess::wait_for_out(const std::string& text, std::chrono::milliseconds stall) {
    return wait_for(out_, text, stall);
}

bool GameProcess::wait_for_err(const std::string& text, std::chrono::milliseconds stall) {
    return wait_for(err_, text, stall);
}

bool GameProcess::wait_for(const std::filesystem::path& file, const std::string& text,
                           std::chrono::milliseconds stall) {
    const auto holds = [&] { return slurp(file).find(text) != std::string::npos; };
    if (status_) return holds();
    std::uint64_t last = progress();
    auto quiet_since = std::chrono::steady_clock::now();
    const auto give_up_at = quiet_since + HARD_LIMIT;
    while (true) {
        if (holds()) return true;
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == pid_) {
            if (pid_ > 0) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return holds();
        }
        const std::uint64_t now = progress();
        if (now != last) {
            last = now;
            quiet_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quiet_since > stall) {
            return false;
        }
        if (std::chrono::steady_clock::now() > give_up_at) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int GameProcess::wait(std::chrono::milliseconds stall, std::chrono::milliseconds outer) {
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    std::uint64_t last = progress();
    auto quiet_since = std::chrono::steady_clock::now();
    const auto give_up_at = quiet_since + outer;
    while (true) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return *status_;
        }
        const std::uint64_t now = progress();
        if (now != last) {
            last = now;
            quiet_since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - quiet_since > stall ||
                   std::chrono::steady_clock::now() > give_up_at) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            status_ = 128 + SIGKILL;
            return *status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::optional<std::string> command_output(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

std::optional<std::string> window_of(pid_t pid) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (auto out = command_output("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null")) {
            const std::string id = out->substr(0, out->find('\n'));
            if (!id.empty()) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::nullopt;
}

game::wire::messages::ClientMessage::Connect connect_of(const client::app::Game& game) {
    return game.room_link.connect_message(game.config.claim_name, game.config.car,
                                          game.account_records.account, game.settings);
}

client::menu::MenuEnv menu_env(const client::app::Game& game) {
    return client::input::menu::menu_env(game.menus, game.settings, game.inputs,
                                         client::session::view_of(game.session), game.session_records,
                                         game.account_records, game.room_link,
                                         client::app::menu_facts(game.state, game.config, game.settings));
}

bool finish_menu_up(const client::app::Game& game) {
    return client::input::menu::finish_menu_up(game.menus, client::session::view_of(game.session),
                                               game.inputs, game.state == client::app::GameState::Playing,
                                               game.tuning.shown());
}

client::net::SettingsRecords settings_records(client::app::Game& game) {
    return {game.saving,
            game.settings,
            game.account_records.account,
            game.room_link.room,
            client::app::session_link(client::session::room_of(game.session)),
            game.menus.status_line};
}

}  // namespace client::testing
