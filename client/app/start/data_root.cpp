#include "client/app/start/data_root.hpp"

#include <system_error>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace client::app::start {

namespace {

bool holds_data(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder / "data", error);
}

}  // namespace

std::string quoted(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : path.native()) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::expected<DataRoot, std::string> find_data_root(
    const std::filesystem::path& executable_folder,
    const std::optional<std::filesystem::path>& working_directory) {
    if (holds_data(executable_folder)) return DataRoot{executable_folder, true};
    if (working_directory && holds_data(*working_directory)) return DataRoot{*working_directory, false};
    return std::unexpected(
        fmt::format("data/ directory not found in the working directory ({}) or next to the executable ({}). "
                    "Run from the game "
                    "folder or keep data/ beside the binary.",
                    working_directory ? "Some(" + quoted(*working_directory) + ")" : std::string("None"),
                    quoted(executable_folder)));
}

std::optional<std::filesystem::path> chdir_to_data_root() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) common::panic(fmt::format("cannot resolve current executable path: {}", error.message()));
    if (!executable.has_parent_path())
        common::panic(fmt::format("executable path {} has no parent directory", quoted(executable)));
    const std::filesystem::path folder = executable.parent_path();
    std::optional<std::filesystem::path> working = std::filesystem::current_path(error);
    if (error) working.reset();
    auto root = find_data_root(folder, working);
    if (!root) common::panic(root.error());
    if (!root->change_into) return working;
    std::filesystem::current_path(folder, error);
    if (error)
        common::panic(
            fmt::format("cannot chdir to executable directory {}: {}", quoted(folder), error.message()));
    return working;
}

}  // namespace client::app::start
