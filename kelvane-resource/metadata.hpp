#pragma once
// The metadata file beside a resource (its file name with ".meta" added):
// the resource's lasting UUID, so that it is found again after its file
// moved. Written as
//
//   (
//       resource_id: "<36-character UUID>",
//   )
//
// and read from any RON text of that record (type name optional, unknown
// fields skipped, `resource_id` exactly once).

#include <filesystem>
#include <string>
#include <string_view>

#include "kelvane-core/ron/ron.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_resource {

struct ResourceMetadata {
    static constexpr std::string_view type_name = "ResourceMetadata";

    Uuid resource_id;

    static kelvane_core::ron::Result<ResourceMetadata> from_text(std::string_view text);
    std::string to_text() const;
    // Writes the text through the io (atomically for the file system).
    Task<FileResult<void>> save_async(std::filesystem::path path, std::shared_ptr<ResourceIo> io) const;

    bool operator==(const ResourceMetadata&) const = default;
};

// The path with `extension` appended to its file name: "a.png" and "meta"
// give "a.png.meta", "a" gives "a.meta". A path whose last component is no
// plain name (empty, a root, "." or "..") comes back unchanged.
std::filesystem::path append_extension(const std::filesystem::path& path, std::string_view extension);

// Reads a UUID written as a RON string, refusing text that is no UUID.
kelvane_core::ron::Result<Uuid> read_uuid(kelvane_core::ron::Reader& reader);

}  // namespace kelvane_resource
