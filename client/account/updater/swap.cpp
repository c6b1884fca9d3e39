#include "client/account/updater/swap.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "client/account/updater/unpack.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"

namespace client::account::updater::desktop {

namespace swap_detail {

namespace fs = std::filesystem;

constexpr std::string_view LOG = "velarkin_client::updater";

std::function<bool(const fs::path&, const fs::path&)>& fault() {
    static std::function<bool(const fs::path&, const fs::path&)> hook;
    return hook;
}

// Takes back what was moved, then stops the program with `message`.
[[noreturn]] void stop(Journal& journal, const std::string& message) {
    journal.undo();
    common::panic(message);
}

bool is_real_folder(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

bool exists_here(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The folder's entries in the order the listing gives them.
std::vector<fs::path> listing(const fs::path& folder, Journal& journal) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) stop(journal, fmt::format("update: reading {}: {}", folder.string(), error.message()));
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error) stop(journal, fmt::format("update: reading {}: {}", folder.string(), error.message()));
        entries.push_back(it->path());
    }
    if (error) stop(journal, fmt::format("update: reading {}: {}", folder.string(), error.message()));
    return entries;
}

// The list of the files an install shipped with: one path a line, and an
// install of tens of thousands of files lists them in a few MiB.
constexpr std::uint64_t MAX_SHIPPED_LIST_BYTES = std::uint64_t{64} << 20;

// The shipped list's text, or why there is none to take.
common::Result<std::string> read_text(const fs::path& path) {
    auto text = common::read_named_text(path, common::NamedFile{"shipped list", MAX_SHIPPED_LIST_BYTES});
    if (text && !common::is_utf8(*text))
        return common::fail(fmt::format("cannot read shipped list {}: it is not UTF-8 text", path.string()));
    return text;
}

// Whether any folder between `root` and `path` is a link: what lies behind
// one is not the install's to remove.
bool behind_a_link(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    const fs::path parent = relative.parent_path();
    for (const fs::path& part : parent) {
        at /= part;
        std::error_code error;
        if (fs::symlink_status(at, error).type() == fs::file_type::symlink) return true;
    }
    return false;
}

void remove_stale(const fs::path& root, const PathSet& old_set, const PathSet& new_set) {
    std::vector<fs::path> stale;
    std::set_difference(old_set.begin(), old_set.end(), new_set.begin(), new_set.end(),
                        std::back_inserter(stale));
    std::reverse(stale.begin(), stale.end());
    for (const fs::path& relative : stale) {
        const fs::path full = root / relative;
        if (behind_a_link(root, relative)) {
            common::log::warn(LOG, "cannot remove {}: the path runs through a link", full.string());
            continue;
        }
        std::error_code error;
        const fs::file_type type = fs::symlink_status(full, error).type();
        if (type == fs::file_type::not_found) continue;
        const int failed = type == fs::file_type::directory ? ::rmdir(full.c_str()) : ::unlink(full.c_str());
        if (failed != 0) {
            common::log::warn(LOG, "cannot remove {}: {}", full.string(),
                              std::system_category().message(errno));
        } else {
            common::log::info(LOG, "removed {}: this build does not ship it", full.string());
        }
    }
}

}  // namespace swap_detail

std::error_code Journal::move(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (swap_detail::fault() && swap_detail::fault()(from, to))
        return std::make_error_code(std::errc::io_error);
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error) steps_.push_back({from, to});
    return error;
}

std::error_code Journal::make_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = folder; !at.empty() && !swap_detail::exists_here(at);
         at = at.parent_path()) {
        missing.push_back(at);
        if (at == at.parent_path()) break;
    }
    std::reverse(missing.begin(), missing.end());
    for (const std::filesystem::path& made : missing) {
        std::error_code error;
        std::filesystem::create_directory(made, error);
        if (error) return error;
        steps_.push_back({{}, made});
    }
    return {};
}

void Journal::undo() {
    using swap_detail::LOG;
    while (!steps_.empty()) {
        const Step step = std::move(steps_.back());
        steps_.pop_back();
        std::error_code error;
        if (step.from.empty()) {
            std::filesystem::remove(step.to, error);  // only when empty
        } else {
            std::filesystem::rename(step.to, step.from, error);
        }
        if (error) {
            common::log::warn(LOG, "update: cannot take back {}: {}", step.to.string(), error.message());
        } else if (!step.from.empty()) {
            common::log::info(LOG, "update: put {} back at {}", step.to.string(), step.from.string());
        }
    }
}

void merge(const std::filesystem::path& source, const std::filesystem::path& relative,
           const std::filesystem::path& root, const std::filesystem::path& old, Journal& journal) {
    using namespace swap_detail;
    const fs::path destination = root / relative;
    if (is_real_folder(source) && is_real_folder(destination)) {
        for (const fs::path& entry : listing(source, journal))
            merge(entry, relative / entry.filename(), root, old, journal);
        return;
    }
    if (!exists_here(destination)) {
        if (const auto error = journal.make_folders(destination.parent_path()))
            stop(journal,
                 fmt::format("update: making {}: {}", destination.parent_path().string(), error.message()));
    } else {
        const fs::path aside = old / relative;
        if (const auto error = journal.make_folders(aside.parent_path()))
            stop(journal,
                 fmt::format("update: making {}: {}", aside.parent_path().string(), error.message()));
        if (const auto error = journal.move(destination, aside))
            stop(journal, fmt::format("update: moving {} aside: {}", destination.string(), error.message()));
    }
    if (const auto error = journal.move(source, destination))
        stop(journal, fmt::format("update: putting {} at {}: {}", source.string(), destination.string(),
                                  error.message()));
}

void collect_shipped(const std::filesystem::path& folder, const std::filesystem::path& prefix, PathSet& set) {
    using namespace swap_detail;
    Journal nothing_moved;
    for (const fs::path& entry : listing(folder, nothing_moved)) {
        const fs::path relative = prefix / entry.filename();
        if (is_real_folder(entry)) collect_shipped(entry, relative, set);
        set.insert(relative);
    }
}

std::vector<std::filesystem::path> read_shipped_list(std::string_view text,
                                                     const std::filesystem::path& list) {
    std::vector<std::filesystem::path> taken;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
        };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;

        bool refused = line.starts_with('/');
        std::filesystem::path path;
        bool first = true;
        for (std::size_t at = 0; !refused && at <= line.size();) {
            const std::size_t stop = std::min(line.find('/', at), line.size());
            const std::string_view part = line.substr(at, stop - at);
            at = stop + 1;
            if (part.empty()) continue;
            if (part == "..") refused = true;
            if (part == "." && first) refused = true;
            first = false;
            if (part != ".") path /= std::string(part);
        }
        if (refused || path.empty()) {
            common::log::warn(swap_detail::LOG, "ignoring {} in {}: it leads out of the install", line,
                              list.string());
            continue;
        }
        taken.push_back(std::move(path));
    }
    return taken;
}

void swap_into_place(const std::filesystem::path& root, const std::filesystem::path& tree) {
    using namespace swap_detail;
    Journal journal;
    const fs::path old = root / OLD_FOLDER;
    std::error_code error;
    if (exists_here(old)) {
        fs::remove_all(old, error);
        if (error) common::panic(fmt::format("update: clearing {}: {}", old.string(), error.message()));
    }
    fs::create_directories(old, error);
    if (error) common::panic(fmt::format("update: making {}: {}", old.string(), error.message()));

    // Checked before anything moves, so a build without its executable
    // leaves the install as it was.
    const fs::path executable = tree / EXECUTABLE;
    if (fs::symlink_status(executable, error).type() != fs::file_type::regular)
        common::panic(fmt::format("update: the download has no {}", executable.string()));

    const fs::path list = root / SHIPPED_LIST;
    PathSet old_set;
    if (const auto text = read_text(list)) {
        for (fs::path& p : read_shipped_list(*text, list)) old_set.insert(std::move(p));
    } else if (common::is_missing_file(text.error())) {
        common::log::info(LOG, "no {} in the install, so this update removes nothing", list.string());
    } else {
        common::log::warn(LOG, "{}, so this update removes nothing", text.error().message);
    }
    PathSet new_set;
    collect_shipped(tree, {}, new_set);

    for (const fs::path& entry : listing(tree, journal)) {
        if (entry.filename() == EXECUTABLE) continue;
        merge(entry, entry.filename(), root, old, journal);
    }
    merge(executable, fs::path(EXECUTABLE), root, old, journal);

    // Removing cannot be taken back, so it waits until every move stands.
    remove_stale(root, old_set, new_set);
    common::log::info(LOG, "the update is installed in {}", root.string());
}

void set_swap_fault(std::function<bool(const std::filesystem::path&, const std::filesystem::path&)> fault) {
    swap_detail::fault() = std::move(fault);
}

}  // namespace client::account::updater::desktop
