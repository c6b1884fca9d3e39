#pragma once
// Running the glTF scene import in tests: files served from memory (every
// path asked for is recorded, so a test can tell that nothing outside was
// opened), a resource manager over them, and the engine log captured.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kelvane-impl/resource/gltf/import.hpp"

namespace kelvane_impl::resource::gltf::model_testing {

class MemoryIo final : public kelvane_resource::FsResourceIo {
public:
    // Files by their path in generic form ("maps/x/a b.bin").
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Every path a load or an existence check asked for, in order.
    std::vector<std::string> asked;

    Task<kelvane_resource::FileResult<kelvane_resource::Bytes>> load_file(
        std::filesystem::path path) override;
    Task<bool> exists(std::filesystem::path path) override;
};

struct Imported {
    scene::graph::Graph graph = scene::graph::Graph::create();
    ImportResult<void> result;
    std::string log;  // what the import wrote to the engine log
};

// A context for `path` over `io`, with a resource manager of its own.
ImportContext context_for(std::filesystem::path path, std::shared_ptr<MemoryIo> io);

// Imports `bytes` as the model at `path` into a fresh graph.
Imported import_bytes(const std::vector<std::uint8_t>& bytes, const ImportContext& context,
                      std::optional<kelvane_material::shader::ShaderResource> shader_override = std::nullopt);

// The live nodes of a graph by name (the last of equal names wins).
std::map<std::string, scene::node::NodeHandle> nodes_by_name(const scene::graph::Graph& graph);

}  // namespace kelvane_impl::resource::gltf::model_testing
