#pragma once
// The game's place in the desktop's app search: a freedesktop desktop entry
// and a 256 × 256 icon under the user's data folder (`XDG_DATA_HOME`, else
// `HOME`/.local/share), so that the desktop lists Velarkin, starts it and
// groups its window (class `velarkin`) under the entry.
//
//   launcher::Place place{.executable = exe, .xdg_data_home = ..., .home = ...};
//   if (auto done = launcher::install(place, icon_png); !done)
//       log "Velarkin could not add itself to the desktop's app search: {reason}"
//
// Files are written only when their bytes differ, each atomically, so a
// second start from the same folder touches nothing. A reason is never
// fatal: the game starts without its entry.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace client::app::launcher {

// Names the icon, the entry, its `Icon` and its `StartupWMClass`, as the
// window's application name and class do.
inline constexpr std::string_view APP = "velarkin";

// Where the game runs from and the two variables that name the share folder.
struct Place {
    std::filesystem::path executable;  // canonical
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> home;
};

// The `Exec` value: the path in double quotes, a double quote, dollar sign,
// backslash or backquote preceded by two backslashes, a percent sign doubled.
std::string quoted_exec(std::string_view path);

// The ten lines of the entry for an executable (a backslash of its folder
// doubled in `Path=`, as the entry's string values escape it); the reason
// "the game's path holds a control character" for a path a line break (or
// any control character) would split into more lines.
std::expected<std::string, std::string> desktop_entry(const std::filesystem::path& executable);

// `XDG_DATA_HOME` when set and not empty, else `HOME`/.local/share; the
// reason "HOME is not set" when neither is there.
std::expected<std::filesystem::path, std::string> share_folder(const Place& place);

// Writes the bytes only when the file does not already hold exactly them:
// its folder made, then the file replaced atomically, logging "wrote {} for
// the desktop's app search". Reasons: "cannot make {}: {}", "cannot write
// {}: {}".
std::expected<void, std::string> write_if_changed(const std::filesystem::path& path,
                                                  std::span<const std::byte> bytes);

// The icon, then the entry; a reason about the icon leaves the entry
// unwritten, and a path the entry cannot hold writes nothing at all.
std::expected<void, std::string> install(const Place& place, std::span<const std::byte> icon_png);

// The same for this process (its executable, its environment); a reason is
// logged as one warning and the start goes on.
void install_for_start(std::span<const std::byte> icon_png);

}  // namespace client::app::launcher
