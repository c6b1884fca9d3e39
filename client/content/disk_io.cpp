#include "client/content/disk_io.hpp"

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/track_files.hpp"
#include "game/track/track.hpp"
#include "kelvane-core/io/bounded_file.hpp"

namespace client::content {

namespace disk_io_detail {

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t more = 0;
        if (c < 0x80)
            more = 0;
        else if ((c & 0xe0) == 0xc0 && c >= 0xc2)
            more = 1;
        else if ((c & 0xf0) == 0xe0)
            more = 2;
        else if ((c & 0xf8) == 0xf0 && c <= 0xf4)
            more = 3;
        else
            return false;
        if (i + more >= text.size()) return false;
        for (std::size_t k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        }
        i += more + 1;
    }
    return true;
}

}  // namespace disk_io_detail

std::filesystem::path DiskIo::real(const std::filesystem::path& path) {
    std::string_view text = path.native();
    if (!disk_io_detail::valid_utf8(text)) text = {};
    while (text.starts_with("./")) text.remove_prefix(2);
    if (text.empty()) return path;
    for (const CampaignMap& map : campaign::maps()) {
        if (fmt::format("data/maps/{}/map.glb", map.folder) == text)
            return track_files::on_disk(std::filesystem::path(text));
    }
    return path;
}

bool DiskIo::can_write() const {
    return inner_->can_write();
}
bool DiskIo::can_read_directories() const {
    return inner_->can_read_directories();
}
kelvane_resource::Task<kelvane_resource::FileResult<kelvane_resource::Bytes>> DiskIo::load_file(
    std::filesystem::path path) {
    // A glTF binary is a map or a model the game draws: read, and read again
    // when the watch sees it change, within what a map may hold, as the
    // game's own reading of a map is.
    std::filesystem::path at = real(path);
    if (at.extension() != ".glb") co_return co_await inner_->load_file(std::move(at));
    constexpr std::uint64_t bound = game::track::max_map_file_size;
    // The disk itself is read only as far as the bound; another access is
    // asked for the whole file and held to the bound after.
    if (dynamic_cast<const kelvane_resource::FsResourceIo*>(inner_.get()) != nullptr)
        co_return kelvane_core::io::load_bounded_file(at, bound);
    auto bytes = co_await inner_->load_file(at);
    if (bytes && bytes->size() > bound) co_return std::unexpected(kelvane_core::io::over_bound(at, bound));
    co_return bytes;
}
kelvane_resource::Task<kelvane_resource::FileResult<void>> DiskIo::write_file(std::filesystem::path path,
                                                                              kelvane_resource::Bytes bytes) {
    return inner_->write_file(std::move(path), std::move(bytes));
}
kelvane_resource::FileResult<void> DiskIo::write_file_sync(const std::filesystem::path& path,
                                                           std::span<const std::uint8_t> bytes) {
    return inner_->write_file_sync(path, bytes);
}
kelvane_resource::FileResult<void> DiskIo::create_dir_all_sync(const std::filesystem::path& path) {
    return inner_->create_dir_all_sync(path);
}
kelvane_resource::Task<kelvane_resource::FileResult<void>> DiskIo::move_file(
    std::filesystem::path source, std::filesystem::path destination) {
    return inner_->move_file(std::move(source), std::move(destination));
}
kelvane_resource::Task<kelvane_resource::FileResult<void>> DiskIo::delete_file(std::filesystem::path path) {
    return inner_->delete_file(std::move(path));
}
kelvane_resource::FileResult<void> DiskIo::delete_file_sync(const std::filesystem::path& path) {
    return inner_->delete_file_sync(path);
}
kelvane_resource::Task<kelvane_resource::FileResult<void>> DiskIo::copy_file(
    std::filesystem::path source, std::filesystem::path destination) {
    return inner_->copy_file(std::move(source), std::move(destination));
}
kelvane_resource::FileResult<std::filesystem::path> DiskIo::canonicalize_path(
    const std::filesystem::path& path) const {
    auto inside = inner_->canonicalize_path(path);
    if (inside || !path.is_absolute()) return inside;
    const std::optional<std::filesystem::path> outside = player_path(path);
    if (!outside) return inside;
    return *outside;
}

std::optional<std::filesystem::path> DiskIo::player_path(const std::filesystem::path& path) {
    const std::filesystem::path last = path.filename();
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    if (error) return std::nullopt;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    if (error) return std::nullopt;
    return resolved / last;
}
kelvane_resource::Task<kelvane_resource::FileResult<std::vector<std::filesystem::path>>>
DiskIo::read_directory(std::filesystem::path path) {
    return inner_->read_directory(std::move(path));
}
kelvane_resource::Task<std::vector<std::filesystem::path>> DiskIo::walk_directory(std::filesystem::path path,
                                                                                  std::size_t max_depth) {
    return inner_->walk_directory(std::move(path), max_depth);
}
kelvane_resource::Task<kelvane_resource::FileResult<std::unique_ptr<kelvane_resource::FileReader>>>
DiskIo::file_reader(std::filesystem::path path) {
    co_return co_await inner_->file_reader(real(path));
}
bool DiskIo::is_valid_file_name(std::string_view name) const {
    return inner_->is_valid_file_name(name);
}
kelvane_resource::Task<bool> DiskIo::exists(std::filesystem::path path) {
    co_return co_await inner_->exists(real(path));
}
bool DiskIo::exists_sync(const std::filesystem::path& path) const {
    return inner_->exists_sync(real(path));
}
kelvane_resource::Task<bool> DiskIo::is_file(std::filesystem::path path) {
    co_return co_await inner_->is_file(real(path));
}
kelvane_resource::Task<bool> DiskIo::is_dir(std::filesystem::path path) {
    return inner_->is_dir(std::move(path));
}
kelvane_resource::FileResult<std::filesystem::path> DiskIo::real_path(
    const std::filesystem::path& path) const {
    return inner_->real_path(path);
}

void install_disk_io(const kelvane_resource::ResourceManager& manager) {
    std::shared_ptr<kelvane_resource::ResourceIo> inner = manager.state()->resource_io();
    manager.state()->set_resource_io(std::make_shared<DiskIo>(std::move(inner)));
}

}  // namespace client::content
