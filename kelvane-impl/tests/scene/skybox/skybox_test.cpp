// The sky box by example: cube assembly and its refusals, face setters that
// log a failure and keep the face, the built-in sky box and its seamless
// faces, reflection writes and the saved form.

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"

namespace kelvane_impl::scene::skybox::tests {

namespace tk = kelvane_texture::texture_kind;
namespace kv = kelvane_core::visitor;
using kelvane_core::uuid::Uuid;
using kelvane_texture::TextureWrapMode;

// A loaded square or oblong picture whose bytes count up from `first`.
TextureResource picture(std::uint32_t width, std::uint32_t height,
                        TexturePixelKind kind = TexturePixelKind::RGB8, std::uint8_t first = 1) {
    const std::size_t count = *kelvane_texture::bytes_in_mip_level(tk::Rectangle{width, height}, kind);
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(first + i * 7);
    return *kelvane_texture::texture_resource::from_bytes(Uuid::new_v4(), tk::Rectangle{width, height}, kind,
                                                          std::move(bytes));
}

TextureResource still_loading() {
    return TextureResource(kelvane_resource::UntypedResource::new_pending(
        Uuid::new_v4(), kelvane_resource::ResourceKind::External));
}

// The cube's texture, read under its lock.
Texture cube_of(const SkyBox& sky_box) {
    return sky_box.cubemap()->data_ref().get();
}

std::vector<std::uint8_t> bytes_of(const TextureResource& texture) {
    return texture.data_ref()->bytes();
}

TEST(SkyBoxAssembly, RefusesFacesThatDoNotMakeACube) {
    const struct {
        const char* name;
        std::function<SkyBoxBuilder()> faces;
        std::string error;
    } cases[] = {
        {"an oblong face", [] { return SkyBoxBuilder().with_left(picture(512, 256)); },
         "Input texture is not square. Index: 0, width: 512, height: 256"},
        {"faces of two sizes",
         [] { return SkyBoxBuilder().with_left(picture(512, 512)).with_top(picture(256, 256)); },
         "Some input texture differs in size or pixel kind. Index: 2. Expected width: 512, height: 512, "
         "kind: "
         "RGB8. Actual width: 256, height: 256, kind: RGB8."},
        {"faces of two pixel kinds",
         [] {
             return SkyBoxBuilder()
                 .with_right(picture(4, 4))
                 .with_front(picture(4, 4, TexturePixelKind::RGBA8));
         },
         "Some input texture differs in size or pixel kind. Index: 4. Expected width: 4, height: 4, kind: "
         "RGB8. "
         "Actual width: 4, height: 4, kind: RGBA8."},
        {"a face still loading beside five good ones",
         [] {
             return SkyBoxBuilder()
                 .with_left(picture(8, 8))
                 .with_right(picture(8, 8))
                 .with_top(picture(8, 8))
                 .with_bottom(picture(8, 8))
                 .with_front(picture(8, 8))
                 .with_back(still_loading());
         },
         "Input texture is not loaded. Index: 5"},
        {"a cube as a face",
         [] {
             auto cube = *kelvane_texture::texture_resource::from_bytes(
                 Uuid::new_v4(), tk::Cube{2}, TexturePixelKind::R8, std::vector<std::uint8_t>(24));
             return SkyBoxBuilder().with_top(cube);
         },
         "Unsupported texture kind: Cube { size: 2 }"},
        // A render target has a picture's shape and no texels to copy.
        {"a render target as a face",
         [] {
             return SkyBoxBuilder().with_front(kelvane_texture::texture_resource::new_render_target(16, 16));
         },
         "Cube map was failed to build."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto built = c.faces().build();
        ASSERT_FALSE(built.has_value());
        EXPECT_EQ(built.error().display(), c.error);
    }
}

TEST(SkyBoxAssembly, LaysTheFacesOutInCubeOrderWithBlackForMissingOnes) {
    auto empty = SkyBoxBuilder().build();
    ASSERT_TRUE(empty.has_value());
    const Texture empty_cube = cube_of(*empty);
    EXPECT_EQ(empty_cube.kind(), TextureKind(tk::Cube{1}));
    EXPECT_EQ(empty_cube.pixel_kind(), TexturePixelKind::R8);
    EXPECT_EQ(empty_cube.bytes(), std::vector<std::uint8_t>(6, 0));

    const TextureResource front = picture(512, 512);
    auto front_only = SkyBoxBuilder().with_front(front).build();
    ASSERT_TRUE(front_only.has_value());
    const Texture cube = cube_of(*front_only);
    constexpr std::size_t face = 512 * 512 * 3;
    static_assert(face == 786'432);
    EXPECT_EQ(cube.kind(), TextureKind(tk::Cube{512}));
    EXPECT_EQ(cube.pixel_kind(), TexturePixelKind::RGB8);
    ASSERT_EQ(cube.bytes().size(), 6 * face);
    for (std::size_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        const std::vector<std::uint8_t> part(cube.bytes().begin() + index * face,
                                             cube.bytes().begin() + (index + 1) * face);
        EXPECT_EQ(part, index == 4 ? bytes_of(front) : std::vector<std::uint8_t>(face, 0));
    }
    EXPECT_EQ(cube.s_wrap_mode(), TextureWrapMode::ClampToEdge);
    EXPECT_EQ(cube.t_wrap_mode(), TextureWrapMode::ClampToEdge);
    EXPECT_EQ(cube.r_wrap_mode(), TextureWrapMode::Repeat);
    // One level, filtered plainly: an anisotropic filter would reach across
    // the break where two faces meet.
    EXPECT_EQ(cube.minification_filter(), kelvane_texture::TextureMinificationFilter::Linear);
    EXPECT_EQ(cube.anisotropy(), 1.0f);
    // Each of the two wrap settings, the filter and the anisotropy counts as
    // one change of the sampler.
    const auto fresh = *kelvane_texture::Texture::from_bytes(tk::Cube{1}, TexturePixelKind::R8,
                                                             std::vector<std::uint8_t>(6));
    EXPECT_EQ(cube.sampler_properties_modifications(), fresh.sampler_properties_modifications() + 4);
    EXPECT_EQ(front_only->cubemap()->untyped.kind(), kelvane_resource::ResourceKind::Embedded);
}

TEST(SkyBoxAssembly, OnlyTheFirstLevelOfAFaceIsTaken) {
    // Two levels of a 2 × 2 R8 picture: 4 + 1 bytes.
    auto chained = *kelvane_texture::Texture::from_levels(tk::Rectangle{2, 2}, TexturePixelKind::R8, 2,
                                                          {1, 2, 3, 4, 99});
    TextureResource face(kelvane_resource::UntypedResource::new_ok(
        Uuid::new_v4(), std::make_unique<Texture>(std::move(chained))));
    auto built = SkyBoxBuilder().with_left(face).with_right(picture(2, 2, TexturePixelKind::R8, 10)).build();
    ASSERT_TRUE(built.has_value());
    const std::vector<std::uint8_t> expected = {1, 2, 3, 4, 10, 17, 24, 31, 0, 0, 0, 0,
                                                0, 0, 0, 0, 0,  0,  0,  0,  0, 0, 0, 0};
    EXPECT_EQ(cube_of(*built).bytes(), expected);
}

TEST(SkyBoxSetters, AFailedAssemblyIsLoggedTheFaceKeptAndTheOldCubeLeft) {
    SkyBox sky_box = *SkyBoxBuilder().with_left(picture(4, 4)).build();
    const auto old_cube = sky_box.cubemap();
    const TextureResource oblong = picture(4, 2);

    kelvane_core::testing::StdoutCapture capture;
    const auto previous = sky_box.set_top(oblong);
    const std::string log = capture.take();

    EXPECT_FALSE(previous.has_value());
    EXPECT_EQ(
        log,
        "[ERROR]: Operation failed! Reason: Input texture is not square. Index: 2, width: 4, height: 2\n");
    EXPECT_EQ(sky_box.top(), oblong);
    EXPECT_EQ(sky_box.cubemap(), old_cube);

    // A good face rebuilds the cube and hands the bad one back.
    const auto replaced = sky_box.set_top(picture(4, 4));
    EXPECT_EQ(replaced, oblong);
    EXPECT_NE(sky_box.cubemap(), old_cube);
}

TEST(SkyBoxSetters, AReflectionWriteGoesThroughTheSetter) {
    using namespace kelvane_core::reflect;
    SkyBox sky_box;
    const TextureResource face = picture(2, 2);
    std::optional<std::string> outcome;
    Mut::of(sky_box).set_field("right", ReflectBox::make<std::optional<TextureResource>>(face),
                               [&](SetFieldResult result) { outcome = result ? "ok" : "refused"; });
    EXPECT_EQ(outcome, "ok");
    EXPECT_EQ(sky_box.right(), face);
    ASSERT_TRUE(sky_box.cubemap().has_value());
    EXPECT_EQ(cube_of(sky_box).kind(), TextureKind(tk::Cube{2}));

    Mut::of(sky_box).set_field("right", ReflectBox::make<int>(3),
                               [&](SetFieldResult result) { outcome = result ? "ok" : "refused"; });
    EXPECT_EQ(outcome, "refused");
    Mut::of(sky_box).set_field("cubemap", ReflectBox::make<std::optional<TextureResource>>(face),
                               [&](SetFieldResult result) { outcome = result ? "ok" : "refused"; });
    EXPECT_EQ(outcome, "refused");

    std::vector<std::string> names;
    Ref::of(sky_box).fields_ref([&](std::span<const FieldRef> fields) {
        for (const auto& field : fields) names.push_back(std::string(field.metadata->name));
    });
    EXPECT_EQ(names, (std::vector<std::string>{"front", "back", "left", "right", "top", "bottom"}));
    EXPECT_EQ(Ref::of(sky_box).type_name(), "kelvane_impl::scene::skybox::SkyBox");
}

TEST(BuiltInSkyBox, IsA512Rgb8CubeMadeOnceAndShared) {
    std::array<const SkyBox*, 8> seen{};
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&seen, i] { seen[i] = &built_in_skybox(); });
    }
    for (const SkyBox* each : seen) EXPECT_EQ(each, seen[0]);

    const SkyBox& sky_box = built_in_skybox();
    const Texture cube = cube_of(sky_box);
    EXPECT_EQ(cube.kind(), TextureKind(tk::Cube{512}));
    EXPECT_EQ(cube.pixel_kind(), TexturePixelKind::RGB8);
    EXPECT_EQ(cube.s_wrap_mode(), TextureWrapMode::ClampToEdge);
    EXPECT_EQ(cube.t_wrap_mode(), TextureWrapMode::ClampToEdge);

    // Two scenes' copies share every texture with the original.
    const SkyBox first = built_in_skybox();
    const SkyBox second = built_in_skybox();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.cubemap()->untyped.identity(), sky_box.cubemap()->untyped.identity());
    EXPECT_EQ(first.front()->untyped.identity(), built_in_front().resource.untyped.identity());
}

TEST(BuiltInSkyBox, FacesAreRegisteredUnderTheirIdsAndDecodeTo512Rgb8) {
    kelvane_resource::BuiltInResourcesContainer container;
    register_built_in_faces(container);
    EXPECT_EQ(container.size(), 6u);
    const struct {
        const char* id;
        const char* uuid;
    } faces[] = {
        {"Skybox Front Face", "f8d4519b-2947-4c83-9aa5-800a70ae918e"},
        {"Skybox Back Face", "28676705-58bd-440f-b0aa-ce42cf95be79"},
        {"Skybox Left Face", "1725b779-7633-477a-a7b0-995c079c3202"},
        {"Skybox Right Face", "5f74865a-3eae-4bff-8743-b9d1f7bb3c59"},
        {"Skybox Top Face", "03e38da7-53d1-48c0-87f8-2baf9869d61d"},
        {"Skybox Bottom Face", "01684dc1-34b2-48b3-b8c2-30a7718cb9e7"},
    };
    for (const auto& face : faces) {
        SCOPED_TRACE(face.id);
        const auto* entry = container.find(face.id);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->resource_uuid, *Uuid::parse(face.uuid));
        ASSERT_TRUE(entry->data_source.has_value());
        EXPECT_EQ(std::get<std::string>(entry->data_source->extension), "png");
        const Texture texture = TextureResource(entry->resource).data_ref().get();
        EXPECT_EQ(texture.kind(), TextureKind(tk::Rectangle{512, 512}));
        EXPECT_EQ(texture.pixel_kind(), TexturePixelKind::RGB8);
        EXPECT_EQ(texture.minification_filter(), kelvane_texture::TextureMinificationFilter::Linear);
        EXPECT_EQ(texture.anisotropy(), 16.0f);
    }
}

// Texel (x, y) of a 512 × 512 RGB8 face.
std::array<int, 3> texel(const std::vector<std::uint8_t>& face, int x, int y) {
    const auto* t = &face[(static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)) * 3];
    return {t[0], t[1], t[2]};
}

TEST(BuiltInSkyBox, NeighbouringFacesMeetWithoutASeam) {
    const Texture cube = cube_of(built_in_skybox());
    constexpr std::size_t face_bytes = 512 * 512 * 3;
    auto face = [&](std::size_t index) {
        return std::vector<std::uint8_t>(cube.bytes().begin() + index * face_bytes,
                                         cube.bytes().begin() + (index + 1) * face_bytes);
    };
    // Edges that meet, by the GPU's cube rules: texel (ax, ay) of face a
    // lies beside texel (bx, by) of face b, `along` standing for the step
    // along the edge.
    constexpr int along = -1;
    const struct {
        const char* name;
        std::size_t a;
        std::size_t b;
        int ax, ay, bx, by;
    } edges[] = {
        {"+Z right meets +X left", 4, 0, 511, along, 0, along},
        {"+X right meets -Z left", 0, 5, 511, along, 0, along},
        {"-Z right meets -X left", 5, 1, 511, along, 0, along},
        {"-X right meets +Z left", 1, 4, 511, along, 0, along},
        {"+Z top meets +Y bottom", 4, 2, along, 0, along, 511},
        {"+Z bottom meets -Y top", 4, 3, along, 511, along, 0},
    };
    for (const auto& edge : edges) {
        SCOPED_TRACE(edge.name);
        const auto a = face(edge.a);
        const auto b = face(edge.b);
        long total = 0;
        int worst = 0;
        for (int i = 0; i < 512; ++i) {
            auto pick = [i](int coordinate) { return coordinate == along ? i : coordinate; };
            const auto ta = texel(a, pick(edge.ax), pick(edge.ay));
            const auto tb = texel(b, pick(edge.bx), pick(edge.by));
            for (int channel = 0; channel < 3; ++channel) {
                const int difference = std::abs(ta[channel] - tb[channel]);
                total += difference;
                worst = std::max(worst, difference);
            }
        }
        // The two sides sample one texel apart: neighbours, not twins.
        EXPECT_LT(static_cast<double>(total) / (512 * 3), 3.0);
        EXPECT_LT(worst, 48);
    }
}

TEST(SkyBoxSavedForm, SixFacesAreWrittenAndAllSixAreRequired) {
    SkyBox written;
    kv::Visitor writer;
    ASSERT_TRUE(written.visit("SkyBox", writer));
    auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    for (const char* name : {"Front", "Back", "Left", "Right", "Top", "Bottom"})
        EXPECT_NE(text->find(name), std::string::npos) << name;
    EXPECT_EQ(text->find("Cubemap"), std::string::npos);

    auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
    ASSERT_TRUE(reader.has_value());
    SkyBox read = *SkyBoxBuilder().with_top(picture(2, 2)).build();
    ASSERT_TRUE(read.visit("SkyBox", *reader));
    EXPECT_FALSE(read.top().has_value());

    kv::Visitor partial;
    {
        auto region = partial.enter_region("SkyBox");
        ASSERT_TRUE(region.has_value());
        std::optional<TextureResource> none;
        for (const char* name : {"Front", "Back", "Left", "Right", "Top"})
            ASSERT_TRUE(kv::visit(none, name, partial));
    }
    auto partial_reader = kv::Visitor::load_from_memory(*partial.save_binary_to_memory());
    ASSERT_TRUE(partial_reader.has_value());
    SkyBox incomplete;
    EXPECT_FALSE(incomplete.visit("SkyBox", *partial_reader));
}

}  // namespace kelvane_impl::scene::skybox::tests
