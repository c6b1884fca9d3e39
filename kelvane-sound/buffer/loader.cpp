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

kelvane_core::ron::Result<SoundBufferImportOptions> SoundBufferImportOptions::read_ron(
    kelvane_core::ron::Reader& reader) {
    static constexpr kelvane_core::ron::FieldSpec fields[] = {{"stream", false}};
    SoundBufferImportOptions out;
    auto read = reader.read_struct(type_name, fields, [&](std::size_t) {
        return kelvane_core::ron::then(reader.read_bool(), [&](bool b) { out.stream = b; });
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

kelvane_core::ron::Result<void> SoundBufferImportOptions::write_ron(kelvane_core::ron::Writer& writer) const {
    if (auto r = writer.begin_struct(); !r) return r;
    writer.field("stream");
    writer.boolean(stream);
    writer.end_value();
    writer.end_struct();
    return {};
}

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
    SoundBufferImportOptions options = default_options;
    if (auto from_file = co_await kelvane_resource::try_get_import_settings<SoundBufferImportOptions>(path, io)) {
        options = *from_file;
    }
    auto source = co_await DataSource::from_file(path, io);
    if (!source) {
        co_return std::unexpected(
            kelvane_resource::LoadError(std::make_shared<FileLoadError>(std::move(source.error()))));
    }
    co_return load_sound_buffer(std::move(*source), options);
}

}  // namespace kelvane_sound::buffer
