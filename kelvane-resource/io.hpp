#pragma once
// File access of the resource manager and its loaders. Every file they touch
// goes through one shared `ResourceIo`; the engine installs `FsResourceIo`
// (the local file system), a game may install its own. Operations that
// return a Task do their work when the task first runs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/task/task.hpp"

namespace kelvane_resource {

using kelvane_core::io::FileError;
using kelvane_core::task::Task;
using Bytes = std::vector<std::uint8_t>;
template <class T>
using FileResult = std::expected<T, FileError>;

// A readable, seekable stream over a file.
class FileReader {
public:
    virtual ~FileReader() = default;
    virtual std::string debug() const = 0;
    // Up to `out.size()` bytes; 0 at the end.
    virtual FileResult<std::size_t> read(std::span<std::uint8_t> out) = 0;
    virtual FileResult<void> read_exact(std::span<std::uint8_t> out) = 0;
    virtual FileResult<Bytes> read_to_end() = 0;
    enum class SeekFrom { Start, End, Current };
    virtual FileResult<std::uint64_t> seek(SeekFrom from, std::int64_t offset) = 0;
    virtual FileResult<std::uint64_t> stream_position() = 0;
    // The file's length from its metadata; none when it cannot be read.
    virtual std::optional<std::uint64_t> byte_len() const = 0;
};

class ResourceIo {
public:
    virtual ~ResourceIo() = default;
    virtual bool can_write() const = 0;
    virtual bool can_read_directories() const = 0;
    virtual Task<FileResult<Bytes>> load_file(std::filesystem::path path) = 0;
    virtual Task<FileResult<void>> write_file(std::filesystem::path path, Bytes bytes) = 0;
    virtual FileResult<void> write_file_sync(const std::filesystem::path& path,
                                             std::span<const std::uint8_t> bytes) = 0;
    virtual FileResult<void> create_dir_all_sync(const std::filesystem::path& path) = 0;
    virtual Task<FileResult<void>> move_file(std::filesystem::path source,
                                             std::filesystem::path destination) = 0;
    virtual Task<FileResult<void>> delete_file(std::filesystem::path path) = 0;
    virtual FileResult<void> delete_file_sync(const std::filesystem::path& path) = 0;
    virtual Task<FileResult<void>> copy_file(std::filesystem::path source,
                                             std::filesystem::path destination) = 0;
    virtual FileResult<std::filesystem::path> canonicalize_path(const std::filesystem::path& path) const = 0;
    virtual Task<FileResult<std::vector<std::filesystem::path>>> read_directory(
        std::filesystem::path path) = 0;
    virtual Task<std::vector<std::filesystem::path>> walk_directory(std::filesystem::path path,
                                                                    std::size_t max_depth) = 0;
    virtual Task<FileResult<std::unique_ptr<FileReader>>> file_reader(std::filesystem::path path) = 0;
    virtual bool is_valid_file_name(std::string_view name) const = 0;
    virtual Task<bool> exists(std::filesystem::path path) = 0;
    virtual bool exists_sync(const std::filesystem::path& path) const = 0;
    virtual Task<bool> is_file(std::filesystem::path path) = 0;
    virtual Task<bool> is_dir(std::filesystem::path path) = 0;
    // Where a path really leads, links followed, for telling whether it
    // stays inside a folder. By default the path itself (no links).
    virtual FileResult<std::filesystem::path> real_path(const std::filesystem::path& path) const {
        return path;
    }
};

// The local file system. Writes are atomic: the bytes go to a temporary
// file beside the target, which then replaces it, so a failed write leaves
// the old file whole.
class FsResourceIo : public ResourceIo {
public:
    bool can_write() const override { return true; }
    bool can_read_directories() const override { return true; }
    Task<FileResult<Bytes>> load_file(std::filesystem::path path) override;
    Task<FileResult<void>> write_file(std::filesystem::path path, Bytes bytes) override;
    FileResult<void> write_file_sync(const std::filesystem::path& path,
                                     std::span<const std::uint8_t> bytes) override;
    FileResult<void> create_dir_all_sync(const std::filesystem::path& path) override;
    Task<FileResult<void>> move_file(std::filesystem::path source,
                                     std::filesystem::path destination) override;
    Task<FileResult<void>> delete_file(std::filesystem::path path) override;
    FileResult<void> delete_file_sync(const std::filesystem::path& path) override;
    Task<FileResult<void>> copy_file(std::filesystem::path source,
                                     std::filesystem::path destination) override;
    FileResult<std::filesystem::path> canonicalize_path(const std::filesystem::path& path) const override;
    Task<FileResult<std::vector<std::filesystem::path>>> read_directory(std::filesystem::path path) override;
    Task<std::vector<std::filesystem::path>> walk_directory(std::filesystem::path path,
                                                            std::size_t max_depth) override;
    Task<FileResult<std::unique_ptr<FileReader>>> file_reader(std::filesystem::path path) override;
    bool is_valid_file_name(std::string_view name) const override;
    Task<bool> exists(std::filesystem::path path) override;
    bool exists_sync(const std::filesystem::path& path) const override;
    Task<bool> is_file(std::filesystem::path path) override;
    Task<bool> is_dir(std::filesystem::path path) override;
    // The absolute path with every link resolved.
    FileResult<std::filesystem::path> real_path(const std::filesystem::path& path) const override;
};

// The synchronous work behind FsResourceIo, for callers off the task pool.
FileResult<void> fs_write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
FileResult<void> fs_copy_file(const std::filesystem::path& source, const std::filesystem::path& destination);
FileResult<std::filesystem::path> fs_canonicalize_path(const std::filesystem::path& path);

// Two paths equal component by component (doubled separators and "."
// components do not count).
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
// The path's components without empty and "." ones, joined by "/".
std::string normalized_path_key(const std::filesystem::path& path);
// The text after the last "." of the last component; none for a root, "."
// or "..", a name without a dot or whose only dot leads.
std::optional<std::string> path_extension(const std::filesystem::path& path);

}  // namespace kelvane_resource
