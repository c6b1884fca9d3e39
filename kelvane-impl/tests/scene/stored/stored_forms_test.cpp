// The saved forms of the camera, the three lights and the reflection probe
// against their golden texts, and each text read back and written again.
// VELARKIN_REGENERATE_GOLDEN=1 rewrites the texts (say why in the commit).

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::scene::stored_forms::tests {

namespace kv = kelvane_core::visitor;
using base::BaseBuilder;

// A base whose every saved field is the same from run to run.
base::BaseBuilder fixed_base(std::string_view name) {
    return BaseBuilder().with_name(name);
}
void fix_identity(base::Base& base) {
    base.instance_id =
        base::SceneNodeId{*kelvane_core::uuid::Uuid::parse("0c6b4b0e-4f0a-4c55-9a51-6d1e2a3b4c5d")};
}

std::string saved_text(node::NodeTrait& node) {
    kv::Visitor writer;
    EXPECT_TRUE(node.visit("Node", writer));
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(StoredForms, EveryKindMatchesItsGoldenAndRoundTrips) {
    const struct {
        const char* file;
        node::GraphNodeConstructor recipe;
        std::function<node::Node()> make;
    } kinds[] = {
        {"camera.txt", camera::Camera::constructor(),
         [] {
             return node::Node(camera::CameraBuilder(fixed_base("Chase"))
                                   .with_projection(camera::PerspectiveProjection{1.3089969f, 0.25f, 4000.0f})
                                   .with_viewport({{0.0f, 0.5f}, {1.0f, 0.5f}})
                                   .with_exposure(camera::exposure::Auto{})
                                   .build_camera());
         }},
        {"point_light.txt", light::point::PointLight::constructor(),
         [] {
             return light::point::PointLightBuilder(
                        light::BaseLightBuilder(fixed_base("Underglow")).with_color({0, 128, 255, 255}))
                 .with_radius(2.5f)
                 .build_node();
         }},
        {"spot_light.txt", light::spot::SpotLight::constructor(),
         [] {
             return light::spot::SpotLightBuilder(light::BaseLightBuilder(fixed_base("Headlight")))
                 .with_distance(40.0f)
                 .build_node();
         }},
        {"directional_light.txt", light::directional::DirectionalLight::constructor(),
         [] {
             return light::directional::DirectionalLightBuilder(
                        light::BaseLightBuilder(fixed_base("Sun")).with_intensity(3.0f))
                 .build_node();
         }},
        {"reflection_probe.txt", probe::ReflectionProbe::constructor(),
         [] {
             return probe::ReflectionProbeBuilder(fixed_base("Pit lane"))
                 .with_resolution(256)
                 .with_update_mode(probe::UpdateMode::FaceEachFrame)
                 .build_node();
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.file);
        node::Node written = kind.make();
        fix_identity(written.base_mut());
        const std::string text = saved_text(*written);
        const std::string golden =
            std::string(VELARKIN_SOURCE_DIR) + "/kelvane-impl/tests/golden/" + kind.file;
        const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
        if (regenerate != nullptr && std::string(regenerate) == "1")
            std::ofstream(golden, std::ios::binary) << text;
        EXPECT_EQ(text, file_text(golden));

        // Into a default node of the kind, as a scene load makes it.
        node::Node read = kind.recipe.make_default();
        auto reader = kv::Visitor::load_from_memory(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        ASSERT_TRUE(reader.has_value());
        ASSERT_TRUE(read->visit("Node", *reader));
        EXPECT_EQ(saved_text(*read), text);
    }
}

}  // namespace kelvane_impl::scene::stored_forms::tests
