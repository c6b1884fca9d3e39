#pragma once
// Where the encoded bytes of a sound come from: a file opened through the
// resource manager's file access, or bytes in memory. The decoder owns its
// source and reads it through `read` and `seek`; a source handed to it is at
// its start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/task/task.hpp"
#include "kelvane-resource/io.hpp"

namespace kelvane_sound::buffer {

class DataSource {
public:
    struct File {
        std::filesystem::path path;
        std::unique_ptr<kelvane_resource::FileReader> reader;
    };
    struct Memory {
        std::vector<std::uint8_t> bytes;
        std::uint64_t position = 0;
    };
    enum class SeekFrom { Start, End, Current };

    static DataSource from_memory(std::vector<std::uint8_t> bytes) { return DataSource(Memory{std::move(bytes)}); }
    static DataSource from_reader(std::filesystem::path path, std::unique_ptr<kelvane_resource::FileReader> reader) {
        return DataSource(File{std::move(path), std::move(reader)});
    }
    // Asks the file access for a reader of the path; its failure unchanged.
    static kelvane_core::task::Task<kelvane_resource::FileResult<DataSource>> from_file(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io);

    // Up to `out.size()` bytes from the position; 0 at (or past) the end.
    std::expected<std::size_t, std::string> read(std::span<std::uint8_t> out);
    // The new position; a target before the start or past 2^63 fails and
    // keeps the position. A position past the end is allowed.
    std::expected<std::uint64_t, std::string> seek(SeekFrom from, std::int64_t offset);
    std::expected<std::uint64_t, std::string> position();
    // The byte length: a memory source's size, a file's from its metadata or,
    // when that is missing, by seeking to the end and back.
    std::expected<std::uint64_t, std::string> byte_len();
    bool is_seekable() const { return true; }

    bool is_memory() const { return std::holds_alternative<Memory>(kind_); }

private:
    explicit DataSource(std::variant<File, Memory> kind) : kind_(std::move(kind)) {}

    std::variant<File, Memory> kind_;
};

}  // namespace kelvane_sound::buffer
