#pragma once
// The resource loader of surface data files (extension "surface", any letter
// case): a visitor file in either form whose root holds the data under
// "SurfaceData". It has no state and no import options. `convert` writes a
// ".surface" source in the binary form and copies any other file as it is.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/visitor/error.hpp"
#include "kelvane-resource/loader.hpp"

namespace kelvane_impl::scene::mesh::surface {

// "Failed to load surface data. Reason: ...": the file or visitor error that
// ended a load.
struct SurfaceDataLoadError {
    kelvane_core::visitor::VisitError visit;

    std::string display() const;
    std::string debug() const;
};

class SurfaceDataLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"surface"}; }
    bool is_native_extension(std::string_view extension) const override;
    bool supports_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override;
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

}  // namespace kelvane_impl::scene::mesh::surface
