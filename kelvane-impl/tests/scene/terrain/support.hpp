#pragma once
// Small terrains and textures built in code for the terrain tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::scene::terrain::testing {

// A texture resource of these bytes; fails the test when they do not fit.
inline TextureResource texture_of(std::uint32_t width, std::uint32_t height,
                                  kelvane_texture::TexturePixelKind kind, std::vector<std::uint8_t> bytes) {
    auto made = kelvane_texture::texture_resource::from_bytes(
        kelvane_resource::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{width, height}, kind,
        std::move(bytes));
    EXPECT_TRUE(made.has_value());
    return *made;
}

// Every sample of a height map (or every byte of a mask, as floats).
inline std::vector<float> samples_of(const TextureResource& texture) {
    std::optional<LockedTexture> locked = lock_texture(texture);
    EXPECT_TRUE(locked.has_value());
    if (auto floats = locked->texture.data_of_type<float>()) return {floats->begin(), floats->end()};
    std::vector<float> out;
    for (const std::uint8_t b : locked->texture.bytes()) out.push_back(b);
    return out;
}

inline std::uint64_t modifications_of(const TextureResource& texture) {
    std::optional<LockedTexture> locked = lock_texture(texture);
    EXPECT_TRUE(locked.has_value());
    return locked->texture.modifications_counter();
}

// Sample (x, y) of a height map, margins counted.
inline float sample(const Chunk& chunk, std::uint32_t x, std::uint32_t y) {
    return samples_of(*chunk.heightmap)[std::size_t{y} * chunk.height_map_size.x + x];
}

// Writes heights through the chunk's write view: f(x, y) at every sample,
// margins counted.
inline void fill_heights(const Chunk& chunk, const std::function<float(int, int)>& f) {
    ChunkHeightMutData view(*chunk.heightmap);
    const auto size = glm::ivec2(chunk.height_map_size);
    for (int y = -1; y <= size.y - 2; ++y)
        for (int x = -1; x <= size.x - 2; ++x) *view[{x, y}] = f(x + 1, y + 1);
}

inline Terrain terrain_of(glm::uvec2 height_map_size, Range<std::int32_t> width, Range<std::int32_t> length,
                          std::size_t layers = 1, glm::vec2 chunk_size = glm::vec2(16.0f),
                          glm::uvec2 block_size = glm::uvec2(33)) {
    return TerrainBuilder(base::BaseBuilder().with_name("Terrain"))
        .with_layers(std::vector<Layer>(layers))
        .with_height_map_size(height_map_size)
        .with_block_size(block_size)
        .with_mask_size(glm::uvec2(4))
        .with_chunk_size(chunk_size)
        .with_width_chunks(width)
        .with_length_chunks(length)
        .build_terrain();
}

// A material property's debug text ("none" when it is not set).
inline std::string property_text(const kelvane_material::MaterialResource& resource, std::string_view name) {
    kelvane_resource::ResourceDataRef<kelvane_material::Material> material(resource.untyped);
    const auto* group = material->binding_ref("properties");
    const auto* properties = group == nullptr ? nullptr : group->as_property_group();
    const auto* property = properties == nullptr ? nullptr : properties->property_ref(name);
    return property == nullptr ? "none" : property->as_ref().debug();
}

// What the engine log writes while `action` runs.
inline std::string logged(const std::function<void()>& action) {
    kelvane_core::testing::StdoutCapture capture;
    action();
    return capture.take();
}

// Embedded textures and materials are read through a resource manager.
class TerrainFiles : public kelvane_resource::testing::DataFolderTest {
protected:
    explicit TerrainFiles(const char* folder) : DataFolderTest(folder) {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        kelvane_material::register_materials(manager);
        kelvane_texture::texture_resource::register_textures(manager);
    }
    // A reader of these saved bytes with what loading needs on its blackboard.
    kelvane_core::visitor::Visitor reader_of(std::span<const std::uint8_t> bytes) {
        auto reader = kelvane_core::visitor::Visitor::load_from_memory(bytes);
        EXPECT_TRUE(reader.has_value());
        reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
        reader->blackboard.register_object(std::shared_ptr<kelvane_resource::ResourceManager>(
            std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager()));
        return std::move(*reader);
    }
    kelvane_core::visitor::Visitor reader_of(const kelvane_core::visitor::Visitor& writer) {
        return reader_of(*writer.save_binary_to_memory());
    }
};

}  // namespace kelvane_impl::scene::terrain::testing
