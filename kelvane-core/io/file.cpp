#include "kelvane-core/io/file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "common/log_name.hpp"
#include "common/text.hpp"
#include "common/whole_file.hpp"
#include "kelvane-core/io/bounded_file.hpp"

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

// "256 MiB" for a whole number of mebibytes, else the bytes.
std::string amount(std::uint64_t bytes) {
    constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
    if (bytes >= mebibyte && bytes % mebibyte == 0) return fmt::format("{} MiB", bytes / mebibyte);
    return fmt::format("{} bytes", bytes);
}

std::expected<std::vector<std::uint8_t>, FileError> read_to_end(int fd, const std::filesystem::path& path,
                                                                std::uint64_t max_bytes) {
    const auto too_big = [&] { return std::unexpected(over_bound(path, max_bytes)); };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return os_failure(errno);
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    const std::uint64_t expected_size = info.st_size > 0 && position >= 0 && info.st_size > position
                                            ? static_cast<std::uint64_t>(info.st_size - position)
                                            : 0;
    if (expected_size > max_bytes) return too_big();
    std::vector<std::uint8_t> bytes;
    // One more byte than expected, so the read that finds the end needs no
    // second buffer.
    if (expected_size != 0) bytes.reserve(std::max<std::uint64_t>(expected_size + 1, 8));
    std::size_t length = 0;
    while (true) {
        if (length == bytes.capacity()) {
            // Never more room than the bound and the byte that tells it is passed.
            const std::uint64_t wanted = std::max<std::uint64_t>(bytes.capacity() * 2, 8192);
            const std::uint64_t ceiling =
                max_bytes == std::numeric_limits<std::uint64_t>::max() ? max_bytes : max_bytes + 1;
            bytes.reserve(static_cast<std::size_t>(std::min(wanted, ceiling)));
        }
        bytes.resize(bytes.capacity());
        const ssize_t got = ::read(fd, bytes.data() + length, bytes.size() - length);
        if (got < 0) {
            if (errno == EINTR) continue;
            return os_failure(errno);
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
        // A file that grows while it is read stops at its bound.
        if (length > max_bytes) return too_big();
    }
    bytes.resize(length);
    return bytes;
}

bool stat_of(const std::filesystem::path& path, struct stat& info) {
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

FileError over_bound(const std::filesystem::path& path, std::uint64_t max_bytes) {
    return FileError::io(std::error_code(EFBIG, std::system_category()),
                         fmt::format("{} holds more than {}, the most such a file may hold",
                                     common::log::path(path), amount(max_bytes)));
}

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

std::string failure_words(const FileError& error) {
    if (const auto* failure = std::get_if<FileError::Io>(&error.value)) {
        if (!failure->detail.empty()) return failure->detail;
        std::string text = failure->code.message();
        // The system's text opens a sentence of its own; here it goes on one.
        if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z'))
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    return std::get<FileError::Custom>(error.value).text;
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
    return load_bounded_file(path, std::numeric_limits<std::uint64_t>::max());
}

std::expected<std::vector<std::uint8_t>, FileError> load_bounded_file(const std::filesystem::path& path,
                                                                      std::uint64_t max_bytes) {
    auto opened = open_regular_file(path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Descriptor file{*opened};
    try {
        return read_to_end(file.fd, path, max_bytes);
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
