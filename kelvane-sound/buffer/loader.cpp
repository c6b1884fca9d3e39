#include "kelvane-sound/buffer/loader.hpp"

namespace kelvane_sound::buffer {

namespace {

// The file access's failure to open the file, with its own texts.
struct FileLoadError final : kelvane_resource::ErrorObject {
    kelvane_resource::FileError error;
    explicit FileLoadError(kelvane_resource::FileError e) : error(std::move(e)) {}
    std::string display() const override { return error.to_string(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

kelvane_resource::LoadResult load_sound_buffer(DataSource source, const SoundBufferImportOptions& options,
                                               std::size_t sample_cap) {
    std::unique_ptr<kelvane_resource::ResourceData> data;
    if (options.stream) {
        auto streaming = StreamingBuffer::create(std::move(source));
        if (streaming) data = std::make_unique<SoundBuffer>(std::move(*streaming));
    } else {
        auto generic = GenericBuffer::create(std::move(source), sample_cap);
        if (generic) data = std::make_unique<SoundBuffer>(std::move(*generic));
    }
    if (!data) return std::unexpected(kelvane_resource::LoadError::text("Invalid data source."));
    return data;
}

kelvane_resource::Task<kelvane_resource::LoadResult> SoundBufferLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    const SoundBufferImportOptions options = default_import_options;
    auto source = co_await DataSource::from_file(path, io);
    if (!source) {
        co_return std::unexpected(
            kelvane_resource::LoadError(std::make_shared<FileLoadError>(std::move(source.error()))));
    }
    co_return load_sound_buffer(std::move(*source), options);
}

}  // namespace kelvane_sound::buffer
