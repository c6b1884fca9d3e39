#include "kelvane-resource/metadata.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_resource {

namespace ron = kelvane_core::ron;

ron::Result<Uuid> read_uuid(ron::Reader& reader) {
    auto text = reader.read_string();
    if (!text) return std::unexpected(text.error());
    auto uuid = Uuid::parse(*text);
    if (!uuid)
        return std::unexpected(
            reader.error_at_last(fmt::format("{} is not a UUID", common::debug_quoted(*text))));
    return *uuid;
}

ron::Result<ResourceMetadata> ResourceMetadata::from_text(std::string_view text) {
    static constexpr ron::FieldSpec fields[] = {{"resource_id", false}};
    ron::Reader reader(text);
    ResourceMetadata metadata;
    if (auto r = reader.begin(); !r) return std::unexpected(r.error());
    auto read = reader.read_struct(type_name, fields, [&](std::size_t) -> ron::Result<void> {
        auto uuid = read_uuid(reader);
        if (!uuid) return std::unexpected(uuid.error());
        metadata.resource_id = *uuid;
        return {};
    });
    if (!read) return std::unexpected(read.error());
    if (auto r = reader.end(); !r) return std::unexpected(r.error());
    return metadata;
}

std::string ResourceMetadata::to_text() const {
    ron::Writer writer;
    (void)writer.begin_struct();
    writer.field("resource_id");
    (void)writer.string(resource_id.to_string());
    writer.end_value();
    writer.end_struct();
    return writer.take();
}

Task<FileResult<void>> ResourceMetadata::save_async(std::filesystem::path path,
                                                    std::shared_ptr<ResourceIo> io) const {
    const std::string text = to_text();
    co_return co_await io->write_file(std::move(path), Bytes(text.begin(), text.end()));
}

std::filesystem::path append_extension(const std::filesystem::path& path, std::string_view extension) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return path;
    std::filesystem::path out = path;
    out += ".";
    out += extension;
    return out;
}

}  // namespace kelvane_resource
