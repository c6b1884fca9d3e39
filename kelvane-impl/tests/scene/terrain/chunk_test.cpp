// Terrain chunks: height maps converted from images, the height views,
// copies, layers and their masks, and the saved forms of both.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/packing.hpp>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_texture::TexturePixelKind;
using testing::samples_of;
using testing::texture_of;

// A chunk of a terrain with one (5, 5) chunk of zero heights.
Chunk flat_chunk() {
    return testing::terrain_of({5, 5}, {0, 1}, {0, 1}).chunks()[0];
}

std::vector<std::uint8_t> repeated(std::vector<std::uint8_t> texel, std::size_t count) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), texel.begin(), texel.end());
    return out;
}

std::vector<std::uint8_t> bytes_of(float value) {
    std::vector<std::uint8_t> out(4);
    std::memcpy(out.data(), &value, 4);
    return out;
}

TEST(TerrainChunk, HeightMapsConvertFromEveryPlainPixelKind) {
    const std::uint16_t half = glm::packHalf1x16(2.5f);
    const struct {
        TexturePixelKind kind;
        std::vector<std::uint8_t> texel;
        float height;
    } cases[] = {
        {TexturePixelKind::R8, {255}, 1.0f},
        {TexturePixelKind::Luminance8, {51}, 0.2f},
        {TexturePixelKind::RG8, {102, 255}, 0.4f},
        {TexturePixelKind::RGB8, {255, 0, 0}, 1.0f},
        {TexturePixelKind::BGR8, {0, 0, 255}, 1.0f},
        {TexturePixelKind::RGBA8, {51, 255, 255, 255}, 0.2f},
        {TexturePixelKind::BGRA8, {51, 255, 255, 255}, 0.2f},
        {TexturePixelKind::R16, {0xff, 0xff}, 1.0f},
        {TexturePixelKind::RGBA16, {0xff, 0xff, 0, 0, 0, 0, 0, 0}, 1.0f},
        {TexturePixelKind::R16F, {std::uint8_t(half & 0xff), std::uint8_t(half >> 8)}, 2.5f},
        {TexturePixelKind::R32F, bytes_of(-3.5f), -3.5f},
        {TexturePixelKind::RGBA32F, repeated(bytes_of(7.25f), 4), 7.25f},
    };
    for (const auto& c : cases) {
        Chunk chunk = flat_chunk();
        const std::optional<TextureResource> before = chunk.heightmap;
        const std::optional<TextureResource> previous =
            chunk.set_height_map(texture_of(5, 5, c.kind, repeated(c.texel, 25)));
        EXPECT_EQ(previous, before) << kelvane_texture::debug_text(c.kind);
        ASSERT_NE(chunk.heightmap, before);
        for (const float h : samples_of(*chunk.heightmap))
            ASSERT_FLOAT_EQ(h, c.height) << kelvane_texture::debug_text(c.kind);
        // The new heights reach the tree at once.
        EXPECT_FLOAT_EQ(chunk.quad_tree().safe_lock()->root.max_height, c.height);
    }
}

TEST(TerrainChunk, UnusableImagesWarnAndChangeNothing) {
    const struct {
        const char* what;
        std::optional<TextureResource> texture;
        std::string warning;
    } cases[] = {
        {"wrong size", texture_of(4, 5, TexturePixelKind::R8, std::vector<std::uint8_t>(20)),
         "[WARNING]: The size of the texture must match the height map size! Input texture size: 4x5, but "
         "the "
         "height map size is 5x5"},
        {"sRGB", texture_of(5, 5, TexturePixelKind::SRGB8, std::vector<std::uint8_t>(75)),
         "[WARNING]: Unable to convert input texture into single-channel height map!Input texture format is "
         "SRGB8."},
        {"unloaded",
         TextureResource(kelvane_resource::UntypedResource::new_pending(
             kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External)),
         "[WARNING]: The input texture is in invalid state (unloaded)!"},
        {"cube",
         *kelvane_texture::texture_resource::from_bytes(kelvane_resource::Uuid::new_v4(),
                                                        kelvane_texture::texture_kind::Cube{1},
                                                        TexturePixelKind::R8, std::vector<std::uint8_t>(6)),
         "[WARNING]: Height map can be set only from 2D textures! The input texture is Cube { size: 1 }"},
        {"absent", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        Chunk chunk = flat_chunk();
        const std::optional<TextureResource> before = chunk.heightmap;
        std::optional<TextureResource> previous;
        const std::string log = testing::logged([&] { previous = chunk.set_height_map(c.texture); });
        EXPECT_EQ(chunk.heightmap, before) << c.what;
        EXPECT_EQ(previous, before) << c.what;
        if (c.warning.empty())
            EXPECT_EQ(log, "") << c.what;
        else
            EXPECT_NE(log.find(c.warning + "\n"), std::string::npos) << c.what << ": " << log;
    }
}

TEST(TerrainChunk, HeightViewsReachTheMarginsAndNothingBeyond) {
    Chunk chunk = flat_chunk();
    testing::fill_heights(chunk, [](int x, int y) { return static_cast<float>(10 * y + x); });
    const ChunkHeightData view(*chunk.heightmap);
    EXPECT_EQ((view[{-1, -1}]), 0.0f);
    EXPECT_EQ((view[{0, 0}]), 11.0f);
    EXPECT_EQ((view[{3, 3}]), 44.0f);
    for (const glm::ivec2 outside : {glm::ivec2(4, 0), glm::ivec2(0, 4), glm::ivec2(-2, 0)})
        EXPECT_FALSE(view[outside].has_value()) << outside.x << "," << outside.y;
    EXPECT_FALSE(is_valid_index({4, 0}, {5, 5}));
    EXPECT_TRUE(is_valid_index({3, -1}, {5, 5}));
}

TEST(TerrainChunk, CopiesOwnTheirTexturesAndShareOnlyWhatIsNotLoaded) {
    Chunk chunk = flat_chunk();
    testing::fill_heights(chunk, [](int x, int) { return static_cast<float>(x); });
    const TextureResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    chunk.layer_masks.push_back(pending);
    chunk.grid_position = {3, -2};
    const Chunk copy = chunk;
    EXPECT_NE(copy.heightmap->untyped.resource_uuid(), chunk.heightmap->untyped.resource_uuid());
    EXPECT_EQ(samples_of(*copy.heightmap), samples_of(*chunk.heightmap));
    ASSERT_EQ(copy.layer_masks.size(), 2u);
    EXPECT_NE(copy.layer_masks[0], chunk.layer_masks[0]);
    EXPECT_EQ(copy.layer_masks[1], pending);
    EXPECT_EQ(copy.grid_position, glm::ivec2(3, -2));
    EXPECT_EQ(copy.quad_tree().safe_lock()->root.max_height, 3.0f);
}

TEST(TerrainLayer, DefaultsCopiesAndMasks) {
    const Layer a;
    const Layer b;
    EXPECT_NE(a.material, b.material);
    {
        kelvane_resource::ResourceDataRef<kelvane_material::Material> material(a.material.untyped);
        EXPECT_EQ(material->shader, kelvane_material::shader::standard_terrain().resource);
    }
    EXPECT_EQ(Layer(a).material, a.material);
    EXPECT_EQ(a.node_uv_offsets_property_name, "nodeUvOffsets");

    for (const std::uint8_t value : {std::uint8_t{255}, std::uint8_t{0}}) {
        const TextureResource mask = create_layer_mask(4, 2, value);
        std::optional<LockedTexture> locked = lock_texture(mask);
        ASSERT_TRUE(locked.has_value());
        EXPECT_EQ(locked->texture.bytes(), std::vector<std::uint8_t>(8, value));
        EXPECT_EQ(rectangle_size(locked->texture), glm::uvec2(4, 2));
        EXPECT_EQ(locked->texture.pixel_kind(), TexturePixelKind::R8);
        EXPECT_EQ(locked->texture.s_wrap_mode(), kelvane_texture::TextureWrapMode::ClampToEdge);
        EXPECT_EQ(locked->texture.t_wrap_mode(), kelvane_texture::TextureWrapMode::ClampToEdge);
    }
}

class TerrainChunkSavedForm : public testing::TerrainFiles {
protected:
    TerrainChunkSavedForm() : TerrainFiles("terrain-chunk-saved-form") {}
};

TEST_F(TerrainChunkSavedForm, ChunksReadBackWithTheirPositionAndTree) {
    Chunk chunk = flat_chunk();
    testing::fill_heights(chunk, [](int x, int y) { return static_cast<float>(x * y); });
    chunk.grid_position = {-2, 3};
    chunk.physical_size = {8.0f, 4.0f};
    chunk.block_size = {3, 3};
    kv::Visitor writer;
    ASSERT_TRUE(chunk.visit("Chunk", writer).has_value());
    kv::Visitor reader = reader_of(writer);
    Chunk loaded;
    ASSERT_TRUE(loaded.visit("Chunk", reader).has_value());
    EXPECT_EQ(loaded.position, glm::vec3(-16.0f, 0.0f, 12.0f));
    EXPECT_EQ(loaded.height_map_size, glm::uvec2(5));
    EXPECT_EQ(loaded.block_size, glm::uvec2(3));
    EXPECT_EQ(loaded.layer_masks.size(), 1u);
    EXPECT_EQ(samples_of(*loaded.heightmap), samples_of(*chunk.heightmap));
    EXPECT_EQ(loaded.quad_tree().safe_lock()->root.max_height, 9.0f);
}

TEST_F(TerrainChunkSavedForm, AnotherVersionIsRefusedByName) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Item2");
        std::uint8_t version = 1;
        ASSERT_TRUE(kv::visit(version, "Version", writer).has_value());
    }
    kv::Visitor reader = reader_of(writer);
    Chunk loaded;
    const auto result = loaded.visit("Item2", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              kv::VisitError::user("The terrain chunk Item2 has version 1, but only version 0 can be read."));
    EXPECT_FALSE(loaded.heightmap.has_value());
}

TEST_F(TerrainChunkSavedForm, LayersWithoutTheLaterNamesKeepTheirDefaults) {
    Layer layer;
    layer.mask_property_name = "blend";
    layer.height_map_property_name = "heights";
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Layer");
        ASSERT_TRUE(layer.material.visit("Material", writer).has_value());
        ASSERT_TRUE(kv::visit(layer.mask_property_name, "MaskPropertyName", writer).has_value());
    }
    kv::Visitor reader = reader_of(writer);
    Layer loaded;
    ASSERT_TRUE(loaded.visit("Layer", reader).has_value());
    EXPECT_EQ(loaded.mask_property_name, "blend");
    EXPECT_EQ(loaded.height_map_property_name, "heightMapTexture");
    EXPECT_EQ(loaded.hole_mask_property_name, "holeMaskTexture");
    EXPECT_EQ(loaded.material.untyped.resource_uuid(), layer.material.untyped.resource_uuid());
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
