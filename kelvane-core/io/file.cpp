#include "kelvane-core/io/file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "common/text.hpp"
#include "common/whole_file.hpp"

namespace kelvane_core::io {
namespace {

std::unexpected<FileError> os_failure(int error) {
    return std::unexpected(FileError::io(std::error_code(error, std::system_category())));
}

// Closes the descriptor whatever way the load ends.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::expected<std::vector<std::uint8_t>, FileError> read_to_end(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return os_failure(errno);
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const std::uint64_t expected_size = info.st_size > 0 && position >= 0 && info.st_size > position
                                            ? static_cast<std::uint64_t>(info.st_size - position)
                                            : 0;
    std::vector<std::uint8_t> bytes;
    // One more byte than expected, so the read that finds the end needs no
    // second buffer.
    if (expected_size != 0) bytes.reserve(std::max<std::uint64_t>(expected_size + 1, 8));
    std::size_t length = 0;
    while (true) {
        if (length == bytes.capacity()) bytes.reserve(std::max<std::size_t>(bytes.capacity() * 2, 8192));
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    bytes.resize(length);
    return bytes;
}

bool stat_of(const std::filesystem::path& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

const std::error_code* FileError::io_error() const {
    const Io* failure = std::get_if<Io>(&value);
    return failure ? &failure->code : nullptr;
}

bool FileError::is_not_found() const {
    const std::error_code* code = io_error();
    return code && *code == std::errc::no_such_file_or_directory;
}

std::string FileError::to_string() const {
    if (const Io* failure = std::get_if<Io>(&value))
        return "Io error: " + (failure->detail.empty() ? failure->code.message() : failure->detail);
    return std::get<Custom>(value).text;
}

std::string FileError::debug() const {
    if (const Io* failure = std::get_if<Io>(&value)) {
        return fmt::format(
            "Io(Os {{ code: {}, message: {} }})", failure->code.value(),
            common::debug_quoted(failure->detail.empty() ? failure->code.message() : failure->detail));
    }
    return "Custom(" + common::debug_quoted(std::get<Custom>(value).text) + ")";
}

std::expected<int, FileError> open_regular_file(const std::filesystem::path& path) {
    // The rule the game's own readers follow too: opened without blocking,
    // looked at before any read, only a regular file.
    auto opened = common::open_regular_file(path);
    if (opened) return opened->fd;
    const common::NotARegularFile& refused = opened.error();
    if (refused.kind.empty()) return os_failure(refused.code);
    return std::unexpected(
        FileError::io(std::error_code(refused.code, std::system_category()),
                      fmt::format("{} is {}, not a regular file", path.string(), refused.kind)));
}

std::expected<std::vector<std::uint8_t>, FileError> load_file(const std::filesystem::path& path) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Descriptor file{*opened};
    try {
        return read_to_end(file.fd);
    } catch (const std::bad_alloc&) {
        return os_failure(ENOMEM);
    } catch (const std::length_error&) {
        return os_failure(ENOMEM);
    }
}

bool exists(const std::filesystem::path& path) {
    struct stat info {};
    return stat_of(path, info);
}

bool is_dir(const std::filesystem::path& path) {
    struct stat info {};
    return stat_of(path, info) && S_ISDIR(info.st_mode);
}

bool is_file(const std::filesystem::path& path) {
    struct stat info {};
    return stat_of(path, info) && S_ISREG(info.st_mode);
}

}  // namespace kelvane_core::io
