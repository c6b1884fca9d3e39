#include "client/scene/assets.hpp"

#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/whole_file.hpp"

namespace client::scene::assets {
namespace {

// The path as text, with bytes that are not UTF-8 shown as U+FFFD.
std::string path_text(const std::filesystem::path& path) {
    const std::string raw = path.string();
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const auto lead = static_cast<unsigned char>(raw[i]);
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        bool good = length != 0 && i + length <= raw.size();
        for (std::size_t k = 1; good && k < length; ++k)
            good = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
        if (!good) {
            text += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        text.append(raw, i, length);
        i += length;
    }
    return text;
}

bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The most an installed data file read here may hold: the shaders, fonts
// and interface pictures are each under 1 MiB.
constexpr std::uint64_t MAX_DATA_FILE_BYTES = std::uint64_t{64} << 20;

std::string read_bytes_or_stop(const std::string& path) {
    auto bytes = common::read_whole_text(path, MAX_DATA_FILE_BYTES);
    if (!bytes) common::panic(fmt::format("cannot read {}: {}", path, bytes.error().message));
    return std::move(*bytes);
}

std::string read_text_or_stop(const std::string& path) {
    std::string text = read_bytes_or_stop(path);
    if (!is_utf8(text))
        common::panic(fmt::format("cannot read {}: stream did not contain valid UTF-8", path));
    return text;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::uint8_t> read(const std::filesystem::path& path) {
    const std::string bytes = read_bytes_or_stop(path_text(path));
    return {bytes.begin(), bytes.end()};
}

std::string read_to_string(const std::filesystem::path& path) {
    return read_text_or_stop(path_text(path));
}

std::string read_shader(const std::filesystem::path& path) {
    const std::string shown = path_text(path);
    const std::string source = read_text_or_stop(shown);
    const std::filesystem::path shown_path(shown);
    // A bare name lives in the working folder; only a path that names no
    // file at all has no folder (and its read has failed above).
    if (!shown_path.has_filename()) common::panic("a shader lives in a folder");
    const std::filesystem::path folder = shown_path.parent_path();

    std::string out;
    out.reserve(source.size() * 4);
    std::string_view rest(source);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string_view trimmed = trim(line);
        if (trimmed.size() >= 9 && trimmed.starts_with("#include ")) {
            std::string_view name = trim(trimmed.substr(9));
            while (!name.empty() && name.front() == '"') name.remove_prefix(1);
            while (!name.empty() && name.back() == '"') name.remove_suffix(1);
            const std::filesystem::path included = folder / std::filesystem::path(std::string(name));
            out += read_text_or_stop(path_text(included));
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

}  // namespace client::scene::assets
