#pragma once
// The resource manager's loader of sound files ("wav", "ogg", any letter
// case). Whether a file becomes a generic or a streaming buffer is told by
// its import options.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/options.hpp"
#include "kelvane-sound/buffer/buffer.hpp"

namespace kelvane_sound::buffer {

// The options file beside a sound ("horn.ogg.options"), in RON:
//
//   (
//       stream: true,
//   )
//
// `stream` must be there; other fields are skipped.
struct SoundBufferImportOptions {
    static constexpr std::string_view type_name = "SoundBufferImportOptions";
    // Streams the file (decoded block by block as it plays) instead of
    // decoding it whole at load.
    bool stream = false;

    static kelvane_core::ron::Result<SoundBufferImportOptions> read_ron(kelvane_core::ron::Reader& reader);
    kelvane_core::ron::Result<void> write_ron(kelvane_core::ron::Writer& writer) const;
    friend bool operator==(const SoundBufferImportOptions&, const SoundBufferImportOptions&) = default;
};

KELVANE_REFLECT(SoundBufferImportOptions, "kelvane_sound::buffer::loader::SoundBufferImportOptions",
                "kelvane-sound", type_doc(" Defines sound buffer resource import options."),
                KELVANE_FIELD(stream, doc(" Whether the buffer is streaming or not.")))

inline std::string debug_text(const SoundBufferImportOptions& options) {
    return std::string("SoundBufferImportOptions { stream: ") + (options.stream ? "true" : "false") + " }";
}

// Makes the buffer the options ask for; any failure is "Invalid data source.".
kelvane_resource::LoadResult load_sound_buffer(DataSource source, const SoundBufferImportOptions& options,
                                               std::size_t sample_cap = max_generic_samples);

class SoundBufferLoader final : public kelvane_resource::ResourceLoader {
public:
    // The options of a file without an options file of its own.
    SoundBufferImportOptions default_options;

    std::vector<std::string> extensions() const override { return {"wav", "ogg"}; }
    bool is_native_extension(std::string_view) const override { return false; }
    kelvane_resource::Uuid data_type_uuid() const override { return SoundBuffer::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>> try_load_import_settings(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override {
        return kelvane_resource::try_get_import_settings_opaque<SoundBufferImportOptions>(std::move(path),
                                                                                          std::move(io));
    }
    std::unique_ptr<kelvane_resource::BaseImportOptions> default_import_options() const override {
        return std::make_unique<kelvane_resource::ImportOptions<SoundBufferImportOptions>>(default_options);
    }
};

}  // namespace kelvane_sound::buffer
