#include "client/app/start/launcher.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"

namespace client::app::launcher {

namespace launcher_detail {

namespace fs = std::filesystem;

constexpr std::string_view LOG = "velarkin_client::launcher";

std::string text_of(const fs::path& path) {
    return common::lossy_utf8(path.native());
}

// Any C0 control character or DEL: a line break in `Exec=` or `Path=` would
// add lines of its own to the entry.
bool holds_control(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// A string value of the entry: the desktop reads "\s", "\n" and the like
// in it as escapes, so a backslash of the folder's own is written "\\".
std::string string_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// What the file holds, when it is a regular file of at most `max_bytes`;
// anything else (nothing there, a folder, a pipe, a longer file) holds
// nothing to compare, and the write that follows says what it finds.
std::optional<std::vector<std::byte>> read_all(const fs::path& path, std::size_t max_bytes) {
    auto held = common::read_whole_file(path, max_bytes);
    if (!held) return std::nullopt;
    std::vector<std::byte> bytes(held->size());
    std::transform(held->begin(), held->end(), bytes.begin(), [](std::uint8_t c) { return std::byte(c); });
    return bytes;
}

}  // namespace launcher_detail

std::string quoted_exec(std::string_view path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') {
            out += "\\\\";
            out += c;
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::expected<std::string, std::string> desktop_entry(const std::filesystem::path& executable) {
    using namespace launcher_detail;
    const std::string exe = text_of(executable);
    const std::string folder = text_of(executable.parent_path());
    if (holds_control(exe)) return std::unexpected("the game's path holds a control character");
    return fmt::format(
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Velarkin\n"
        "Comment=Time-trial racing on tracks full of jumps, boosters and cannons\n"
        "Exec={}\n"
        "Path={}\n"
        "Icon={}\n"
        "Terminal=false\n"
        "Categories=Game;\n"
        "StartupWMClass={}\n",
        quoted_exec(exe), string_value(folder), APP, APP);
}

std::expected<std::filesystem::path, std::string> share_folder(const Place& place) {
    if (place.xdg_data_home && !place.xdg_data_home->empty())
        return std::filesystem::path(*place.xdg_data_home);
    if (!place.home) return std::unexpected("HOME is not set");
    return std::filesystem::path(*place.home) / ".local/share";
}

std::expected<void, std::string> write_if_changed(const std::filesystem::path& path,
                                                  std::span<const std::byte> bytes) {
    using namespace launcher_detail;
    if (const auto held = read_all(path, bytes.size()); held && std::ranges::equal(*held, bytes)) return {};
    const fs::path folder = path.parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("cannot make {}: {}", text_of(folder), error.message()));
    if (auto written = common::write_file_atomic(path, bytes); !written)
        return std::unexpected(fmt::format("cannot write {}: {}", text_of(path), written.error().message));
    common::log::info(LOG, "wrote {} for the desktop's app search", text_of(path));
    return {};
}

std::expected<void, std::string> install(const Place& place, std::span<const std::byte> icon_png) {
    using namespace launcher_detail;
    if (!place.executable.has_parent_path()) return std::unexpected("the game has no folder");
    const auto share = share_folder(place);
    if (!share) return std::unexpected(share.error());
    // The entry is made first, so that a path it cannot hold writes nothing.
    const auto entry = desktop_entry(place.executable);
    if (!entry) return std::unexpected(entry.error());
    const std::string icon_name = std::string(APP) + ".png";
    if (auto icon = write_if_changed(*share / "icons/hicolor/256x256/apps" / icon_name, icon_png); !icon)
        return icon;
    const std::string entry_name = std::string(APP) + ".desktop";
    return write_if_changed(*share / "applications" / entry_name, std::as_bytes(std::span(*entry)));
}

void install_for_start(std::span<const std::byte> icon_png) {
    using namespace launcher_detail;
    const auto warn = [](std::string_view reason) {
        common::log::warn(LOG, "Velarkin could not add itself to the desktop's app search: {}", reason);
    };
    std::error_code error;
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (error) return warn(fmt::format("cannot tell where the game is: {}", error.message()));
    const auto variable = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    if (auto done = install({executable, variable("XDG_DATA_HOME"), variable("HOME")}, icon_png); !done)
        warn(done.error());
}

}  // namespace client::app::launcher
