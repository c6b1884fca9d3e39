// The engine's uniform blocks of a collected storage, by their bytes: the
// camera, the sixteen nearest lights, the settings, the cascades and
// image-based lighting when nobody published them, a bundle's light data,
// its instances and their shared bone blocks; and the std140 packing of
// shader values that material groups go through.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/renderer/bundle/uniform_blocks.hpp"
#include "kelvane-impl/renderer/cache/property_block.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::renderer::bundle {
namespace {

namespace gp = kelvane_graphics::gpu_program;

template <class T>
T read(std::span<const std::uint8_t> bytes, std::size_t offset) {
    T value;
    EXPECT_LE(offset + sizeof(T), bytes.size());
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
glm::vec3 vec3_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return {read<float>(bytes, offset), read<float>(bytes, offset + 4), read<float>(bytes, offset + 8)};
}
glm::mat4 mat4_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
    glm::mat4 m;
    std::memcpy(&m, bytes.data() + offset, 64);
    return m;
}
bool zero_from(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    for (std::size_t i = offset; i < offset + size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

LightSource point_light(glm::vec3 position, float radius, std::uint32_t id) {
    LightSource light;
    light.handle = NodeHandle(id, 1);
    light.kind = light_source_kind::Point{radius, 0.0f};
    light.position = position;
    light.up_vector = {0.0f, 2.0f, 0.0f};
    return light;
}

TEST(BundleUniformBlocks, CameraBlock) {
    ObserverInfo observer;
    observer.view_matrix = glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(1, 2, 0), glm::vec3(0, 1, 0));
    observer.projection_matrix = glm::perspective(1.0f, 1.5f, 0.5f, 40.0f);
    observer.observer_position = {1, 2, 3};
    observer.z_near = 0.5f;
    observer.z_far = 40.0f;
    const auto block = camera_block(observer);
    const auto bytes = block.bytes();
    ASSERT_EQ(bytes.size(), 128u);
    EXPECT_EQ(mat4_at(bytes, 0), observer.projection_matrix * observer.view_matrix);
    EXPECT_EQ(vec3_at(bytes, 64), glm::vec3(1, 2, 3));
    EXPECT_EQ(vec3_at(bytes, 80), glm::vec3(0, 1, 0));
    EXPECT_EQ(vec3_at(bytes, 96), glm::vec3(1, 0, 0));
    EXPECT_EQ(read<float>(bytes, 108), 0.5f);
    EXPECT_EQ(read<float>(bytes, 112), 40.0f);
    EXPECT_EQ(read<float>(bytes, 116), 39.5f);

    observer.view_matrix = glm::mat4(0.0f);
    const auto collapsed = camera_block(observer);
    EXPECT_TRUE(zero_from(collapsed.bytes(), 80, 28)) << "no inverse: no axes";
}

TEST(BundleUniformBlocks, LightsBlockHoldsTheSixteenNearestInOrder) {
    // Twenty point lights along +X; light i at x = 10 + i with radius 1, so
    // its key is 9 + i, except those placed to test the order rules.
    std::vector<LightSource> lights;
    for (std::uint32_t i = 0; i < 20; ++i) lights.push_back(point_light({10.0f + float(i), 0, 0}, 1.0f, i));
    lights[19].position = {0.5f, 0, 0};   // around the observer: key −0.5, first
    lights[18].position = {10.0f, 0, 0};  // the same key as light 0, after it
    lights[18].intensity = 0.5f;
    LightSource spot;
    spot.kind = light_source_kind::Spot{1.0f, 0.5f, 3.0f, 0.0f, std::nullopt};
    spot.position = {0, 0, 5};  // key 2
    spot.up_vector = glm::vec3(0.0f);
    spot.specular = 0.5f;
    spot.color = {255, 128, 0, 255};
    spot.intensity = 2.0f;
    lights.insert(lights.begin() + 5, spot);
    LightSource sun;
    sun.kind = light_source_kind::Directional{};
    lights.insert(lights.begin(), sun);

    const auto block = lights_block(lights, glm::vec3(0.0f));
    const auto bytes = block.bytes();
    ASSERT_EQ(bytes.size(), 1040u);
    EXPECT_EQ(read<std::int32_t>(bytes, 0), 16);
    // Expected order of x positions: the one around the observer, the spot,
    // then 10 (light 0), 10 (light 18), 11, 12, ...
    std::vector<float> expected_x{0.5f, 0.0f, 10.0f, 10.0f};
    for (int x = 11; expected_x.size() < 16; ++x) expected_x.push_back(float(x));
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read<float>(bytes, 528 + 16 * i), expected_x[i]);
    }
    // Light 18 (half as bright) after light 0, as the storage has them.
    EXPECT_EQ(read<float>(bytes, 16 + 2 * 16), 1.0f);
    EXPECT_EQ(read<float>(bytes, 16 + 3 * 16), 0.5f);
    EXPECT_EQ(read<float>(bytes, 16 + 12), 1.0f) << "w is the radius";
    EXPECT_EQ(vec3_at(bytes, 784), glm::vec3(0, 2, 0)) << "normalised × (1 + 1)";
    EXPECT_EQ(read<float>(bytes, 272), -1.0f);
    EXPECT_EQ(read<float>(bytes, 276), -1.0f);
    // The spot: cosines of the half angles, the zero axis taken as +Y, its
    // length 1.5 for specular 0.5, linear colour times intensity, w its distance.
    EXPECT_FLOAT_EQ(read<float>(bytes, 272 + 16), std::cos(0.25f));
    EXPECT_FLOAT_EQ(read<float>(bytes, 276 + 16), std::cos(0.5f));
    EXPECT_EQ(vec3_at(bytes, 784 + 16), glm::vec3(0, 1.5f, 0));
    EXPECT_FLOAT_EQ(read<float>(bytes, 16 + 16), 2.0f);
    EXPECT_FLOAT_EQ(read<float>(bytes, 16 + 16 + 4), 2.0f * std::pow(128.0f / 255.0f, 2.2f));
    EXPECT_EQ(read<float>(bytes, 16 + 16 + 8), 0.0f);
    EXPECT_EQ(read<float>(bytes, 16 + 16 + 12), 3.0f);

    const auto none = lights_block({}, glm::vec3(0.0f));
    EXPECT_EQ(none.len(), 1040u);
    EXPECT_TRUE(zero_from(none.bytes(), 0, 1040));
}

TEST(BundleUniformBlocks, ANotANumberKeySortsAfterEveryNumber) {
    const std::vector<LightSource> lights{point_light({std::nanf(""), 0, 0}, 1.0f, 0),
                                          point_light({5, 0, 0}, 1.0f, 1), point_light({0, 0, 0}, 1.0f, 2)};
    std::vector<std::uint32_t> order;
    for (const LightSource* light : lights_in_block_order(lights, glm::vec3(0.0f)))
        order.push_back(light->handle.index);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 1, 0}));
}

TEST(BundleUniformBlocks, UnpublishedBlocksHoldTheirNeutralValues) {
    const auto settings = graphics_settings_block(true);
    ASSERT_EQ(settings.len(), 16u);
    EXPECT_EQ(read<std::uint32_t>(settings.bytes(), 0), 1u);
    EXPECT_TRUE(zero_from(settings.bytes(), 4, 12));

    const auto csm = cascaded_shadow_block(nullptr);
    ASSERT_EQ(csm.len(), 256u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(mat4_at(csm.bytes(), 64 * i), glm::mat4(1.0f));
    EXPECT_TRUE(zero_from(csm.bytes(), 192, 64));

    CascadedShadowData published;
    published.cascade_distances = {1.0f, 2.0f, 3.0f};
    published.shadow_bias = 0.25f;
    published.soft_shadows = true;
    const auto csm_set = cascaded_shadow_block(&published);
    EXPECT_EQ(read<float>(csm_set.bytes(), 208), 2.0f);
    EXPECT_EQ(read<float>(csm_set.bytes(), 240), 0.25f);
    EXPECT_EQ(read<std::uint32_t>(csm_set.bytes(), 244), 0u);
    EXPECT_EQ(read<std::uint32_t>(csm_set.bytes(), 248), 1u);

    const auto ibl = image_based_lighting_block(nullptr);
    ASSERT_EQ(ibl.len(), 112u);
    EXPECT_TRUE(zero_from(ibl.bytes(), 0, 112));
    ImageBasedLightingData probes;
    probes.probes[1] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, true};
    const auto ibl_set = image_based_lighting_block(&probes);
    EXPECT_EQ(vec3_at(ibl_set.bytes(), 64), glm::vec3(1, 2, 3));
    EXPECT_EQ(vec3_at(ibl_set.bytes(), 96), glm::vec3(7, 8, 9));
    EXPECT_EQ(read<float>(ibl_set.bytes(), 108), 1.0f);
    EXPECT_EQ(read<float>(ibl_set.bytes(), 60), 0.0f);

    const auto light = light_data_block({1, 2, 3}, {255, 51, 0, 255});
    ASSERT_EQ(light.len(), 32u);
    EXPECT_EQ(vec3_at(light.bytes(), 0), glm::vec3(1, 2, 3));
    EXPECT_EQ(read<float>(light.bytes(), 20), 0.2f) << "÷ 255, no gamma";
}

TEST(BundleUniformBlocks, InstanceBlockCarriesWeightsAndTheSkinningFlag) {
    SurfaceInstanceData instance;
    instance.world_transform = glm::translate(glm::mat4(1.0f), {1, 2, 3});
    instance.blend_shapes_weights = {0.25f, 0.5f, 0.75f};
    const glm::mat4 view_projection = glm::scale(glm::mat4(1.0f), {2, 2, 2});
    const auto block = instance_block(instance, view_projection);
    const auto bytes = block.bytes();
    ASSERT_EQ(bytes.size(), 656u);
    EXPECT_EQ(mat4_at(bytes, 0), instance.world_transform);
    EXPECT_EQ(mat4_at(bytes, 64), view_projection * instance.world_transform);
    EXPECT_EQ(read<std::int32_t>(bytes, 128), 3);
    EXPECT_EQ(read<std::uint32_t>(bytes, 132), 0u);
    EXPECT_EQ(vec3_at(bytes, 144), glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_TRUE(zero_from(bytes, 156, 500));

    // Past the block's room the rest is left out, never written beyond it.
    instance.blend_shapes_weights.assign(130, 1.0f);
    instance.bone_matrices.assign(300, glm::mat4(2.0f));
    const auto full = instance_block(instance, view_projection);
    ASSERT_EQ(full.len(), 656u);
    EXPECT_EQ(read<std::int32_t>(full.bytes(), 128), 128);
    EXPECT_EQ(read<std::uint32_t>(full.bytes(), 132), 1u);
    EXPECT_EQ(read<float>(full.bytes(), 652), 1.0f);
    const auto bones = bone_block(instance.bone_matrices);
    ASSERT_EQ(bones.len(), 16384u);
    EXPECT_EQ(mat4_at(bones.bytes(), 16384 - 64), glm::mat4(2.0f));
}

// A bundle on the standard material, one instance per bone pose given.
RenderDataBundle skinned_bundle(const std::vector<std::vector<glm::mat4>>& poses) {
    RenderDataBundle bundle;
    bundle.material = MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
    bundle.data = SurfaceResource::new_embedded(std::make_unique<scene::mesh::surface::SurfaceData>(
        scene::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
    for (const auto& pose : poses) {
        SurfaceInstanceData instance;
        instance.bone_matrices = pose;
        bundle.instances.push_back(instance);
    }
    return bundle;
}

TEST(BundleUniformBlocks, IdenticalPosesShareABoneBlockWithinAFrame) {
    UniformMemoryAllocator allocator(65536, 256);
    BundleRenderContext context{allocator};
    const std::vector<glm::mat4> pose(3, glm::mat4(1.0f));
    const std::vector<glm::mat4> other(3, glm::mat4(3.0f));
    const RenderDataBundle bundle = skinned_bundle({pose, pose, other, {}});
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        allocator.clear();
        const auto data = write_uniforms(bundle, glm::mat4(1.0f), context);
        ASSERT_TRUE(data.has_value());
        ASSERT_EQ(data->instances.size(), 4u);
        ASSERT_TRUE(data->instances[0].bone_matrices && data->instances[2].bone_matrices);
        EXPECT_EQ(*data->instances[0].bone_matrices, *data->instances[1].bone_matrices);
        EXPECT_NE(*data->instances[0].bone_matrices, *data->instances[2].bone_matrices);
        EXPECT_FALSE(data->instances[3].bone_matrices.has_value());
        // The standard shader's one material group, the light data, four
        // instances and two bone blocks: anew in every frame.
        EXPECT_EQ(data->material_property_groups.size(), 1u);
        EXPECT_EQ(allocator.blocks().size(), 8u);
    }
}

TEST(BundleUniformBlocks, OverfullInstancesAreReportedOncePerSurface) {
    UniformMemoryAllocator allocator(65536, 256);
    BundleRenderContext context{allocator};
    const RenderDataBundle bundle = skinned_bundle({std::vector<glm::mat4>(257, glm::mat4(1.0f))});
    kelvane_core::testing::StdoutCapture capture;
    for (int frame = 0; frame < 3; ++frame) {
        allocator.clear();
        ASSERT_TRUE(write_uniforms(bundle, glm::mat4(1.0f), context).has_value());
    }
    const auto lines = kelvane_core::testing::lines_of(capture.take());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("has 257 bone matrices"), std::string::npos) << lines[0];
}

TEST(BundleUniformBlocks, AMaterialNotReadyWritesNothing) {
    UniformMemoryAllocator allocator(65536, 256);
    BundleRenderContext context{allocator};
    RenderDataBundle bundle = skinned_bundle({{}});
    bundle.material = MaterialResource(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    EXPECT_FALSE(write_uniforms(bundle, glm::mat4(1.0f), context).has_value());
    bundle.material = MaterialResource::new_embedded(
        std::make_unique<kelvane_material::Material>(kelvane_material::Material::from_shader(
            kelvane_material::shader::ShaderResource(kelvane_resource::UntypedResource::new_pending(
                kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External)))));
    EXPECT_FALSE(write_uniforms(bundle, glm::mat4(1.0f), context).has_value());
    EXPECT_TRUE(allocator.blocks().empty());
}

TEST(BundleUniformBlocks, ShaderValuesPackAsStd140) {
    const auto property = [](const char* name, gp::ShaderPropertyKind kind) {
        return gp::ShaderProperty{gp::ImmutableString(name), std::move(kind)};
    };
    struct Case {
        const char* name;
        std::vector<gp::ShaderProperty> properties;
        std::size_t length;
        std::vector<std::pair<std::size_t, float>> floats;  // (offset, value)
    };
    const Case cases[] = {
        {"a float array of 3 with room for 5",
         {property("a", gp::property_kind::FloatArray{{1.0f, 2.0f, 3.0f}, 5})},
         80,
         {{0, 1.0f}, {4, 0.0f}, {16, 2.0f}, {32, 3.0f}, {48, 0.0f}, {64, 0.0f}}},
        {"a float right behind a vector3",
         {property("v", gp::property_kind::Vector3{glm::vec3(1, 2, 3)}),
          property("f", gp::property_kind::Float{4})},
         16,
         {{8, 3.0f}, {12, 4.0f}}},
        {"a matrix3 pads its columns",
         {property("m", gp::property_kind::Matrix3{glm::mat3(2.0f)})},
         48,
         {{0, 2.0f}, {12, 0.0f}, {20, 2.0f}, {40, 2.0f}}},
        {"a colour in 0..1",
         {property("c", gp::property_kind::Color{255, 51, 0, 255})},
         16,
         {{0, 1.0f}, {4, 0.2f}, {8, 0.0f}, {12, 1.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cache::StagingBuffer staging;
        cache::write_shader_values(c.properties, staging);
        EXPECT_EQ(staging.len(), c.length);
        for (const auto& [offset, value] : c.floats)
            EXPECT_EQ(read<float>(staging.bytes(), offset), value) << offset;
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer::bundle
