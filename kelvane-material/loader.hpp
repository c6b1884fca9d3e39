#pragma once
// The resource loader of material files (extension "material", any letter
// case): a visitor document in either form whose root holds the material
// under "Material". Resource references inside are tied to the manager the
// loader was given. `convert` turns a text file into the binary form and
// copies anything else. Materials have no import options.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-core/visitor/error.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_material {

// "Failed to visit data source. Reason: FileLoadError(...)" and the like:
// the visitor error that ended the read, in its debug form.
struct MaterialError {
    kelvane_core::visitor::VisitError visit;

    std::string display() const;
    std::string debug() const;
};

class MaterialLoader final : public kelvane_resource::ResourceLoader {
public:
    explicit MaterialLoader(kelvane_resource::ResourceManager manager) : manager_(std::move(manager)) {}

    std::vector<std::string> extensions() const override { return {"material"}; }
    bool is_native_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override;
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;

private:
    kelvane_resource::ResourceManager manager_;
};

}  // namespace kelvane_material
