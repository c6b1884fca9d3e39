#include "client/account/updater/unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <zip.h>

#include "common/utf8.hpp"
#include "common/whole_file.hpp"

namespace client::account::updater::desktop {

namespace unpack_detail {

namespace fs = std::filesystem;

constexpr std::size_t PIECE = 262'144;
// A link's target is a path; longer is no path this system takes.
constexpr std::uint64_t LONGEST_TARGET = 4096;

using Parts = std::vector<std::string>;

std::unexpected<std::string> refuse(std::string_view why) {
    return std::unexpected(fmt::format("unpacking the download: {}", why));
}

std::string system_error(int code) {
    return std::system_category().message(code);
}

struct Archive {
    zip_t* zip = nullptr;
    ~Archive() {
        if (zip) zip_discard(zip);
    }
};

struct Entry {
    zip_file_t* file = nullptr;
    ~Entry() {
        if (file) zip_fclose(file);
    }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The entry's name as relative parts, or nothing when it must be refused.
std::optional<Parts> clean_name(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (name.starts_with('/')) return std::nullopt;
    Parts parts;
    std::size_t at = 0;
    while (at <= name.size()) {
        const std::size_t end = std::min(name.find('/', at), name.size());
        const std::string_view part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    return parts;
}

std::string joined(const Parts& parts) {
    return fmt::format("{}", fmt::join(parts, "/"));
}

// Whether a link standing at `at` (relative parts) with `target` leads to a
// place inside the build's folder, judged without following anything.
bool link_stays_in_build(const Parts& at, std::string_view target) {
    if (target.empty() || target.starts_with('/') || target.find('\0') != std::string_view::npos)
        return false;
    if (at.size() < 2 || at.front() != BUILD_FOLDER) return false;
    std::size_t ups = 0;
    bool named = false;
    std::size_t from = 0;
    while (from <= target.size()) {
        const std::size_t end = std::min(target.find('/', from), target.size());
        const std::string_view part = target.substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (named) return false;
            ++ups;
            continue;
        }
        named = true;
    }
    // The link's own folder lies at.size() - 1 parts down, the build's
    // folder one part down.
    return ups <= at.size() - 2;
}

// Owner read, write and search on a folder, whatever else it has.
std::expected<void, std::string> open_up(const fs::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return refuse(fmt::format("{}: {}", folder.string(), system_error(errno)));
    if (::chmod(folder.c_str(), (st.st_mode & 07777) | 0700) != 0)
        return refuse(fmt::format("{}: {}", folder.string(), system_error(errno)));
    return {};
}

// Makes every folder of `parts` below `base` but the last `keep` parts,
// refusing any that an earlier entry made a link or a file. The last part
// is refused as a link too: nothing is ever written through one.
std::expected<fs::path, std::string> walk(const fs::path& base, const Parts& parts, std::string_view name,
                                          bool last_is_folder) {
    fs::path at = base;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        at /= parts[i];
        const bool last = i + 1 == parts.size();
        struct stat st {};
        if (::lstat(at.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return refuse(fmt::format(
                    "the entry {} runs through the link {}", name,
                    joined(Parts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1))));
            if (!last && !S_ISDIR(st.st_mode))
                return refuse(fmt::format(
                    "the entry {} runs through the file {}", name,
                    joined(Parts(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(i) + 1))));
            continue;
        }
        if (errno != ENOENT) return refuse(fmt::format("{}: {}", at.string(), system_error(errno)));
        if (last && !last_is_folder) break;
        if (::mkdir(at.c_str(), 0777) != 0)
            return refuse(fmt::format("making {}: {}", at.string(), system_error(errno)));
        if (auto opened = open_up(at); !opened) return std::unexpected(opened.error());
    }
    return at;
}

struct Mode {
    fs::path path;
    Parts parts;
    mode_t mode = 0;
};

// The unpack folder, made with its parents and resolved.
std::expected<fs::path, std::string> unpack_base(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return refuse(fmt::format("making {}: {}", folder.string(), error.message()));
    const fs::path base = fs::canonical(folder, error);
    if (error) return refuse(fmt::format("{}: {}", folder.string(), error.message()));
    return base;
}

std::expected<void, std::string> open_archive(Archive& a, const fs::path& archive) {
    // By the one rule: a pipe or a device in the download's place is refused
    // before libzip reads a byte of it. What is read from it is bounded by
    // the limits below, entry by entry.
    auto opened = common::open_regular_file(archive);
    if (!opened) return std::unexpected(fmt::format("opening the download: {}", opened.error().reason()));
    const int fd = opened->fd;
    int zip_error_code = 0;
    a.zip = zip_fdopen(fd, ZIP_RDONLY | ZIP_CHECKCONS, &zip_error_code);
    if (!a.zip) {
        // libzip reads a copy of the descriptor and closes the one it was
        // given only once it has opened the archive: on failure it is ours.
        ::close(fd);
        zip_error_t why;
        zip_error_init_with_code(&why, zip_error_code);
        std::string text = fmt::format("reading the download: {}", zip_error_strerror(&why));
        zip_error_fini(&why);
        return std::unexpected(std::move(text));
    }
    return {};
}

std::expected<zip_int64_t, std::string> entry_count(const Archive& a, const UnpackLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(a.zip, 0);
    if (count < 0) return std::unexpected(std::string("reading the download: its directory cannot be read"));
    if (static_cast<std::uint64_t>(count) > limits.entries)
        return refuse(fmt::format("the archive holds {} entries, more than the {} a build may have", count,
                                  limits.entries));
    return count;
}

// What the directory says first, so that a bomb is refused before any
// byte of it is written; what is written is counted as well.
std::expected<void, std::string> check_declared(const Archive& a, zip_int64_t count,
                                                const UnpackLimits& limits) {
    std::uint64_t declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(a.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0)
            return std::unexpected(fmt::format("reading the download: {}", zip_strerror(a.zip)));
        if ((st.valid & ZIP_STAT_SIZE) != 0) declared += std::min<std::uint64_t>(st.size, limits.bytes + 1);
        if (declared > limits.bytes)
            return refuse(fmt::format("the archive unpacks to more than {} bytes", limits.bytes));
    }
    return {};
}

// One entry's directory record as the unpacking reads it.
struct EntryHead {
    std::string_view name;
    std::string shown;  // the name, or its number when the name is not UTF-8
    // Only a Unix archiver's entries carry a mode; 0 stands for none. A
    // plain number rather than an optional: GCC 12 takes the optional's
    // payload for unset across a long loop body.
    mode_t mode = 0;
    bool is_link = false;
    bool is_folder = false;
};

// The entry's record, refused when it is encrypted or packed with a method
// other than storing or deflate.
std::expected<EntryHead, std::string> read_head(const Archive& a, zip_int64_t i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(a.zip, index, ZIP_FL_ENC_RAW, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0)
        return std::unexpected(fmt::format("reading the download: {}", zip_strerror(a.zip)));
    EntryHead head;
    head.name = st.name;
    head.shown = common::is_utf8(head.name) ? std::string(head.name) : fmt::format("number {}", i + 1);

    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
        return refuse(fmt::format("the entry {} is encrypted", head.shown));
    if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 && st.comp_method != ZIP_CM_STORE &&
        st.comp_method != ZIP_CM_DEFLATE)
        return refuse(fmt::format("the entry {} is packed with method {}, neither stored nor deflate",
                                  head.shown, st.comp_method));

    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(a.zip, index, 0, &system, &attributes) != 0)
        return std::unexpected(fmt::format("reading the download: {}", zip_strerror(a.zip)));
    head.mode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
    head.is_link = head.mode != 0 && S_ISLNK(head.mode);
    head.is_folder = !head.is_link && (head.name.ends_with('/') || head.name.ends_with('\\'));
    return head;
}

// A link entry: its target read whole, checked to stay inside the build,
// then made.
std::expected<void, std::string> make_link(const Entry& entry, std::uint8_t* buffer, const EntryHead& head,
                                           const Parts& parts, const fs::path& at) {
    std::string target;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.file, buffer, PIECE);
        if (got < 0) return refuse(fmt::format("{}: {}", head.shown, zip_file_strerror(entry.file)));
        if (got == 0) break;
        if (target.size() + static_cast<std::uint64_t>(got) > LONGEST_TARGET)
            return refuse(fmt::format("the link {} is longer than any path", head.shown));
        target.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
    if (!common::is_utf8(target)) return refuse(fmt::format("the link {} is not UTF-8 text", head.shown));
    if (!link_stays_in_build(parts, target))
        return refuse(fmt::format("the link {} leads out of the build", head.shown));
    if (::symlink(target.c_str(), at.c_str()) != 0)
        return refuse(fmt::format("making the link {}: {}", head.shown, system_error(errno)));
    return {};
}

// A file entry written out, every byte counted against the build's bound.
std::expected<void, std::string> write_file(const Entry& entry, std::uint8_t* buffer, const EntryHead& head,
                                            const fs::path& at, std::uint64_t& written,
                                            const UnpackLimits& limits) {
    Fd out{::open(at.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666)};
    if (out.fd < 0) return refuse(fmt::format("making {}: {}", at.string(), system_error(errno)));
    for (;;) {
        const zip_int64_t got = zip_fread(entry.file, buffer, PIECE);
        if (got < 0) return refuse(fmt::format("{}: {}", head.shown, zip_file_strerror(entry.file)));
        if (got == 0) break;
        written += static_cast<std::uint64_t>(got);
        if (written > limits.bytes)
            return refuse(fmt::format("the archive unpacks to more than {} bytes", limits.bytes));
        std::size_t done = 0;
        while (done < static_cast<std::size_t>(got)) {
            const ssize_t put = ::write(out.fd, buffer + done, static_cast<std::size_t>(got) - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return refuse(fmt::format("writing {}: {}", at.string(), system_error(errno)));
            done += static_cast<std::size_t>(put);
        }
    }
    if (::close(std::exchange(out.fd, -1)) != 0)
        return refuse(fmt::format("writing {}: {}", at.string(), system_error(errno)));
    return {};
}

// What the unpacking carries from entry to entry.
struct Unpacking {
    const Archive& archive;
    const fs::path& base;
    const UnpackLimits& limits;
    std::uint8_t* buffer;
    std::uint64_t written = 0;
    std::vector<Mode> modes;
};

// One entry: its name cleaned and its folders made, then the folder, link
// or file it is; a file's mode is kept for the end.
std::expected<void, std::string> unpack_entry(Unpacking& u, zip_int64_t i) {
    const auto head = read_head(u.archive, i);
    if (!head) return std::unexpected(head.error());
    std::string_view plain = head->name;
    if (head->is_folder && plain.ends_with('\\')) plain.remove_suffix(1);
    const auto parts = clean_name(plain);
    if (!parts) return refuse(fmt::format("the entry {} leads out of the unpack folder", head->shown));
    if (parts->empty() && !head->is_folder)
        return refuse(fmt::format("the entry {} names no file", head->shown));

    const auto at = walk(u.base, *parts, head->shown, head->is_folder);
    if (!at) return std::unexpected(at.error());
    if (head->is_folder) return {};

    Entry entry{zip_fopen_index(u.archive.zip, static_cast<zip_uint64_t>(i), 0)};
    if (!entry.file) return refuse(fmt::format("{}: {}", head->shown, zip_strerror(u.archive.zip)));
    if (head->is_link) return make_link(entry, u.buffer, *head, *parts, *at);
    if (auto done = write_file(entry, u.buffer, *head, *at, u.written, u.limits); !done) return done;
    if (head->mode != 0) u.modes.push_back({*at, *parts, head->mode});
    return {};
}

// Deepest and last first, so a folder's files are done before the
// folder's siblings that sort after them.
std::expected<void, std::string> set_modes(std::vector<Mode>& modes) {
    std::sort(modes.begin(), modes.end(), [](const Mode& a, const Mode& b) { return b.parts < a.parts; });
    for (const Mode& m : modes) {
        Fd file{::open(m.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
        if (file.fd < 0 || ::fchmod(file.fd, m.mode & 0755) != 0)
            return refuse(fmt::format("setting the mode of {}: {}", m.path.string(), system_error(errno)));
    }
    return {};
}

}  // namespace unpack_detail

std::expected<void, std::string> unpack(const std::filesystem::path& archive,
                                        const std::filesystem::path& folder, const UnpackLimits& limits) {
    using namespace unpack_detail;
    const auto base = unpack_base(folder);
    if (!base) return std::unexpected(base.error());
    Archive a;
    if (auto opened = open_archive(a, archive); !opened) return opened;
    const auto count = entry_count(a, limits);
    if (!count) return std::unexpected(count.error());
    if (auto checked = check_declared(a, *count, limits); !checked) return checked;

    const auto buffer = std::make_unique<std::uint8_t[]>(PIECE);
    Unpacking u{
        .archive = a, .base = *base, .limits = limits, .buffer = buffer.get(), .written = 0, .modes = {}};
    for (zip_int64_t i = 0; i < *count; ++i)
        if (auto done = unpack_entry(u, i); !done) return done;
    return set_modes(u.modes);
}

}  // namespace client::account::updater::desktop
