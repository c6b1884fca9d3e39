#include "common/whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace common {

namespace {

template <class Out>
Result<Out> read_whole(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return fail(std::strerror(errno));
    Out out;
    char chunk[1 << 14];
    while (true) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    // A folder opens like a file and fails at its first read ("Is a
    // directory"), which is the reason the reader's caller wants to show.
    if (std::ferror(file.get())) return fail(std::strerror(errno != 0 ? errno : EIO));
    return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

Result<std::string> read_whole_text(const std::filesystem::path& path) {
    return read_whole<std::string>(path);
}

}  // namespace common
