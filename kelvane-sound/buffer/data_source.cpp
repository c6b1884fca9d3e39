#include "kelvane-sound/buffer/data_source.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kelvane_sound::buffer {

kelvane_core::task::Task<kelvane_resource::FileResult<DataSource>> DataSource::from_file(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto reader = co_await io->file_reader(path);
    if (!reader) co_return std::unexpected(std::move(reader.error()));
    co_return DataSource::from_reader(std::move(path), std::move(*reader));
}

std::expected<std::size_t, std::string> DataSource::read(std::span<std::uint8_t> out) {
    if (auto* file = std::get_if<File>(&kind_)) {
        auto got = file->reader->read(out);
        if (!got) return std::unexpected(got.error().to_string());
        return *got;
    }
    auto& memory = std::get<Memory>(kind_);
    if (memory.position >= memory.bytes.size()) return 0;
    const auto left = memory.bytes.size() - static_cast<std::size_t>(memory.position);
    const auto n = std::min(left, out.size());
    if (n > 0) std::memcpy(out.data(), memory.bytes.data() + memory.position, n);
    memory.position += n;
    return n;
}

std::expected<std::uint64_t, std::string> DataSource::seek(SeekFrom from, std::int64_t offset) {
    if (auto* file = std::get_if<File>(&kind_)) {
        using ReaderSeek = kelvane_resource::FileReader::SeekFrom;
        const auto whence = from == SeekFrom::Start ? ReaderSeek::Start
                            : from == SeekFrom::End ? ReaderSeek::End
                                                    : ReaderSeek::Current;
        auto moved = file->reader->seek(whence, offset);
        if (!moved) return std::unexpected(moved.error().to_string());
        return *moved;
    }
    auto& memory = std::get<Memory>(kind_);
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::uint64_t base = from == SeekFrom::Start ? 0
                               : from == SeekFrom::End ? memory.bytes.size()
                                                       : memory.position;
    if (from == SeekFrom::Start && offset < 0) {
        return std::unexpected(std::string("invalid seek to a negative or overflowing position"));
    }
    if (offset < 0) {
        const auto back = static_cast<std::uint64_t>(-(offset + 1)) + 1;
        if (back > base) return std::unexpected(std::string("invalid seek to a negative or overflowing position"));
        memory.position = base - back;
    } else {
        const auto forward = static_cast<std::uint64_t>(offset);
        if (forward > largest - std::min(base, largest)) {
            return std::unexpected(std::string("invalid seek to a negative or overflowing position"));
        }
        memory.position = base + forward;
    }
    return memory.position;
}

std::expected<std::uint64_t, std::string> DataSource::position() {
    if (auto* file = std::get_if<File>(&kind_)) {
        auto here = file->reader->stream_position();
        if (!here) return std::unexpected(here.error().to_string());
        return *here;
    }
    return std::get<Memory>(kind_).position;
}

std::expected<std::uint64_t, std::string> DataSource::byte_len() {
    if (auto* memory = std::get_if<Memory>(&kind_)) return memory->bytes.size();
    auto& file = std::get<File>(kind_);
    if (auto known = file.reader->byte_len()) return *known;
    auto here = position();
    if (!here) return here;
    auto end = seek(SeekFrom::End, 0);
    if (!end) return end;
    if (*here > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(std::string("invalid seek to a negative or overflowing position"));
    }
    auto back = seek(SeekFrom::Start, static_cast<std::int64_t>(*here));
    if (!back) return back;
    return *end;
}

}  // namespace kelvane_sound::buffer
