// Surfaces by example: what the builder gives, how copies share or copy the
// material, the reflected fields, and the saved form (which keeps the
// geometry and drops the blend shapes that copies keep).

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"

namespace kelvane_impl::scene::mesh::surface::surface_tests {

namespace kr = kelvane_core::reflect;
namespace kv = kelvane_core::visitor;
using kelvane_core::variable::VariableFlags;
using kelvane_resource::ResourceKind;

SurfaceResource quad_resource() {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(SurfaceData::make_unit_xy_quad()));
}

TEST(SurfaceBuilding, TheBuilderTakesItsValuesAndMakesAMaterialWhenGivenNone) {
    const SurfaceResource data = quad_resource();
    const MaterialResource material = new_standard_material();
    const NodeHandle bone(2, 1);
    const Surface given =
        SurfaceBuilder(data).with_material(material).with_bones({bone}).with_unique_material(true).build();
    EXPECT_EQ(*given.data, data);
    EXPECT_EQ(*given.material, material);
    EXPECT_EQ(*given.bones, std::vector<NodeHandle>{bone});
    EXPECT_TRUE(*given.unique_material);
    EXPECT_TRUE(given.vertex_weights.empty());
    for (VariableFlags flags :
         {given.data.flags(), given.material.flags(), given.bones.flags(), given.unique_material.flags()})
        EXPECT_EQ(flags, VariableFlags::MODIFIED);

    // Untextured surfaces of two builders never share a material.
    const Surface first = SurfaceBuilder(data).build();
    const Surface second = SurfaceBuilder(data).build();
    EXPECT_NE(*first.material, *second.material);
    EXPECT_EQ(first.material->untyped.kind(), ResourceKind::Embedded);
    EXPECT_EQ(first.material->data_ref()->shader, kelvane_material::shader::standard().resource);
    EXPECT_TRUE(first.bones->empty());
    EXPECT_FALSE(*first.unique_material);

    const Surface cube;
    EXPECT_EQ(cube.data->data_ref()->vertex_buffer.vertex_count(), 24u);
    EXPECT_EQ(cube.data->untyped.kind(), ResourceKind::Embedded);
    EXPECT_NE(*cube.material, *Surface().material);
}

TEST(SurfaceCopies, ShareOrCopyTheMaterialByUniqueMaterial) {
    Surface shared = SurfaceBuilder(quad_resource()).with_bones({NodeHandle(1, 1)}).build();
    shared.vertex_weights.push_back(VertexWeightSet{{VertexWeight{0.5f, NodeHandle(1, 1)}}, 1});

    const struct {
        const char* name;
        bool unique;
        MaterialResource source;
    } cases[] = {
        {"shared", false, new_standard_material()},
        {"unique, loaded", true, new_standard_material()},
        {"unique, not loaded yet", true,
         MaterialResource(kelvane_resource::UntypedResource::new_unloaded(kelvane_resource::Uuid::new_v4(),
                                                                          ResourceKind::External))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Surface original = shared;
        original.material.set_value_and_mark(c.source);
        original.unique_material = kelvane_core::variable::InheritableVariable<bool>(c.unique);
        const Surface copy = original;

        EXPECT_EQ(*copy.data, *original.data);
        // One lock at a time: both name the same resource.
        const auto copy_index = copy.data->data_ref()->cache_index();
        EXPECT_EQ(copy_index, original.data->data_ref()->cache_index());
        EXPECT_EQ(*copy.bones, *original.bones);
        EXPECT_EQ(copy.vertex_weights, original.vertex_weights);
        EXPECT_EQ(*copy.unique_material, c.unique);
        if (!c.unique) {
            EXPECT_EQ(*copy.material, *original.material);
            EXPECT_EQ(copy.material.flags(), original.material.flags());
            continue;
        }
        EXPECT_NE(*copy.material, *original.material);
        EXPECT_EQ(copy.material->untyped.kind(), ResourceKind::Embedded);
        EXPECT_EQ(copy.material.flags(), VariableFlags::MODIFIED);
        // The source is left as it was.
        EXPECT_EQ(*original.material, c.source);
    }
}

TEST(SurfaceReflection, FourFieldsAndTheirDocs) {
    const Surface surface = SurfaceBuilder(quad_resource()).build();
    const kr::Ref ref = kr::Ref::of(surface);
    EXPECT_EQ(ref.type_name(), "kelvane_impl::scene::mesh::surface::Surface");
    const struct {
        const char* name;
        const char* display;
        bool documented;
    } expected[] = {{"data", "Data", false},
                    {"material", "Material", false},
                    {"bones", "Bones", true},
                    {"unique_material", "Unique Material", true}};
    std::size_t count = 0;
    ref.fields_ref([&](std::span<const kr::FieldRef> fields) {
        count = fields.size();
        for (std::size_t i = 0; i < std::min(fields.size(), std::size(expected)); ++i) {
            EXPECT_EQ(fields[i].metadata->name, expected[i].name);
            EXPECT_EQ(fields[i].metadata->display_name, expected[i].display);
            EXPECT_EQ(!fields[i].metadata->doc.empty(), expected[i].documented) << expected[i].name;
        }
    });
    EXPECT_EQ(count, std::size(expected));
}

class SurfaceForm : public kelvane_resource::testing::DataFolderTest {
protected:
    SurfaceForm() : DataFolderTest("surface-form") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        register_surfaces(manager);
        kelvane_material::register_materials(manager);
    }
};

TEST_F(SurfaceForm, SavingKeepsTheGeometryAndDropsBlendShapes) {
    SurfaceData data = SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    data.blend_shapes_container = BlendShapesContainer{{BlendShape{"smile", 40.0f}}, std::nullopt};
    Surface original = SurfaceBuilder(SurfaceResource::new_embedded(std::make_unique<SurfaceData>(data)))
                           .with_bones({NodeHandle(3, 1), NodeHandle(5, 2)})
                           .with_unique_material(true)
                           .build();

    // A copy keeps them: it draws the same data.
    const Surface copy = original;
    EXPECT_TRUE(copy.data->data_ref()->blend_shapes_container.has_value());

    kv::Visitor writer;
    ASSERT_TRUE(original.visit("Surface", writer).has_value());
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    auto shared_manager = std::shared_ptr<kelvane_resource::ResourceManager>(
        std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager());
    reader->blackboard.register_object(shared_manager);
    Surface loaded = SurfaceBuilder(quad_resource()).build();
    ASSERT_TRUE(loaded.visit("Surface", *reader).has_value());

    EXPECT_EQ(*loaded.bones, *original.bones);
    EXPECT_TRUE(*loaded.unique_material);
    EXPECT_EQ(loaded.data->untyped.resource_uuid(), original.data->untyped.resource_uuid());
    EXPECT_EQ(loaded.material->untyped.resource_uuid(), original.material->untyped.resource_uuid());
    ASSERT_TRUE(loaded.data->untyped.is_ok());
    EXPECT_EQ(loaded.data->data_ref()->vertex_buffer, data.vertex_buffer);
    EXPECT_EQ(loaded.data->data_ref()->geometry_buffer.triangles(), data.geometry_buffer.triangles());
    EXPECT_FALSE(loaded.data->data_ref()->blend_shapes_container.has_value());

    // The four entries, in order.
    const std::string text = *writer.save_ascii_to_string();
    std::size_t last = 0;
    for (const char* entry : {"\tData[", "\tMaterial[", "\tBones[", "\tUniqueMaterial["}) {
        const std::size_t at = text.find(entry);
        ASSERT_NE(at, std::string::npos) << entry;
        EXPECT_GT(at, last) << entry;
        last = at;
    }
}

}  // namespace kelvane_impl::scene::mesh::surface::surface_tests
