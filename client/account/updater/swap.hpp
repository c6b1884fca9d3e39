#pragma once
// Putting an unpacked build in place of the installed one, by renaming
// folder entries only: an existing entry that a new one replaces is first
// moved aside into `.velarkin-old` (never written into), the executable
// goes in last, and what the old build shipped and the new one does not
// (as the old build's `.velarkin-shipped` names it) is removed once every
// move has succeeded.
//
// Nothing here follows a symbolic link: a link in the install (a player's
// `data` pointing at their home, say) is moved aside like a file, never
// merged into, and nothing is removed behind one.
//
// Every move is journalled. When one fails, every move made so far is
// undone, newest first, and only then does the program stop with the
// failure: the install is left as it was, not half of each build.

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

namespace client::account::updater::desktop {

inline constexpr std::string_view OLD_FOLDER = ".velarkin-old";
inline constexpr std::string_view SHIPPED_LIST = ".velarkin-shipped";

// Relative paths, ordered part by part (a folder right before what is in it).
using PathSet = std::set<std::filesystem::path>;

// The moves and folders one swap made, so that a failure can take them back.
class Journal {
public:
    // Renames, noting it; the system's error otherwise.
    std::error_code move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Makes the folder and its missing parents, noting each made.
    std::error_code make_folders(const std::filesystem::path& folder);
    // Takes back every move (and removes every folder made, when empty),
    // newest first; what cannot be taken back is logged.
    void undo();

private:
    struct Step {
        std::filesystem::path from;  // empty for a folder made
        std::filesystem::path to;
    };
    std::vector<Step> steps_;
};

// Installs the build in `tree` into `root`; any failure undoes what was
// moved and stops the program.
void swap_into_place(const std::filesystem::path& root, const std::filesystem::path& tree);

// Puts `source` at `relative` in `root`, merging folder into folder.
void merge(const std::filesystem::path& source, const std::filesystem::path& relative,
           const std::filesystem::path& root, const std::filesystem::path& old, Journal& journal);

// Adds the relative path (below `prefix`) of every entry under `folder`.
void collect_shipped(const std::filesystem::path& folder, const std::filesystem::path& prefix, PathSet& set);

// The relative paths a `.velarkin-shipped` text names, in line order; a
// line that begins at the root, opens with a "." part or holds a ".." part
// is logged and skipped.
std::vector<std::filesystem::path> read_shipped_list(std::string_view text,
                                                     const std::filesystem::path& list);

// Tests: when set, asked before each rename of a swap; `true` makes that
// rename fail as if the system had refused it. Not thread-safe.
void set_swap_fault(
    std::function<bool(const std::filesystem::path& from, const std::filesystem::path& to)> fault);

}  // namespace client::account::updater::desktop
