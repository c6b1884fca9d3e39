#include "kelvane-resource/io.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/atomic_file.hpp"
#include "kelvane-core/io/file.hpp"
#include "kelvane-core/io/path.hpp"

namespace kelvane_resource {

namespace fs = std::filesystem;

namespace {

FileError last_os_error() {
    return FileError::io(std::error_code(errno, std::generic_category()));
}

// Reads straight from the descriptor that load checks opened, so the file
// read is the regular file that was looked at.
class FsFileReader final : public FileReader {
public:
    FsFileReader(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    FsFileReader(const FsFileReader&) = delete;
    FsFileReader& operator=(const FsFileReader&) = delete;
    ~FsFileReader() override { ::close(fd_); }
    std::string debug() const override { return fmt::format("FsFileReader({})", path_.string()); }
    FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd_, out.data() + got, out.size() - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                return std::unexpected(last_os_error());
            }
            if (n == 0) break;
            got += static_cast<std::size_t>(n);
        }
        return got;
    }
    FileResult<void> read_exact(std::span<std::uint8_t> out) override {
        auto got = read(out);
        if (!got) return std::unexpected(got.error());
        if (*got != out.size()) return std::unexpected(FileError::custom("failed to fill whole buffer"));
        return {};
    }
    FileResult<Bytes> read_to_end() override {
        Bytes all;
        std::uint8_t chunk[8192];
        for (;;) {
            auto got = read(chunk);
            if (!got) return std::unexpected(got.error());
            if (*got == 0) return all;
            all.insert(all.end(), chunk, chunk + *got);
        }
    }
    FileResult<std::uint64_t> seek(SeekFrom from, std::int64_t offset) override {
        const int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::End ? SEEK_END : SEEK_CUR;
        const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
        if (at < 0) return std::unexpected(FileError::io(std::make_error_code(std::errc::invalid_argument)));
        return static_cast<std::uint64_t>(at);
    }
    FileResult<std::uint64_t> stream_position() override {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0) return std::unexpected(FileError::io(std::make_error_code(std::errc::io_error)));
        return static_cast<std::uint64_t>(at);
    }
    std::optional<std::uint64_t> byte_len() const override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0 || info.st_size < 0) return std::nullopt;
        return static_cast<std::uint64_t>(info.st_size);
    }

private:
    fs::path path_;
    int fd_;
};

}  // namespace

FileResult<void> fs_write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    // A missing folder is the system's own error, as for a plain write.
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec))
        return std::unexpected(
            FileError::io(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
    auto written = common::write_file_atomic(
        path, std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(FileError::custom(written.error().message));
    return {};
}

FileResult<void> fs_copy_file(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec))
        return std::unexpected(FileError::io(ec ? ec : std::make_error_code(std::errc::invalid_argument)));
    auto bytes = kelvane_core::io::load_file(source);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto written = fs_write_file(destination, *bytes); !written) return written;
    fs::permissions(destination, fs::status(source).permissions(), ec);
    if (ec) return std::unexpected(FileError::io(ec));
    return {};
}

FileResult<fs::path> fs_canonicalize_path(const fs::path& path) {
    const std::string text = path.string();
    if (!text.empty() && text.front() == '/') {
        const fs::path last = path.filename();
        if (last.empty() || last == "." || last == "..")
            return std::unexpected(FileError::custom(fmt::format("Invalid path: {}", text)));
        fs::path dir = path.parent_path();
        std::error_code ec;
        const fs::path resolved = fs::canonical(dir, ec);
        if (ec)
            return std::unexpected(FileError::custom(
                fmt::format("Unable to canonicalize '{}'. Reason: {}", dir.string(), ec.message())));
        const fs::path joined = resolved / last;
        const fs::path cwd = fs::current_path(ec);
        if (ec) return std::unexpected(FileError::io(ec));
        const fs::path base = fs::canonical(cwd, ec);
        if (ec) return std::unexpected(FileError::io(ec));
        auto b = base.begin();
        auto j = joined.begin();
        for (; b != base.end() && j != joined.end() && *b == *j; ++b, ++j) {
        }
        if (b != base.end())
            return std::unexpected(FileError::custom(
                fmt::format("unable to strip prefix from '{}'! Reason: prefix not found", joined.string())));
        fs::path rest;
        for (; j != joined.end(); ++j) rest /= *j;
        return kelvane_core::io::replace_slashes(rest);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Climbing above where the path starts would name a file outside
            // the place the caller meant.
            if (parts.empty()) return std::unexpected(FileError::custom("Path may not start with .."));
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return fs::path(".");
    std::string joined;
    for (const auto& part : parts) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return kelvane_core::io::replace_slashes(fs::path(joined));
}

Task<FileResult<Bytes>> FsResourceIo::load_file(fs::path path) {
    co_return kelvane_core::io::load_file(path);
}

Task<FileResult<void>> FsResourceIo::write_file(fs::path path, Bytes bytes) {
    co_return fs_write_file(path, bytes);
}

FileResult<void> FsResourceIo::write_file_sync(const fs::path& path, std::span<const std::uint8_t> bytes) {
    return fs_write_file(path, bytes);
}

FileResult<void> FsResourceIo::create_dir_all_sync(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec) return std::unexpected(FileError::io(ec));
    return {};
}

Task<FileResult<void>> FsResourceIo::move_file(fs::path source, fs::path destination) {
    if (std::rename(source.c_str(), destination.c_str()) != 0) co_return std::unexpected(last_os_error());
    co_return FileResult<void>{};
}

Task<FileResult<void>> FsResourceIo::delete_file(fs::path path) {
    co_return delete_file_sync(path);
}

FileResult<void> FsResourceIo::delete_file_sync(const fs::path& path) {
    if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
    return {};
}

Task<FileResult<void>> FsResourceIo::copy_file(fs::path source, fs::path destination) {
    co_return fs_copy_file(source, destination);
}

FileResult<fs::path> FsResourceIo::canonicalize_path(const fs::path& path) const {
    return fs_canonicalize_path(path);
}

Task<FileResult<std::vector<fs::path>>> FsResourceIo::read_directory(fs::path path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) co_return std::unexpected(FileError::io(ec));
    std::vector<fs::path> out;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        out.push_back(path / it->path().filename());
    }
    co_return out;
}

Task<std::vector<fs::path>> FsResourceIo::walk_directory(fs::path path, std::size_t max_depth) {
    std::vector<fs::path> out{path};
    if (max_depth == 0) co_return out;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) co_return out;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (static_cast<std::size_t>(it.depth()) + 1 > max_depth) continue;
        out.push_back(it->path());
        if (static_cast<std::size_t>(it.depth()) + 1 >= max_depth) it.disable_recursion_pending();
    }
    co_return out;
}

Task<FileResult<std::unique_ptr<FileReader>>> FsResourceIo::file_reader(fs::path path) {
    auto fd = kelvane_core::io::open_regular_file(path);
    if (!fd) co_return std::unexpected(std::move(fd.error()));
    co_return std::unique_ptr<FileReader>(std::make_unique<FsFileReader>(path, *fd));
}

bool FsResourceIo::is_valid_file_name(std::string_view name) const {
    // "." and ".." name folders, never a file.
    if (name == "." || name == "..") return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Task<bool> FsResourceIo::exists(fs::path path) {
    co_return kelvane_core::io::exists(path);
}

bool FsResourceIo::exists_sync(const fs::path& path) const {
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

Task<bool> FsResourceIo::is_file(fs::path path) {
    co_return kelvane_core::io::is_file(path);
}

Task<bool> FsResourceIo::is_dir(fs::path path) {
    co_return kelvane_core::io::is_dir(path);
}

FileResult<fs::path> FsResourceIo::real_path(const fs::path& path) const {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::unexpected(FileError::io(ec));
    return real;
}

std::string normalized_path_key(const fs::path& path) {
    const std::string text = path.string();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string_view part(text.data() + start, end - start);
        start = end + 1;
        if (!part.empty() && part != ".") parts.push_back(part);
    }
    const bool absolute = !text.empty() && text.front() == '/';
    return fmt::format("{}{}", absolute ? "/" : "", fmt::join(parts, "/"));
}

bool paths_equal(const fs::path& a, const fs::path& b) {
    return normalized_path_key(a) == normalized_path_key(b);
}

std::optional<std::string> path_extension(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

}  // namespace kelvane_resource
