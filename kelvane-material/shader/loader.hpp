#pragma once
// The resource loader of shader files (extension "shader", any letter case):
// a shader definition text read and completed as `from_str` does. Shader
// files have no import options; `convert` copies the file as it is.

#include <memory>
#include <string>
#include <vector>

#include "kelvane-resource/loader.hpp"

namespace kelvane_material::shader {

class ShaderLoader final : public kelvane_resource::ResourceLoader {
public:
    std::vector<std::string> extensions() const override { return {"shader"}; }
    kelvane_resource::Uuid data_type_uuid() const override;
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
};

}  // namespace kelvane_material::shader
