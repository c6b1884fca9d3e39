// Lights by example: occluder limits, setters, boxes under scale and turn,
// component access, render tests, debug shapes, reflection writes and the
// saved forms with their optional and unreadable entries.

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"

namespace kelvane_impl::scene::light::tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using base::BaseBuilder;
using directional::CsmOptions;
using directional::DirectionalLight;
using kelvane_core::variable::VariableFlags;
using point::PointLight;
using point::PointLightBuilder;
using spot::SpotLight;
using spot::SpotLightBuilder;

std::vector<LightOccluder> occluders_of(std::size_t boxes, std::size_t cylinders) {
    std::vector<LightOccluder> out;
    for (std::size_t i = 0; i < boxes; ++i)
        out.push_back(
            {NodeHandle(static_cast<std::uint32_t>(i), 1), glm::mat4(1.0f), LightOccluderShape::Box});
    for (std::size_t i = 0; i < cylinders; ++i)
        out.push_back(
            {NodeHandle(static_cast<std::uint32_t>(i), 2), glm::mat4(2.0f), LightOccluderShape::Cylinder});
    return out;
}

TEST(LightOccluders, SixOfEachAreKeptAndOneMoreStops) {
    BaseLight light;
    light.set_occluders(occluders_of(6, 6));
    EXPECT_EQ(*light.occluders(), occluders_of(6, 6));
    light.set_occluders({});
    EXPECT_TRUE(light.occluders()->empty());

    const struct {
        std::size_t boxes;
        std::size_t cylinders;
        const char* message;
    } refused[] = {
        {7, 0, "a light blocked by 7 boxes and 0 cylinders, and the lighting pass takes at most 6 of each"},
        {2, 9, "a light blocked by 2 boxes and 9 cylinders, and the lighting pass takes at most 6 of each"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(
            common::testing::panic_text([&] { light.set_occluders(occluders_of(c.boxes, c.cylinders)); }),
            c.message);
    }
    EXPECT_EQ(debug_text(occluders_of(0, 1)[0]).substr(0, 27), "LightOccluder { node: 0:2, ");
}

TEST(LightOccluders, ClonesKeepThemAndSavingDropsThem) {
    PointLight light;
    light.base_light.set_occluders(occluders_of(2, 1));
    const node::Node original(light);
    const node::Node copy = original;
    EXPECT_EQ(*copy.cast<PointLight>()->base_light.occluders(), occluders_of(2, 1));

    kv::Visitor writer;
    ASSERT_TRUE(light.visit("Light", writer));
    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    PointLight loaded;
    ASSERT_TRUE(loaded.visit("Light", *reader));
    EXPECT_TRUE(loaded.base_light.occluders()->empty());
}

TEST(LightSetters, ReachesAreMagnitudesAndEveryWriteMarks) {
    PointLight point;
    point.radius.set_flags(VariableFlags::NONE);
    EXPECT_EQ(point.set_radius(-5.0f), 10.0f);
    EXPECT_EQ(*point.radius, 5.0f);
    EXPECT_EQ(point.radius.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);

    SpotLight spot;
    spot.set_falloff_angle_delta(-0.1f);
    EXPECT_EQ(*spot.falloff_angle_delta, -0.1f);
    spot.set_hotspot_cone_angle(-1.0f);
    spot.set_distance(-3.0f);
    EXPECT_EQ(*spot.hotspot_cone_angle, 1.0f);
    EXPECT_EQ(*spot.distance, 3.0f);

    // Reflection goes through the same setters.
    kr::Mut::of(point).set_field("radius", kr::ReflectBox::make<float>(-7.0f),
                                 [](kr::SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    EXPECT_EQ(*point.radius, 7.0f);
    point.base_light.specular.set_flags(VariableFlags::NONE);
    kr::Mut::of(point).field_mut("base_light", [](std::optional<kr::Mut> base_light) {
        ASSERT_TRUE(base_light.has_value());
        base_light->set_field("specular", kr::ReflectBox::make<float>(0.25f),
                              [](kr::SetFieldResult result) { EXPECT_TRUE(result.has_value()); });
    });
    EXPECT_EQ(*point.base_light.specular, 0.25f);
    EXPECT_EQ(point.base_light.specular.flags(), VariableFlags::MODIFIED | VariableFlags::NEED_SYNC);
}

void expect_box(const kelvane_math::AxisAlignedBoundingBox& box, glm::vec3 min, glm::vec3 max) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box.min[axis], min[axis], 1e-4f) << axis;
        EXPECT_NEAR(box.max[axis], max[axis], 1e-4f) << axis;
    }
}

TEST(LightBoxes, ReachTurnsWithTheNodeButIgnoresItsScale) {
    const float r = 10.0f;
    const float diagonal = r * std::sqrt(2.0f);
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    const glm::mat4 scaled = glm::scale(at, glm::vec3(2.0f));
    const glm::mat4 turned = glm::rotate(scaled, std::numbers::pi_v<float> / 4, glm::vec3(0, 1, 0));
    const struct {
        const char* name;
        glm::mat4 transform;
        glm::vec3 min;
        glm::vec3 max;
    } cases[] = {
        {"scale 2 keeps the half-size", scaled, {-9, -8, -7}, {11, 12, 13}},
        {"a 45° turn widens x and z",
         turned,
         {1 - diagonal, -8, 3 - diagonal},
         {1 + diagonal, 12, 3 + diagonal}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointLight point;
        point.base_light.base.global_transform = c.transform;
        expect_box(point.world_bounding_box(), c.min, c.max);
        SpotLight spot;
        spot.base_light.base.global_transform = c.transform;
        expect_box(spot.world_bounding_box(), c.min, c.max);
    }
    SpotLight collapsed;
    collapsed.set_distance(0.0f);
    expect_box(collapsed.local_bounding_box(), glm::vec3(0.0f), glm::vec3(0.0f));

    DirectionalLight sun;
    const auto box = sun.world_bounding_box();
    EXPECT_EQ(box.min, glm::vec3(-kelvane_math::largest_finite_float));
    EXPECT_EQ(box.max, glm::vec3(kelvane_math::largest_finite_float));
    EXPECT_EQ(sun.local_bounding_box(), kelvane_math::AxisAlignedBoundingBox{});
}

TEST(LightNodes, ComponentsAndRenderTests) {
    const node::Node spot(SpotLight{});
    const BaseLight* shared = spot->query_component_ref(kr::type_id_of<BaseLight>).get<BaseLight>();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, &spot.cast<SpotLight>()->base_light);
    EXPECT_NE(spot->query_component_ref(kr::type_id_of<SpotLight>).get<SpotLight>(), nullptr);
    EXPECT_EQ(spot->query_component_ref(kr::type_id_of<PointLight>).get<PointLight>(), nullptr);
    EXPECT_EQ(&spot.base(), &spot.cast<SpotLight>()->base_light.base);

    // Far away from a small frustum, a culled point light is not drawn; with
    // culling off, or for the sun, it is; a mask without a shared bit never is.
    const auto frustum =
        *kelvane_math::Frustum::from_view_projection_matrix(glm::perspective(1.0f, 1.0f, 0.1f, 10.0f));
    PointLight far;
    far.base_light.base.global_transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 500));
    EXPECT_FALSE(far.should_be_rendered(&frustum, graph::physics::BitMask::all()));
    far.base_light.base.frustum_culling.set_value_and_mark(false);
    EXPECT_TRUE(far.should_be_rendered(&frustum, graph::physics::BitMask::all()));
    DirectionalLight sun;
    sun.base_light.base.global_transform = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 500));
    EXPECT_TRUE(sun.should_be_rendered(&frustum, graph::physics::BitMask::all()));
    sun.base_light.base.render_mask.set_value_and_mark(graph::physics::BitMask(1));
    EXPECT_FALSE(sun.should_be_rendered(nullptr, graph::physics::BitMask(2)));

    EXPECT_EQ(PointLight().summary().find("<light::point::PointLight>") != std::string::npos, true);
}

TEST(LightNodes, MenuEntriesAndIdentities) {
    const struct {
        node::GraphNodeConstructor recipe;
        const char* variant;
        const char* name;
        kelvane_core::uuid::Uuid id;
    } kinds[] = {
        {PointLight::constructor(), "Point Light", "PointLight",
         *kelvane_core::uuid::Uuid::parse("c81dcc31-7cb9-465f-abd9-b385ac6f4d37")},
        {SpotLight::constructor(), "Spot Light", "SpotLight",
         *kelvane_core::uuid::Uuid::parse("9856a3c1-ced7-47ec-b682-4dc4dea89d8f")},
        {DirectionalLight::constructor(), "Directional Light", "DirectionalLight",
         *kelvane_core::uuid::Uuid::parse("8b8248e1-1cdf-42a3-9abe-0691de82c519")},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.variant);
        EXPECT_EQ(kind.recipe.group, "Light");
        ASSERT_EQ(kind.recipe.variants.size(), 1u);
        EXPECT_EQ(kind.recipe.variants[0].name, kind.variant);
        const node::Node made = kind.recipe.variants[0].constructor();
        EXPECT_EQ(made.base().name().text(), kind.name);
        EXPECT_EQ(made->id(), kind.id);
        const node::Node plain = kind.recipe.make_default();
        EXPECT_EQ(plain->id(), kind.id);
    }
    const node::Node menu_spot = SpotLight::constructor().variants[0].constructor();
    EXPECT_FLOAT_EQ(*menu_spot.cast<SpotLight>()->hotspot_cone_angle, 0.7853982f);
    EXPECT_FLOAT_EQ(*menu_spot.cast<SpotLight>()->falloff_angle_delta, 0.034906585f);
    EXPECT_FLOAT_EQ(*SpotLight().hotspot_cone_angle, 1.5707964f);
}

TEST(LightNodes, BuildersAddTheirLightToAGraph) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle point =
        PointLightBuilder(BaseLightBuilder(BaseBuilder().with_name("Lamp"))).with_radius(3.0f).build(graph);
    const NodeHandle spot = SpotLightBuilder(BaseLightBuilder(BaseBuilder())).build(graph);
    const NodeHandle sun = directional::DirectionalLightBuilder(BaseLightBuilder(BaseBuilder())).build(graph);
    ASSERT_NE(graph.try_get(point), nullptr);
    EXPECT_EQ(*graph.try_get(point)->cast<PointLight>()->radius, 3.0f);
    EXPECT_EQ(graph.try_get(point)->base().self_handle, point);
    EXPECT_NE(graph.try_get(spot)->cast<SpotLight>(), nullptr);
    EXPECT_NE(graph.try_get(sun)->cast<DirectionalLight>(), nullptr);
}

TEST(LightDebugDraw, ShapesByKind) {
    debug::SceneDrawingContext context;
    SpotLight spot = SpotLightBuilder(BaseLightBuilder(BaseBuilder()))
                         .with_hotspot_cone_angle(0.7853982f)
                         .with_falloff_angle_delta(0.034906585f)
                         .with_distance(4.0f)
                         .build_spot_light();
    spot.base_light.base.global_transform = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
    spot.debug_draw(context);
    ASSERT_EQ(context.lines.size(), 48u);
    // The apex at the light; the base ring 4 below, radius tan(23.5°) · 4,
    // whatever the node's scale.
    const float ring = std::tan(0.7853982f / 2 + 0.034906585f / 2) * 4.0f;
    EXPECT_NEAR(glm::length(context.lines[2].end), 0.0f, 1e-4f);
    EXPECT_NEAR(context.lines[0].end.y, -4.0f, 1e-4f);
    EXPECT_NEAR(glm::length(glm::vec2(context.lines[0].end.x, context.lines[0].end.z)), ring, 1e-4f);

    context.lines.clear();
    PointLight point;
    point.base_light.base.global_transform = glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(1, 0, 0));
    point.debug_draw(context);
    EXPECT_EQ(context.lines.size(), 90u);

    // The arrow of a sun scaled by 3 reaches three times as far: 1.3 · 3
    // along −Y.
    context.lines.clear();
    DirectionalLight sun;
    sun.base_light.base.global_transform = glm::scale(glm::mat4(1.0f), glm::vec3(3.0f));
    sun.debug_draw(context);
    EXPECT_EQ(context.lines.size(), 16u * 12u + 96u);
    float lowest = 0.0f;
    for (const auto& line : context.lines) lowest = std::min({lowest, line.begin.y, line.end.y});
    EXPECT_NEAR(lowest, -3.9f, 1e-4f);
    for (const auto& line : context.lines)
        EXPECT_EQ(line.color, (kelvane_core::color::Color{0, 255, 0, 255}));
}

TEST(LightReflection, FieldsAndLimits) {
    const BaseLight light;
    std::vector<std::string> names;
    std::optional<double> specular_max;
    kr::Ref::of(light).fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) {
            names.push_back(std::string(field.metadata->name));
            if (field.metadata->name == "specular") {
                specular_max = field.metadata->max_value;
                EXPECT_EQ(field.metadata->doc.substr(0, 35), " How much of the light's highlight ");
            }
            if (field.metadata->name == "color") {
                EXPECT_EQ(field.metadata->doc, "");
            }
        }
    });
    EXPECT_EQ(names, (std::vector<std::string>{"base", "color", "scatter", "scatter_enabled", "intensity",
                                               "specular", "relief"}));
    EXPECT_EQ(specular_max, 1.0);

    const directional::FrustumSplitOptions relative = directional::frustum_split::Relative{};
    auto has_field = [](kr::Ref value, std::string_view name) {
        bool found = false;
        value.field(name, [&](std::optional<kr::Ref> field) { found = field.has_value(); });
        return found;
    };
    EXPECT_TRUE(has_field(kr::Ref::of(relative), "Relative@fractions"));
    EXPECT_FALSE(has_field(kr::Ref::of(relative), "Absolute@far_planes"));
    EXPECT_EQ(kr::Ref::of(DirectionalLight()).type_name(),
              "kelvane_impl::scene::light::directional::DirectionalLight");
    EXPECT_EQ(kr::Ref::of(light).type_name(), "kelvane_impl::scene::light::BaseLight");
}

// The stored tree of a light as text, for goldens by hand.
std::string saved_text(node::NodeTrait& light) {
    kv::Visitor writer;
    EXPECT_TRUE(light.visit("Light", writer));
    return *writer.save_ascii_to_string();
}

kv::VisitResult load_into(node::NodeTrait& light, const std::string& text) {
    auto reader = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!reader) return kv::fail(std::move(reader.error()));
    return light.visit("Light", *reader);
}

TEST(LightSavedForm, EveryKindRoundTrips) {
    PointLight point = PointLightBuilder(BaseLightBuilder(BaseBuilder().with_name("Lamp"))
                                             .with_color({10, 20, 30, 255})
                                             .with_intensity(2.5f)
                                             .with_specular(0.5f)
                                             .with_relief(0.25f))
                           .with_radius(4.0f)
                           .with_shadow_bias(0.5f)
                           .build_point_light();
    PointLight point_read;
    ASSERT_TRUE(load_into(point_read, saved_text(point)));
    EXPECT_EQ(*point_read.base_light.color, (Color{10, 20, 30, 255}));
    EXPECT_EQ(*point_read.base_light.intensity, 2.5f);
    EXPECT_EQ(*point_read.base_light.specular, 0.5f);
    EXPECT_EQ(*point_read.base_light.relief, 0.25f);
    EXPECT_EQ(*point_read.radius, 4.0f);
    EXPECT_EQ(*point_read.shadow_bias, 0.5f);
    EXPECT_EQ(saved_text(point_read), saved_text(point));

    SpotLight spot = SpotLightBuilder(BaseLightBuilder(BaseBuilder())).with_distance(7.0f).build_spot_light();
    SpotLight spot_read;
    ASSERT_TRUE(load_into(spot_read, saved_text(spot)));
    EXPECT_EQ(*spot_read.distance, 7.0f);
    EXPECT_FALSE(spot_read.cookie_texture->has_value());

    DirectionalLight sun;
    sun.set_csm_options(
        CsmOptions{directional::frustum_split::Relative{{0.1f, 0.3f, 0.9f}}, 0.001f, 0.2f, 3});
    DirectionalLight sun_read;
    ASSERT_TRUE(load_into(sun_read, saved_text(sun)));
    EXPECT_EQ(*sun_read.csm_options, *sun.csm_options);
}

TEST(LightSavedForm, MissingEntriesKeepTheirValues) {
    // An unmodified value is not written, which is how an older scene
    // without the entry looks.
    const struct {
        const char* name;
        std::function<void(PointLight&)> unwrite;
        float intensity;
        float specular;
        float relief;
    } cases[] = {
        {"all there", [](PointLight&) {}, 3.0f, 0.5f, 0.25f},
        {"no Specular and no Relief: the defaults",
         [](PointLight& l) {
             l.base_light.specular.set_flags(VariableFlags::NONE);
             l.base_light.relief.set_flags(VariableFlags::NONE);
         },
         3.0f, 1.0f, 1.0f},
        {"no Intensity: the default",
         [](PointLight& l) { l.base_light.intensity.set_flags(VariableFlags::NONE); }, 1.0f, 0.5f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointLight written;
        written.base_light.set_intensity(3.0f);
        written.base_light.set_specular(0.5f);
        written.base_light.set_relief(0.25f);
        c.unwrite(written);
        PointLight read;
        ASSERT_TRUE(load_into(read, saved_text(written)));
        EXPECT_EQ(*read.base_light.intensity, c.intensity);
        EXPECT_EQ(*read.base_light.specular, c.specular);
        EXPECT_EQ(*read.base_light.relief, c.relief);
        EXPECT_EQ(read.base_light.intensity.is_modified(), c.intensity != 1.0f);
    }
}

// A light region whose entry `name` is a region with neither "Flags" nor a
// plain value in it.
std::string with_unreadable(const std::string& name) {
    kv::Visitor writer;
    {
        auto light = writer.enter_region("Light");
        auto base_light = writer.enter_region("BaseLight");
        base::Base base;
        EXPECT_TRUE(base.visit("Base", writer));
        auto broken = writer.enter_region(name);
        std::uint32_t junk = 7;
        EXPECT_TRUE(kv::visit(junk, "Junk", writer));
    }
    return *writer.save_ascii_to_string();
}

TEST(LightSavedForm, AnUnreadableSpecularIsIgnoredAnUnreadableColorFails) {
    PointLight specular;
    EXPECT_TRUE(load_into(specular, with_unreadable("Specular")));
    EXPECT_EQ(*specular.base_light.specular, 1.0f);
    PointLight color;
    EXPECT_FALSE(load_into(color, with_unreadable("Color")));
}

// A sun whose stored options hold only a "SplitOptions" region with the
// given id and no values.
std::string sun_with_split_id(std::uint32_t id) {
    kv::Visitor writer;
    {
        auto light = writer.enter_region("Light");
        {
            auto base_light = writer.enter_region("BaseLight");
            base::Base base;
            EXPECT_TRUE(base.visit("Base", writer));
        }
        auto options = writer.enter_region("CsmOptions");
        std::uint8_t flags = 1;
        EXPECT_TRUE(kv::visit(flags, "Flags", writer));
        auto value = writer.enter_region("Value");
        auto split = writer.enter_region("SplitOptions");
        EXPECT_TRUE(kv::visit(id, "Id", writer));
    }
    return *writer.save_ascii_to_string();
}

TEST(LightSavedForm, CsmOptionsStopAtTheFirstGap) {
    const CsmOptions earlier{directional::frustum_split::Absolute{{1.0f, 2.0f, 3.0f}}, 0.5f, 0.7f, 4};
    const struct {
        const char* name;
        std::uint32_t id;
        directional::FrustumSplitOptions split;
    } cases[] = {
        {"id 1 without fractions: relative zeros", 1, directional::frustum_split::Relative{{0, 0, 0}}},
        {"id 0 without far planes: absolute zeros", 0, directional::frustum_split::Absolute{{0, 0, 0}}},
        {"id 2: the split options stay", 2, earlier.split_options},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirectionalLight sun;
        sun.set_csm_options(earlier);
        ASSERT_TRUE(load_into(sun, sun_with_split_id(c.id)));
        EXPECT_EQ(sun.csm_options->split_options, c.split);
        EXPECT_EQ(sun.csm_options->shadow_bias, 0.5f);
        EXPECT_EQ(sun.csm_options->penumbra, 0.7f);
        EXPECT_EQ(sun.csm_options->far_every, 4u);
    }
    const CsmOptions defaults;
    EXPECT_EQ(defaults.split_options,
              directional::FrustumSplitOptions(directional::frustum_split::Absolute{{5.0f, 25.0f, 64.0f}}));
    EXPECT_EQ(defaults.shadow_bias, 0.00025f);
    EXPECT_EQ(defaults.penumbra, 0.05f);
    EXPECT_EQ(defaults.far_every, 1u);
}

}  // namespace kelvane_impl::scene::light::tests
