#pragma once
// The engine's file access: whole-file loading and questions about a path.
// Everything here is synchronous and blocks the calling thread for its
// system calls; the resource manager runs them on its loading threads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

namespace kelvane_core::io {

// The failure of file access: an operating-system error, or a text for
// failures that have none.
struct FileError {
    struct Io {
        std::error_code code;
        // A sentence shown in place of the system's bare text, when the
        // failure needs the path to make sense (a pipe where a file was
        // expected); empty otherwise.
        std::string detail = {};
    };
    struct Custom {
        std::string text;
    };
    std::variant<Io, Custom> value;

    static FileError io(std::error_code code) { return FileError{Io{code}}; }
    static FileError io(std::error_code code, std::string detail) {
        return FileError{Io{code, std::move(detail)}};
    }
    static FileError custom(std::string text) { return FileError{Custom{std::move(text)}}; }

    // The operating-system error, or null for a Custom failure.
    const std::error_code* io_error() const;
    bool is_not_found() const;

    // "Io error: No such file or directory", or the Custom text alone.
    std::string to_string() const;
    // Io(Os { code: 2, message: "No such file or directory" }) or Custom("text").
    std::string debug() const;
};

// The whole content of a file. A missing file, a directory, a read failure or
// a buffer that cannot be had are all Io failures; partial data is never
// returned. Only regular files are read: a named pipe, a device or a socket
// is refused at once (it is opened without blocking and looked at before
// any read), with a sentence naming the path, so a loader never waits on a
// writer that does not come or reads a device without end.
std::expected<std::vector<std::uint8_t>, FileError> load_file(const std::filesystem::path& path);

// An open descriptor of a regular file, for reading; the caller closes it.
// Refuses what load_file refuses, in the same words.
std::expected<int, FileError> open_regular_file(const std::filesystem::path& path);

// Symbolic links are followed; every failure (missing path, no permission, a
// dangling link) reads as false.
bool exists(const std::filesystem::path& path);
bool is_dir(const std::filesystem::path& path);
bool is_file(const std::filesystem::path& path);

}  // namespace kelvane_core::io
