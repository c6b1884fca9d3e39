// The camera by example: projections and their guards, the view matrix,
// pixel viewports and projecting points, the debug frustum, reflection
// writes and the saved form.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"

namespace kelvane_impl::scene::camera::tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using base::BaseBuilder;
using kelvane_core::variable::VariableFlags;

Camera camera_with(Projection projection) {
    return CameraBuilder(BaseBuilder()).with_projection(std::move(projection)).build_camera();
}

TEST(CameraProjection, MatricesByTable) {
    const float epsilon = projection_epsilon;
    const float m11 = 1.0f / std::tan(1.3089969f / 2.0f);
    const struct {
        const char* name;
        Projection projection;
        glm::vec2 frame;
        // (column, row, value)
        std::vector<std::tuple<int, int, float>> entries;
    } cases[] = {
        {"default perspective in 1920 × 1080",
         PerspectiveProjection{},
         {1920, 1080},
         {{1, 1, 1.3032254f},
          {0, 0, m11 / (1920.0f / 1080.0f)},
          {2, 2, (0.025f + 2048.0f) / (0.025f - 2048.0f)},
          {2, 3, -1.0f},
          {3, 3, 0.0f}}},
        {"reversed planes are swapped",
         PerspectiveProjection{1.0f, 100.0f, 1.0f},
         {1, 1},
         {{2, 2, (1.0f + 100.0f) / (1.0f - 100.0f)}, {3, 2, 2.0f * 100.0f / (1.0f - 100.0f)}}},
        {"equal planes are pushed apart",
         PerspectiveProjection{1.0f, 1.0f, 1.0f},
         {1, 1},
         {{2, 2, (1.0f + (1.0f + epsilon)) / (1.0f - (1.0f + epsilon))}}},
        {"a frame of height 0", PerspectiveProjection{}, {800, 0}, {{0, 0, 0.0f}, {1, 1, 1.3032254f}}},
        {"a frame of nothing", PerspectiveProjection{}, {0, 0}, {{0, 0, 1.3032254f / epsilon}}},
        {"orthographic size 0",
         OrthographicProjection{0.0f, 10.0f, 0.0f},
         {1, 1},
         {{1, 1, 1.0f / epsilon}, {0, 0, 1.0f / epsilon}}},
        {"orthographic size just below 0",
         OrthographicProjection{0.0f, 10.0f, -1e-7f},
         {1, 1},
         {{1, 1, -1.0f / epsilon}}},
        {"orthographic box 10 high and wide",
         OrthographicProjection{0.0f, 10.0f, 5.0f},
         {1, 1},
         {{0, 0, 0.2f}, {1, 1, 0.2f}, {2, 2, -0.2f}, {3, 2, -1.0f}, {3, 3, 1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = camera_with(c.projection);
        camera.update_matrices(c.frame);
        for (const auto& [column, row, value] : c.entries) {
            SCOPED_TRACE(::testing::Message() << "m[" << column << "][" << row << "]");
            EXPECT_FLOAT_EQ(camera.projection_matrix()[column][row], value);
        }
    }
}

TEST(CameraProjection, DefaultViewLooksAlongItsOwnZ) {
    Camera camera;
    camera.update_matrices({1920, 1080});
    const glm::mat4 expected(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, -1, 0),
                             glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(camera.view_matrix(), expected);

    // Moved and turned a quarter about Y, it looks along world +X.
    camera.base.global_transform =
        glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) *
        glm::mat4_cast(glm::angleAxis(std::numbers::pi_v<float> / 2, glm::vec3(0, 1, 0)));
    camera.update_matrices({1920, 1080});
    const glm::vec4 ahead = camera.view_matrix() * glm::vec4(11, 2, 3, 1);
    EXPECT_NEAR(ahead.x, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-5f);
    EXPECT_NEAR(ahead.z, -10.0f, 1e-5f);
}

TEST(CameraProjection, PlanesTooLargeToSeparateKeepThePreviousMatrix) {
    Camera camera;
    camera.update_matrices({100, 100});
    const glm::mat4 before = camera.projection_matrix();
    camera.set_projection(PerspectiveProjection{1.0f, 1e9f, 1e9f});
    camera.update_matrices({100, 100});
    EXPECT_EQ(camera.projection_matrix(), before);
}

TEST(CameraProjection, ARectangleRenderTargetGivesTheAspectRatioOnceLoaded) {
    Camera camera;
    camera.render_target = kelvane_texture::texture_resource::new_render_target(256, 128);
    camera.update_matrices({1000, 1000});
    EXPECT_FLOAT_EQ(camera.projection_matrix()[0][0], camera.projection_matrix()[1][1] / 2.0f);

    camera.render_target =
        kelvane_texture::texture_resource::TextureResource(kelvane_resource::UntypedResource::new_pending(
            kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    camera.update_matrices({1000, 1000});
    EXPECT_FLOAT_EQ(camera.projection_matrix()[0][0], camera.projection_matrix()[1][1]);
}

TEST(CameraViewport, PixelRectanglesByTable) {
    const struct {
        const char* name;
        Rect<float> viewport;
        glm::vec2 screen;
        PixelViewport expected;
    } cases[] = {
        {"the right half", {{0.5f, 0.0f}, {0.5f, 1.0f}}, {800, 600}, {400, 0, 400, 600}},
        {"no width still has one pixel", {{0.0f, 0.0f}, {0.0f, 1.0f}}, {800, 600}, {0, 0, 1, 600}},
        {"the lower half", {{0.0f, 0.5f}, {1.0f, 0.5f}}, {800, 600}, {0, 300, 800, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera;
        camera.set_viewport(c.viewport);
        EXPECT_EQ(camera.pixel_viewport(c.screen), c.expected);
    }
}

TEST(CameraViewport, ReflectionWritesAreClampedAndMarked) {
    Camera camera;
    camera.viewport.set_flags(VariableFlags::NONE);
    std::optional<Rect<float>> previous;
    kr::Mut::of(camera).set_field("viewport",
                                  kr::ReflectBox::make<Rect<float>>(Rect<float>{{-1, 2}, {0.5f, 3}}),
                                  [&](kr::SetFieldResult result) {
                                      ASSERT_TRUE(result.has_value());
                                      previous = *kr::take<Rect<float>>(std::move(*result));
                                  });
    EXPECT_EQ(previous, (Rect<float>{{0, 0}, {1, 1}}));
    EXPECT_EQ(*camera.viewport, (Rect<float>{{0, 1}, {0.5f, 1}}));
    EXPECT_EQ(camera.viewport.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
}

TEST(CameraProject, PointsByTable) {
    const struct {
        const char* name;
        Rect<float> viewport;
        glm::vec3 point;
        std::optional<glm::vec2> expected;
    } cases[] = {
        {"straight ahead lands in the centre", {{0, 0}, {1, 1}}, {0, 0, 10}, glm::vec2(400, 300)},
        {"behind the camera gives nothing", {{0, 0}, {1, 1}}, {0, 0, -10}, std::nullopt},
        {"nearer than the near plane gives nothing", {{0, 0}, {1, 1}}, {0, 0, 0.01f}, std::nullopt},
        {"a lower-half viewport is measured from the top of the screen",
         {{0, 0.5f}, {1, 0.5f}},
         {0, 0, 10},
         glm::vec2(400, 150)},
        {"a right-half viewport", {{0.5f, 0}, {0.5f, 1}}, {0, 0, 10}, glm::vec2(600, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Camera camera = CameraBuilder(BaseBuilder()).with_viewport(c.viewport).build_camera();
        camera.update_matrices({800, 600});
        const auto at = camera.project(c.point, {800, 600});
        ASSERT_EQ(at.has_value(), c.expected.has_value());
        if (!at) continue;
        EXPECT_NEAR(at->x, c.expected->x, 1e-3f);
        EXPECT_NEAR(at->y, c.expected->y, 1e-3f);
    }
}

TEST(CameraDebugDraw, TwelveGreenLinesFromTheCentreToTheFarCorners) {
    Camera camera = camera_with(PerspectiveProjection{1.0f, 1.0f, 10.0f});
    camera.base.global_transform = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));
    camera.update_matrices({200, 100});
    debug::SceneDrawingContext context;
    camera.debug_draw(context);
    ASSERT_EQ(context.lines.size(), 12u);

    const auto frustum = *kelvane_math::Frustum::from_view_projection_matrix(camera.view_projection_matrix());
    glm::vec3 centre(0.0f);
    for (const auto& corner : frustum.corners) centre += corner / 8.0f;
    auto is_known = [&](glm::vec3 p) {
        if (glm::distance(p, centre) < 1e-3f) return true;
        for (int i = 0; i < 4; ++i)
            if (glm::distance(p, frustum.corners[i]) < 1e-3f) return true;
        return false;
    };
    for (const auto& line : context.lines) {
        EXPECT_EQ(line.color, (kelvane_core::color::Color{0, 255, 0, 255}));
        EXPECT_TRUE(is_known(line.begin));
        EXPECT_TRUE(is_known(line.end));
    }
    // The far corners lie 10 in front of the eye, along its +Z.
    EXPECT_NEAR(frustum.corners[0].z, 10.0f, 1e-3f);
}

TEST(CameraReflection, FieldsNamesAndMarks) {
    Camera camera;
    std::vector<std::string> names;
    std::vector<std::string> display_names;
    kr::Ref::of(camera).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) {
            names.push_back(std::string(field.metadata->name));
            display_names.push_back(std::string(field.metadata->display_name));
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"base", "projection", "viewport", "enabled", "environment",
                                               "exposure", "color_grading_lut", "color_grading_enabled",
                                               "hdr_adaptation_speed", "render_target"}));
    EXPECT_EQ(display_names[6], "Color Grading Lut");
    EXPECT_EQ(kr::Ref::of(camera).type_name(), "kelvane_impl::scene::camera::Camera");

    camera.hdr_adaptation_speed.set_flags(VariableFlags::NONE);
    kr::Mut::of(camera).set_field("hdr_adaptation_speed", kr::ReflectBox::make<float>(2.0f),
                                  [](kr::SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    EXPECT_EQ(*camera.hdr_adaptation_speed, 2.0f);
    EXPECT_EQ(camera.hdr_adaptation_speed.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);

    // A variant's field exists only while the value holds that variant.
    const Projection projection = PerspectiveProjection{};
    std::vector<std::string> projection_fields;
    kr::Ref::of(projection).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) projection_fields.push_back(std::string(field.metadata->name));
    });
    EXPECT_EQ(projection_fields, std::vector<std::string>{"Perspective@0"});
    const Exposure automatic = exposure::Auto{};
    std::vector<std::string> exposure_fields;
    kr::Ref::of(automatic).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) exposure_fields.push_back(std::string(field.metadata->name));
    });
    EXPECT_EQ(exposure_fields, (std::vector<std::string>{"Auto@min_luminance", "Auto@max_luminance"}));
    EXPECT_EQ(std::get<exposure::Auto>(automatic).min_luminance, 0.035f);
}

TEST(CameraBuilding, EveryInheritableFieldStartsModifiedAndTheMenuNamesIt) {
    Camera camera = CameraBuilder(BaseBuilder()).build_camera();
    for (VariableFlags flags :
         {camera.projection.flags(), camera.viewport.flags(), camera.enabled.flags(),
          camera.environment.flags(), camera.exposure.flags(), camera.color_grading_lut.flags(),
          camera.color_grading_enabled.flags(), camera.hdr_adaptation_speed.flags()})
        EXPECT_EQ(flags, VariableFlags::MODIFIED);
    EXPECT_EQ(camera.view_matrix(), glm::mat4(1.0f));
    EXPECT_EQ(std::get<exposure::Manual>(*camera.exposure).value, 1.0f);

    const auto recipe = Camera::constructor();
    EXPECT_EQ(recipe.group, "");
    ASSERT_EQ(recipe.variants.size(), 1u);
    EXPECT_EQ(recipe.variants[0].name, "Camera");
    const node::Node made = recipe.variants[0].constructor();
    EXPECT_EQ(made.base().name().text(), "Camera");
    EXPECT_EQ(made->id(), *kelvane_core::uuid::Uuid::parse("198d3aca-433c-4ce1-bb25-3190699b757f"));
}

// Saves the camera alone under "Camera" and reads the bytes into `into`.
kv::VisitResult save_and_load(Camera& written, Camera& into) {
    kv::Visitor writer;
    if (auto r = written.visit("Camera", writer); !r) return r;
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    if (!reader) return kv::fail(std::move(reader.error()));
    return into.visit("Camera", *reader);
}

TEST(CameraSavedForm, RoundTripsAndRefusesUnknownVariants) {
    Camera written = CameraBuilder(BaseBuilder().with_name("Chase"))
                         .with_projection(OrthographicProjection{1.0f, 50.0f, 7.5f})
                         .with_viewport({{0.25f, 0.0f}, {0.5f, 1.0f}})
                         .with_exposure(exposure::Auto{0.1f, 4.0f})
                         .with_color_grading_lut(ColorGradingLut{})
                         .with_hdr_adaptation_speed(0.75f)
                         .build_camera();
    Camera read;
    ASSERT_TRUE(save_and_load(written, read));
    EXPECT_EQ(*read.projection, *written.projection);
    EXPECT_EQ(*read.viewport, *written.viewport);
    EXPECT_EQ(*read.exposure, *written.exposure);
    EXPECT_TRUE(read.color_grading_lut->has_value());
    EXPECT_FALSE((*read.color_grading_lut)->lut.has_value());
    EXPECT_EQ(*read.hdr_adaptation_speed, 0.75f);
    EXPECT_EQ(read.base.name().text(), "Chase");

    // An unmodified value is not written: reading keeps the default and
    // clears the mark.
    Camera quiet;
    quiet.hdr_adaptation_speed.set_flags(VariableFlags::NONE);
    Camera loaded;
    loaded.hdr_adaptation_speed.set_value_and_mark(3.0f);
    Camera fresh;
    ASSERT_TRUE(save_and_load(quiet, fresh));
    EXPECT_EQ(*fresh.hdr_adaptation_speed, 0.5f);
    EXPECT_FALSE(fresh.hdr_adaptation_speed.is_modified());

    // A stored projection id that names no form fails the load.
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Camera");
        ASSERT_TRUE(Camera().base.visit("Base", writer));
        auto projection = writer.enter_region("Projection");
        std::uint8_t flags = 1;
        ASSERT_TRUE(kv::visit(flags, "Flags", writer));
        auto value = writer.enter_region("Value");
        std::uint32_t id = 2;
        ASSERT_TRUE(kv::visit(id, "Id", writer));
    }
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    Camera refused;
    const auto result = refused.visit("Camera", *reader);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "user defined error: Unknown ID for type `Projection`: `2`");
}

}  // namespace kelvane_impl::scene::camera::tests
