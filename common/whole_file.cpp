#include "common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "common/log_name.hpp"
#include "common/utf8.hpp"

namespace common {

namespace {

// Closes the descriptor whatever way the read ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string_view kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// "256 MiB" for a whole number of mebibytes, else the bytes.
std::string amount(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    if (bytes >= mebibyte && bytes % mebibyte == 0) return fmt::format("{} MiB", bytes / mebibyte);
    return fmt::format("{} bytes", bytes);
}

std::string over_bound(std::uint64_t max_bytes, std::string_view kind) {
    if (kind.empty())
        return fmt::format("it holds more than {}, the most such a file may hold", amount(max_bytes));
    return fmt::format("it holds more than {}, the most a {} may hold", amount(max_bytes), kind);
}

// At most `max_bytes` of the file; the reason alone on failure. A regular
// file's size is only a hint: a file under /proc says 0, and a file may grow
// while it is read, so the read goes on to the end or one byte past the
// bound.
template <class Out>
Result<Out> read_bounded(const std::filesystem::path& path, std::uint64_t max_bytes, std::string_view kind) {
    auto opened = open_regular_file(path);
    if (!opened) return fail(opened.error().reason());
    Descriptor file{opened->fd};
    if (opened->size > max_bytes) return fail(over_bound(max_bytes, kind));
    try {
        Out out;
        // One more byte than the file holds, so the read that finds the end
        // needs no second buffer; a file that says 0 (under /proc) starts
        // with 16 KiB. Never more than the bound and the byte past it.
        out.resize(static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::uint64_t>(opened->size + 1, 1 << 14), max_bytes + 1)));
        std::size_t length = 0;
        while (true) {
            if (length == out.size()) {
                if (length > max_bytes) return fail(over_bound(max_bytes, kind));
                out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length * 2, max_bytes + 1)));
            }
            const ssize_t got = ::read(file.fd, out.data() + length, out.size() - length);
            if (got < 0) {
                if (errno == EINTR) continue;
                return fail(std::strerror(errno));
            }
            if (got == 0) break;
            length += static_cast<std::size_t>(got);
        }
        if (length > max_bytes) return fail(over_bound(max_bytes, kind));
        out.resize(length);
        return out;
    } catch (const std::bad_alloc&) {
        return fail(std::strerror(ENOMEM));
    } catch (const std::length_error&) {
        return fail(std::strerror(ENOMEM));
    }
}

template <class Out>
Result<Out> read_named(const std::filesystem::path& path, const NamedFile& kind) {
    auto read = read_bounded<Out>(path, kind.max_bytes, kind.kind);
    if (!read)
        return fail(fmt::format("cannot read {} {}: {}", kind.kind, log::path_text(lossy_utf8(path.native())),
                                read.error().message));
    return read;
}

}  // namespace

std::string NotARegularFile::reason() const {
    // A folder has the system's own word, the one its first read gives.
    if (kind.empty() || code == EISDIR) return std::strerror(code);
    return fmt::format("it is {}, not a regular file", kind);
}

std::expected<RegularFile, NotARegularFile> open_regular_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return std::unexpected(NotARegularFile{errno, {}});
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return std::unexpected(NotARegularFile{errno, {}});
    if (!S_ISREG(info.st_mode))
        return std::unexpected(
            NotARegularFile{S_ISDIR(info.st_mode) ? EISDIR : EINVAL, kind_of(info.st_mode)});
    // Reads of a regular file never wait; the flag is taken off so that
    // nothing downstream sees EAGAIN from a file system that honours it.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::unexpected(NotARegularFile{errno, {}});
    const int fd = file.fd;
    file.fd = -1;
    return RegularFile{fd, info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0};
}

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
    return read_bounded<std::vector<std::uint8_t>>(path, max_bytes, {});
}

Result<std::string> read_whole_text(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return read_bounded<std::string>(path, max_bytes, {});
}

Result<std::vector<std::uint8_t>> read_named_file(const std::filesystem::path& path, const NamedFile& kind) {
    return read_named<std::vector<std::uint8_t>>(path, kind);
}

Result<std::string> read_named_text(const std::filesystem::path& path, const NamedFile& kind) {
    return read_named<std::string>(path, kind);
}

bool is_missing_file(const Error& error) {
    const std::string_view missing = std::strerror(ENOENT);
    const std::string_view said = error.message;
    return said == missing ||
           (said.ends_with(missing) && said.substr(0, said.size() - missing.size()).ends_with(": "));
}

}  // namespace common
