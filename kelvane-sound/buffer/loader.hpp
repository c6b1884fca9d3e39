#pragma once
// The resource manager's loader of sound files ("wav", "ogg", any letter
// case). Whether a file becomes a generic or a streaming buffer is told by
// its import options.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-resource/loader.hpp"
#include "kelvane-sound/buffer/buffer.hpp"

namespace kelvane_sound::buffer {

struct SoundBufferImportOptions {
    // Streams the file (decoded block by block as it plays) instead of
    // decoding it whole at load.
    bool stream = false;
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
    SoundBufferImportOptions default_import_options;

    std::vector<std::string> extensions() const override { return {"wav", "ogg"}; }
    bool is_native_extension(std::string_view) const override { return false; }
    kelvane_resource::Uuid data_type_uuid() const override { return SoundBuffer::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

}  // namespace kelvane_sound::buffer
