#include "client/content/files.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace client::content {

namespace {

const std::string missing_text = std::strerror(ENOENT);

template <class Out>
common::Result<Out> read_whole(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return common::fail(std::strerror(errno));
    Out out;
    char chunk[1 << 14];
    while (true) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
        out.insert(out.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(file.get())) return common::fail(std::strerror(errno != 0 ? errno : EIO));
    return out;
}

}  // namespace

common::Result<std::vector<std::uint8_t>> read_bytes(const std::filesystem::path& path) {
    return read_whole<std::vector<std::uint8_t>>(path);
}

common::Result<std::string> read_text(const std::filesystem::path& path) {
    return read_whole<std::string>(path);
}

bool is_missing(const common::Error& error) {
    return error.message == missing_text;
}

std::string extension_of(const std::string& file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return file_name.substr(dot + 1);
}

}  // namespace client::content
