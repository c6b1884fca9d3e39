#pragma once
// The client's file access for the engine's resource manager: every
// operation goes to the access it replaced, except that a campaign track's
// map ("data/maps/{folder}/map.glb" of a campaign entry) is first sent to
// where the game reads it, its downloaded or shipped copy in a store build.
// A player's own file outside the working folder (a hosted map or one
// looked at, which `normal_player_path` has made absolute) is taken where it
// lies, by that path, where the engine's own access takes only its resources
// under the working folder; a relative path that climbs out of it is still
// refused, as none of the player's paths is spelled so by then. A glTF
// binary (a map, or a model) is read within what a map may hold, the first
// time and every time the watch sees it change. Keeps no mutable state;
// usable from several threads at once.

#include <filesystem>
#include <memory>
#include <optional>

#include "kelvane-resource/io.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::content {

class DiskIo final : public kelvane_resource::ResourceIo {
public:
    explicit DiskIo(std::shared_ptr<kelvane_resource::ResourceIo> inner) : inner_(std::move(inner)) {}

    // The path to use for `path`: a campaign map's place on this install,
    // every other path unchanged.
    static std::filesystem::path real(const std::filesystem::path& path);

    // A player's file outside the working folder as the manager keeps it:
    // absolute, its folder resolved; none when its folder cannot be.
    static std::optional<std::filesystem::path> player_path(const std::filesystem::path& path);

    bool can_write() const override;
    bool can_read_directories() const override;
    kelvane_resource::Task<kelvane_resource::FileResult<kelvane_resource::Bytes>> load_file(
        std::filesystem::path path) override;
    kelvane_resource::Task<kelvane_resource::FileResult<void>> write_file(
        std::filesystem::path path, kelvane_resource::Bytes bytes) override;
    kelvane_resource::FileResult<void> write_file_sync(const std::filesystem::path& path,
                                                       std::span<const std::uint8_t> bytes) override;
    kelvane_resource::FileResult<void> create_dir_all_sync(const std::filesystem::path& path) override;
    kelvane_resource::Task<kelvane_resource::FileResult<void>> move_file(
        std::filesystem::path source, std::filesystem::path destination) override;
    kelvane_resource::Task<kelvane_resource::FileResult<void>> delete_file(
        std::filesystem::path path) override;
    kelvane_resource::FileResult<void> delete_file_sync(const std::filesystem::path& path) override;
    kelvane_resource::Task<kelvane_resource::FileResult<void>> copy_file(
        std::filesystem::path source, std::filesystem::path destination) override;
    kelvane_resource::FileResult<std::filesystem::path> canonicalize_path(
        const std::filesystem::path& path) const override;
    kelvane_resource::Task<kelvane_resource::FileResult<std::vector<std::filesystem::path>>> read_directory(
        std::filesystem::path path) override;
    kelvane_resource::Task<std::vector<std::filesystem::path>> walk_directory(std::filesystem::path path,
                                                                              std::size_t max_depth) override;
    kelvane_resource::Task<kelvane_resource::FileResult<std::unique_ptr<kelvane_resource::FileReader>>>
    file_reader(std::filesystem::path path) override;
    bool is_valid_file_name(std::string_view name) const override;
    kelvane_resource::Task<bool> exists(std::filesystem::path path) override;
    bool exists_sync(const std::filesystem::path& path) const override;
    kelvane_resource::Task<bool> is_file(std::filesystem::path path) override;
    kelvane_resource::Task<bool> is_dir(std::filesystem::path path) override;
    kelvane_resource::FileResult<std::filesystem::path> real_path(
        const std::filesystem::path& path) const override;

    const std::shared_ptr<kelvane_resource::ResourceIo>& inner() const { return inner_; }

private:
    std::shared_ptr<kelvane_resource::ResourceIo> inner_;
};

// Puts a DiskIo in front of the manager's file access, once at start.
void install_disk_io(const kelvane_resource::ResourceManager& manager);

}  // namespace client::content
