#include "kelvane-impl/tests/gltf/import_support.hpp"

#include <system_error>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"

namespace kelvane_impl::resource::gltf::model_testing {

Task<kelvane_resource::FileResult<kelvane_resource::Bytes>> MemoryIo::load_file(std::filesystem::path path) {
    asked.push_back(path.generic_string());
    const auto found = files.find(path.generic_string());
    if (found == files.end())
        co_return std::unexpected(
            kelvane_core::io::FileError::io(std::make_error_code(std::errc::no_such_file_or_directory)));
    co_return found->second;
}

Task<bool> MemoryIo::exists(std::filesystem::path path) {
    asked.push_back(path.generic_string());
    co_return files.contains(path.generic_string());
}

ImportContext context_for(std::filesystem::path path, std::shared_ptr<MemoryIo> io) {
    auto pool = std::make_shared<kelvane_core::task::TaskPool>(1);
    kelvane_resource::ResourceManager manager(pool, io);
    return ImportContext{std::move(path), {}, io, std::move(manager), false};
}

Imported import_bytes(const std::vector<std::uint8_t>& bytes, const ImportContext& context,
                      std::optional<kelvane_material::shader::ShaderResource> shader_override) {
    Imported out;
    kelvane_core::testing::StdoutCapture capture;
    out.result = kelvane_core::task::block_on(
        import_from_slice(bytes, out.graph, context, std::move(shader_override)));
    out.log = capture.take();
    return out;
}

std::map<std::string, scene::node::NodeHandle> nodes_by_name(const scene::graph::Graph& graph) {
    std::map<std::string, scene::node::NodeHandle> out;
    for (auto [handle, node] : graph.pool().pairs()) out[std::string(node.base().name().text())] = handle;
    return out;
}

}  // namespace kelvane_impl::resource::gltf::model_testing
