// Sprites: the quad they push (corners, texture rectangle and flips,
// parameters, sort key), when they push nothing, merging of sprites that
// share a material, their box; decals: a node that pushes nothing, with its
// setters and saved form; both kinds in the built-in registry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/decal/decal.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/sprite/sprite.hpp"
#include "kelvane-impl/tests/support/loading_manager.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::sprite::sprite_tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using kelvane_core::sstorage::ImmutableString;

std::vector<SpriteVertex> sprite_vertices(const testing::RecordedTriangles& pushed) {
    const auto& bytes = pushed.geometry.vertex_buffer.raw_data();
    std::vector<SpriteVertex> out(bytes.size() / sizeof(SpriteVertex));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(SpriteVertex));
    return out;
}

renderer::ObserverInfo looking_down_minus_z() {
    renderer::ObserverInfo observer;
    observer.view_matrix = glm::lookAt(glm::vec3(0.0f), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    observer.projection_matrix = glm::perspective(1.0f, 1.0f, 0.1f, 100.0f);
    observer.view_projection_matrix = observer.projection_matrix * observer.view_matrix;
    return observer;
}

class SpriteDrawing : public ::testing::Test {
protected:
    std::vector<const testing::RecordedTriangles*> draw(Sprite& sprite, const char* pass = "Forward",
                                                        const kelvane_math::Frustum* frustum = nullptr) {
        storage_.clear();
        const ImmutableString pass_name(pass);
        renderer::RenderContext context = storage_.context(graph_, observer_, pass_name);
        context.frustum = frustum;
        EXPECT_EQ(sprite.collect_render_data(context), renderer::RenderControlFlow::Continue);
        return storage_.triangles();
    }

    graph::Graph graph_;
    const renderer::ObserverInfo observer_ = looking_down_minus_z();
    testing::RecordingStorage storage_;
};

TEST_F(SpriteDrawing, OneQuadAtTheNodesPositionWhateverItsTurnAndScale) {
    Sprite sprite = SpriteBuilder(base::BaseBuilder())
                        .with_size(0.5f)
                        .with_rotation(0.25f)
                        .with_color({10, 20, 30, 40})
                        .build_sprite();
    sprite.base.global_transform = glm::scale(
        glm::rotate(glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, -5.0f}), 1.0f, glm::vec3(0, 1, 0)),
        glm::vec3(3.0f));
    const auto pushed = draw(sprite);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0]->render_path, renderer::RenderPath::Forward);
    EXPECT_EQ(pushed[0]->material, sprite.material.get());
    EXPECT_EQ(pushed[0]->sort_key, 9223372036854770807ull) << "view z of -5";
    EXPECT_EQ(pushed[0]->layout, std::vector<mesh::buffer::VertexAttributeDescriptor>(
                                     SpriteVertex::layout().begin(), SpriteVertex::layout().end()));
    const auto vertices = sprite_vertices(*pushed[0]);
    ASSERT_EQ(vertices.size(), 4u);
    const glm::vec2 corners[] = {{0.5f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vertices[i].position, glm::vec3(1.0f, 2.0f, -5.0f)) << i;
        EXPECT_EQ(vertices[i].params, glm::vec4(0.5f, 0.25f, corners[i].x, corners[i].y)) << i;
        EXPECT_EQ(vertices[i].color, glm::u8vec4(10, 20, 30, 40)) << i;
    }
    const auto& triangles = pushed[0]->geometry.geometry_buffer.triangles();
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_EQ(triangles[0].indices, (std::array<std::uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(triangles[1].indices, (std::array<std::uint32_t, 3>{0, 2, 3}));
    EXPECT_EQ(sprite.material->data_ref()->shader, kelvane_material::shader::standard_sprite().resource);
}

TEST_F(SpriteDrawing, TheTextureRectangleAndFlips) {
    const struct {
        kelvane_core::math::Rect<float> uv;
        bool flip_x, flip_y;
        glm::vec2 vertex0, vertex2;
    } cases[] = {
        {{{0.0f, 0.0f}, {1.0f, 1.0f}}, false, false, {1, 0}, {0, 1}},
        {{{0.0f, 0.0f}, {1.0f, 1.0f}}, true, true, {0, 1}, {1, 0}},
        {{{0.0f, 0.0f}, {1.0f, 1.0f}}, true, false, {0, 0}, {1, 1}},
        {{{0.25f, 0.5f}, {0.25f, 0.25f}}, false, false, {0.5f, 0.5f}, {0.25f, 0.75f}},
        {{{0.25f, 0.5f}, {0.25f, 0.25f}}, false, true, {0.5f, 0.75f}, {0.25f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.uv.position.x << (c.flip_x ? " flip x" : "") << (c.flip_y ? " flip y" : ""));
        Sprite sprite;
        sprite.set_uv_rect(c.uv);
        sprite.set_flip_x(c.flip_x);
        sprite.set_flip_y(c.flip_y);
        const auto pushed = draw(sprite);
        ASSERT_EQ(pushed.size(), 1u);
        const auto vertices = sprite_vertices(*pushed[0]);
        EXPECT_EQ(vertices[0].tex_coord, c.vertex0);
        EXPECT_EQ(vertices[2].tex_coord, c.vertex2);
        EXPECT_EQ(vertices[1].tex_coord, glm::vec2(c.vertex2.x, c.vertex0.y));
        EXPECT_EQ(vertices[3].tex_coord, glm::vec2(c.vertex0.x, c.vertex2.y));
    }
}

TEST_F(SpriteDrawing, WhenNothingIsPushed) {
    // A frustum looking down −Z from the origin; the sprite stands just
    // outside its right edge at z = −5.
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(observer_.view_projection_matrix);
    ASSERT_TRUE(frustum.has_value());
    // Half the frustum's width at depth 5.5, the unit box's far side.
    const float edge = 5.5f * std::tan(0.5f);
    const struct {
        const char* name;
        void (*change)(Sprite&);
        const char* pass;
        bool use_frustum;
        bool pushed;
    } cases[] = {
        {"not casting shadows", [](Sprite& s) { s.base.cast_shadows = false; }, "Forward", false, false},
        {"a directional shadow pass", [](Sprite&) {}, "DirectionalShadow", false, false},
        {"a point shadow pass", [](Sprite&) {}, "PointShadow", false, false},
        {"a spot shadow pass", [](Sprite&) {}, "SpotShadow", false, false},
        {"hidden", [](Sprite& s) { s.base.global_visibility = false; }, "Forward", false, false},
        {"disabled", [](Sprite& s) { s.base.global_enabled = false; }, "Forward", false, false},
        {"masked", [](Sprite& s) { s.base.render_mask = graph::physics::BitMask::none(); }, "Forward", false,
         false},
        {"size 10 just outside the frustum", [](Sprite& s) { s.set_size(10.0f); }, "Forward", true, false},
        {"size 10 outside, not culled",
         [](Sprite& s) {
             s.set_size(10.0f);
             s.base.frustum_culling = false;
         },
         "Forward", true, true},
        {"in plain sight", [](Sprite&) {}, "GBuffer", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite sprite;
        sprite.base.global_transform = glm::translate(glm::mat4(1.0f), {edge + 0.6f, 0.0f, -5.0f});
        c.change(sprite);
        EXPECT_EQ(draw(sprite, c.pass, c.use_frustum ? &*frustum : nullptr).size(), c.pushed ? 1u : 0u);
    }
    Sprite small;
    small.set_size(0.2f);
    const auto box = small.local_bounding_box();
    EXPECT_EQ(box.min, glm::vec3(-0.2f));
    EXPECT_EQ(box.max, glm::vec3(0.2f));
}

TEST(SpriteMerging, OneMaterialAtOneDepthIsOneBundle) {
    const struct {
        const char* name;
        float second_z;
        std::size_t bundles;
    } cases[] = {{"both at -5", -5.0f, 1}, {"-5.000 and -5.002", -5.002f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sprite first;
        first.base.global_transform = glm::translate(glm::mat4(1.0f), {-1.0f, 0.0f, -5.0f});
        Sprite second = first;  // a copy shares the material
        second.base.global_transform = glm::translate(glm::mat4(1.0f), {1.0f, 0.0f, c.second_z});
        graph::Graph graph;
        const renderer::ObserverInfo observer = looking_down_minus_z();
        renderer::cache::DynamicSurfaceCache surfaces;
        renderer::bundle::RenderDataBundleStorage storage(observer);
        const ImmutableString pass("Forward");
        for (Sprite* sprite : {&first, &second}) {
            renderer::RenderContext context{observer, storage, graph, pass, surfaces};
            sprite->collect_render_data(context);
        }
        ASSERT_EQ(storage.bundles.size(), c.bundles);
        if (c.bundles != 1) continue;
        const auto data = storage.bundles[0].data.data_ref();
        EXPECT_EQ(data->vertex_buffer.vertex_count(), 8u);
        EXPECT_EQ(data->geometry_buffer.triangles().size(), 4u);
        EXPECT_EQ(data->geometry_buffer.triangles()[2].indices, (std::array<std::uint32_t, 3>{4, 5, 6}));
    }
    // Two sprites of the builder's default material never merge.
    EXPECT_NE(Sprite().material.get(), Sprite().material.get());
}

template <class Kind>
std::string saved_text(Kind& node) {
    kv::Visitor writer;
    EXPECT_TRUE(node.visit("Node", writer));
    return writer.save_ascii_to_string().value_or("");
}

template <class Kind>
Kind read_back(const std::string& text) {
    Kind read;
    auto reader =
        testing::loading_reader(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(reader.has_value());
    EXPECT_TRUE(read.visit("Node", *reader));
    return read;
}

TEST(SpriteAndDecalSaved, FieldsRoundTripInTheirOrder) {
    Sprite sprite = SpriteBuilder(base::BaseBuilder().with_name("Glint"))
                        .with_material(kelvane_material::standard_sprite().resource)
                        .with_uv_rect({{0.25f, 0.5f}, {0.25f, 0.25f}})
                        .with_color({1, 2, 3, 4})
                        .with_size(0.7f)
                        .with_rotation(1.5f)
                        .with_flip_y(true)
                        .build_sprite();
    const std::string sprite_text = saved_text(sprite);
    const std::vector<std::string_view> sprite_order = {"UvRect",   "Material", "Color", "Size",
                                                        "Rotation", "FlipX",    "FlipY"};
    std::size_t at = sprite_text.find("Base[");
    for (const auto name : sprite_order) {
        const std::size_t next = sprite_text.find(std::string(name) + "[", at);
        ASSERT_NE(next, std::string::npos) << name;
        at = next;
    }
    const Sprite read_sprite = read_back<Sprite>(sprite_text);
    EXPECT_EQ(*read_sprite.uv_rect, *sprite.uv_rect);
    EXPECT_EQ(*read_sprite.size, 0.7f);
    EXPECT_EQ(*read_sprite.rotation, 1.5f);
    EXPECT_TRUE(*read_sprite.flip_y);
    EXPECT_EQ(*read_sprite.color, (kelvane_core::color::Color{1, 2, 3, 4}));
    EXPECT_EQ(read_sprite.material->untyped.resource_uuid(),
              kelvane_material::standard_sprite().resource.untyped.resource_uuid());

    decal::Decal decal = decal::DecalBuilder(base::BaseBuilder().with_name("Tyre mark"))
                             .with_color({128, 128, 128, 128})
                             .with_layer(3)
                             .build_decal();
    const std::string decal_text = saved_text(decal);
    EXPECT_LT(decal_text.find("DiffuseTexture["), decal_text.find("NormalTexture["));
    EXPECT_LT(decal_text.find("NormalTexture["), decal_text.find("Color["));
    EXPECT_LT(decal_text.find("Color["), decal_text.find("Layer["));
    const decal::Decal read_decal = read_back<decal::Decal>(decal_text);
    EXPECT_EQ(*read_decal.layer, 3u);
    EXPECT_EQ(*read_decal.color, (kelvane_core::color::Color{128, 128, 128, 128}));
    EXPECT_FALSE(read_decal.diffuse_texture->has_value());
}

TEST(SpriteAndDecalReflection, SettersMarkAndHandTheOldValueBack) {
    Sprite sprite;
    sprite.size.set_flags(kelvane_core::variable::VariableFlags::NONE);
    std::optional<float> old;
    kr::Mut::of(sprite).set_field("size", kr::ReflectBox::make<float>(3.0f), [&](kr::SetFieldResult result) {
        ASSERT_TRUE(result.has_value());
        old = kr::take<float>(std::move(*result)).value_or(-1.0f);
    });
    EXPECT_EQ(old, 0.2f);
    EXPECT_EQ(*sprite.size, 3.0f);
    EXPECT_EQ(sprite.size.flags(), kelvane_core::variable::VariableFlags::MODIFIED |
                                       kelvane_core::variable::VariableFlags::NEED_SYNC);
    bool refused = false;
    kr::Mut::of(sprite).set_field("size", kr::ReflectBox::make<double>(3.0),
                                  [&](kr::SetFieldResult result) { refused = !result.has_value(); });
    EXPECT_TRUE(refused);

    decal::Decal decal;
    decal.layer.set_flags(kelvane_core::variable::VariableFlags::NONE);
    kr::Mut::of(decal).set_field("layer", kr::ReflectBox::make<std::uint8_t>(7),
                                 [&](kr::SetFieldResult result) { ASSERT_TRUE(result.has_value()); });
    EXPECT_EQ(*decal.layer, 7u);
    EXPECT_TRUE(decal.layer.need_sync());
    EXPECT_EQ(kr::Ref::of(decal).type_name(), "kelvane_impl::scene::decal::Decal");
    EXPECT_EQ(kr::Ref::of(sprite).type_name(), "kelvane_impl::scene::sprite::Sprite");
}

TEST(SpriteAndDecalNodes, TheDecalPushesNothingAndTheRegistryMakesTheNewKinds) {
    graph::Graph graph;
    testing::RecordingStorage storage;
    const ImmutableString pass("GBuffer");
    decal::Decal decal;
    const renderer::ObserverInfo observer{};
    auto context = storage.context(graph, observer, pass);
    EXPECT_EQ(decal.collect_render_data(context), renderer::RenderControlFlow::Continue);
    EXPECT_TRUE(storage.calls().empty());

    auto registry = new_node_constructor_container();
    for (const std::string_view kind : {"ParticleSystem", "Decal", "Sprite"}) {
        const auto row = std::ranges::find(builtin_node_kinds(), kind, &BuiltinNodeKind::kind);
        ASSERT_NE(row, builtin_node_kinds().end()) << kind;
        EXPECT_TRUE(registry->contains(row->uuid)) << kind;
        auto made = registry->try_create(row->uuid);
        ASSERT_TRUE(made.has_value()) << kind;
        EXPECT_EQ((*made)->id(), row->uuid);
    }
}

}  // namespace kelvane_impl::scene::sprite::sprite_tests
