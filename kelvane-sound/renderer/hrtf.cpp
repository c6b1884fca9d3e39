#include "kelvane-sound/renderer/hrtf.hpp"

namespace kelvane_sound::renderer {

namespace {

using kelvane_resource::ErrorObject;
using kelvane_resource::LoadError;

// A load error that shows the reader's own texts.
struct HrtfLoadError final : ErrorObject {
    ::hrtf::HrtfError error;
    explicit HrtfLoadError(::hrtf::HrtfError e) : error(std::move(e)) {}
    std::string display() const override { return error.to_string(); }
    std::string debug() const override { return error.debug(); }
};

// The file access's failure to open the file, with its own texts.
struct FileLoadError final : ErrorObject {
    kelvane_resource::FileError error;
    explicit FileLoadError(kelvane_resource::FileError e) : error(std::move(e)) {}
    std::string display() const override { return error.to_string(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

Uuid HrirSphereResourceData::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("c92a0fa3-0ed3-49a9-be44-8f06271c6be2");
    return uuid;
}

kelvane_core::visitor::VisitResult HrirSphereResourceData::visit(std::string_view name,
                                                                 kelvane_core::visitor::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kelvane_core::visitor::fail(std::move(region.error()));
    return {};
}

std::expected<void, std::string> HrirSphereResourceData::save(const std::filesystem::path&) {
    return std::unexpected(std::string("Saving is not supported!"));
}

std::unique_ptr<kelvane_resource::ResourceData> HrirSphereResourceData::try_clone_box() const {
    return std::make_unique<HrirSphereResourceData>(*this);
}

std::expected<void, ::hrtf::IoError> FileByteReader::read_exact(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        auto got = file_.read(out.subspan(filled));
        if (!got) return std::unexpected(::hrtf::IoError::other(got.error().to_string()));
        if (*got == 0) return std::unexpected(::hrtf::IoError::unexpected_eof());
        filled += *got;
    }
    return {};
}

std::expected<std::uint64_t, ::hrtf::IoError> FileByteReader::byte_len() {
    if (auto known = file_.byte_len()) return *known;
    // No metadata: the end found by seeking, then back to where reading stood.
    using SeekFrom = kelvane_resource::FileReader::SeekFrom;
    auto here = file_.stream_position();
    if (!here) return std::unexpected(::hrtf::IoError::other(here.error().to_string()));
    auto end = file_.seek(SeekFrom::End, 0);
    if (!end) return std::unexpected(::hrtf::IoError::other(end.error().to_string()));
    auto back = file_.seek(SeekFrom::Start, static_cast<std::int64_t>(*here));
    if (!back) return std::unexpected(::hrtf::IoError::other(back.error().to_string()));
    return *end;
}

kelvane_resource::Task<kelvane_resource::LoadResult> HrirSphereLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto file = co_await io->file_reader(path);
    if (!file) co_return std::unexpected(LoadError(std::make_shared<FileLoadError>(std::move(file.error()))));
    FileByteReader reader(**file);
    auto sphere = ::hrtf::read_sphere(reader);
    if (!sphere)
        co_return std::unexpected(LoadError(std::make_shared<HrtfLoadError>(std::move(sphere.error()))));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(
        std::make_unique<HrirSphereResourceData>(std::move(*sphere)));
}

}  // namespace kelvane_sound::renderer
