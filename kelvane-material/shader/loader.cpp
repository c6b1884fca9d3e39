#include "kelvane-material/shader/loader.hpp"

#include "kelvane-material/shader/shader.hpp"

namespace kelvane_material::shader {

kelvane_resource::Uuid ShaderLoader::data_type_uuid() const {
    return Shader::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> ShaderLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto shader = co_await Shader::from_file(std::move(path), std::move(io));
    if (!shader) co_return std::unexpected(to_load_error(std::move(shader.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::make_unique<Shader>(std::move(*shader)));
}

}  // namespace kelvane_material::shader
