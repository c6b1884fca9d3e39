#include "client/account/token_file.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "client/account/replies.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/whole_file.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"

extern char** environ;

namespace client::account {
namespace token_file_detail {

constexpr std::string_view TOKEN_LOG = "velarkin_client::account";
// A token is a few hundred characters; a file past this is not the sign-in.
constexpr std::uint64_t SIGN_IN_FILE_MAX_BYTES = 64 << 10;

struct SavedSignIn {
    std::string token;
};

const game::json::Field<SavedSignIn, game::json::PullParser> SAVED_SIGN_IN[] = {
    {"token", [](game::json::PullParser& p, SavedSignIn& r) { r.token = p.string(); }},
};

// The reader's message without what it quotes of the file: a value it
// quotes may be the token itself.
std::string without_quotes(std::string message) {
    const std::size_t first = message.find('"');
    const std::size_t last = message.rfind('"');
    if (first != std::string::npos && last > first) message.replace(first, last - first + 1, "(not shown)");
    return message;
}

}  // namespace token_file_detail

std::string token_document(std::string_view token) {
    return fmt::format("{{\"token\":{}}}", json_string(token));
}

void save_token(const std::filesystem::path& settings_folder, const std::optional<std::string>& token) {
    const std::filesystem::path path = settings_folder / TOKEN_FILE;
    if (!token) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return;
        if (!std::filesystem::remove(path, ec) && ec)
            common::panic(fmt::format("cannot remove {}: {}", path.string(), ec.message()));
        return;
    }
    const auto written = common::write_file_atomic(path, token_document(*token), {.owner_only = true});
    if (!written) common::panic(fmt::format("cannot write {}: {}", path.string(), written.error().message));
    if (::chmod(path.c_str(), 0600) != 0)
        common::panic(fmt::format("cannot make {} private: {}", path.string(), std::strerror(errno)));
}

std::optional<std::string> load_token(const std::filesystem::path& settings_folder) {
    using namespace token_file_detail;
    const std::filesystem::path path = settings_folder / TOKEN_FILE;
    // A file that cannot be read is no saved sign-in: the player signs in
    // again. Only a missing file goes unsaid.
    const auto file =
        common::read_named_text(path, common::NamedFile{"sign-in file", SIGN_IN_FILE_MAX_BYTES});
    if (!file) {
        if (!common::is_missing_file(file.error()))
            common::log::error(TOKEN_LOG, "{}; signed out", file.error().message);
        return std::nullopt;
    }
    const std::string& text = *file;
    game::json::PullParser p{std::string_view(text)};
    auto read = game::json::read_struct<SavedSignIn, game::json::PullParser>(p, "SavedSignIn",
                                                                             std::span(SAVED_SIGN_IN));
    if (read) p.finish();
    if (!read || !p.ok()) {
        // The reader's message names a position and what it expected; the
        // file's text is never quoted, as it may hold the token.
        common::log::error(TOKEN_LOG, "{} does not parse: {}", path.string(),
                           without_quotes(p.error().message));
        return std::nullopt;
    }
    return std::move(read->token);
}

void open_browser(const std::string& address) {
    pid_t pid = 0;
    const char* program = "xdg-open";
    char* const argv[] = {const_cast<char*>(program), const_cast<char*>(address.c_str()), nullptr};
    const int failed = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (failed != 0) {
        common::log::warn(token_file_detail::TOKEN_LOG, "could not open a browser ({}): sign in at {}",
                          std::strerror(failed), address);
        return;
    }
    common::log::info(token_file_detail::TOKEN_LOG, "opened the browser to sign in: {}", address);
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a reaper the browser start stays a zombie until the game
        // ends; nothing else is lost.
    }
}

}  // namespace client::account
