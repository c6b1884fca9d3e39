// Detail materials made from a source material and a look, the shader
// variants and their switch lines, the two material queries, and the count
// of drawn surfaces with detail.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/scene/looks/surface_look.hpp"
#include "client/scene/texture_needs.hpp"
#include "client/tests/scene/map_batch_support.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene::surface_look::look_testing {
namespace {

namespace km = kelvane_material;
namespace ks = kelvane_impl::scene;
using game::track::SurfaceKind;

std::filesystem::path shader_file() {
    return std::filesystem::path(common::testing::source_dir()) / shader_path;
}

km::MaterialResource material_with(
    std::vector<std::pair<std::string, km::MaterialResourceBinding>> bindings) {
    auto m = std::make_unique<km::Material>();
    for (auto& [name, binding] : bindings) m->bind(name, std::move(binding));
    return km::MaterialResource::new_embedded(std::move(m));
}

km::MaterialPropertyGroup group_of(std::string_view name, km::MaterialProperty value) {
    km::MaterialPropertyGroup g;
    g.set_property(name, std::move(value));
    return g;
}

km::MaterialResource coloured(std::uint8_t alpha, float roughness = 0.5f) {
    km::MaterialPropertyGroup g;
    g.set_property("diffuseColor", kelvane_core::color::Color{90, 120, 60, alpha});
    g.set_property("roughnessFactor", roughness);
    return material_with({{"properties", km::MaterialResourceBinding(std::move(g))}});
}

scene::detail_textures::DetailTexture texture_of(bool cavity) {
    scene::detail_textures::DetailTexture t;
    t.texture = scene::map_batch::testing::one_texel();
    t.slope_scale = 0.5f;
    t.slope_variance = 2.0f;
    t.half_lost_mip = 3.5f;
    t.cavity_alpha = cavity;
    return t;
}

std::optional<km::MaterialProperty> property_of(const km::MaterialResource& r, std::string_view name) {
    const auto ref = r.data_ref();
    const km::MaterialResourceBinding* binding = ref.get().binding_ref("properties");
    const km::MaterialPropertyGroup* group = binding != nullptr ? binding->as_property_group() : nullptr;
    const km::MaterialProperty* p = group != nullptr ? group->property_ref(name) : nullptr;
    if (p == nullptr) return std::nullopt;
    return *p;
}

template <class T>
auto value_of(const km::MaterialResource& r, std::string_view name) {
    const std::optional<km::MaterialProperty> p = property_of(r, name);
    EXPECT_TRUE(p.has_value()) << name;
    const T* v = p ? std::get_if<T>(&*p) : nullptr;
    EXPECT_NE(v, nullptr) << name << " is of another kind";
    return v != nullptr ? v->value : decltype(v->value){};
}

std::string panic_of(const std::function<void()>& run) {
    common::PanicCatcher catcher;
    try {
        run();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "";
}

TEST(SurfaceLook, CutOutByTheFirstBindingThatSaysSo) {
    struct Case {
        const char* name;
        km::MaterialResource material;
        bool cut;
    };
    const std::vector<Case> cases{
        {"alpha 128 is a half and more", coloured(128), false},
        {"alpha 127 is less than a half", coloured(127), true},
        {"a diffuse texture slot holding nothing",
         material_with({{"diffuseTexture", km::MaterialTextureBinding{}}}), false},
        {"a bound diffuse texture",
         material_with(
             {{"diffuseTexture", km::MaterialResourceBinding(scene::map_batch::testing::one_texel())}}),
         true},
        {"no bindings at all", material_with({}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_out(c.material, "fixture", c.name), c.cut) << c.name;
}

TEST(SurfaceLook, RoughnessFactorIsOneUnlessASingleFloat) {
    struct Case {
        const char* name;
        km::MaterialResource material;
        float factor;
    };
    const std::vector<Case> cases{
        {"no properties", material_with({}), 1.0f},
        {"not a single float",
         material_with(
             {{"properties", km::MaterialResourceBinding(group_of("roughnessFactor", glm::vec2(0.2f)))}}),
         1.0f},
        {"a float", coloured(255, 0.25f), 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roughness_factor(c.material.data_ref().get().resource_bindings), c.factor) << c.name;
}

TEST(SurfaceLook, DetailMaterialCopiesTheSourceAndAddsTheLook) {
    const km::MaterialResource source = coloured(255, 0.5f);
    const auto shader = load_shader(true, true, false, shader_file());
    const DetailLook grass = *look_of_kind(SurfaceKind::Grass);
    const std::vector<glm::vec4> planes(96, glm::vec4(1.0f, 0.0f, 0.0f, -10.0f));
    const auto made = detail_material(shader, source, grass, texture_of(false), planes, "fixture", "Grass");

    // The source keeps only what it had.
    EXPECT_EQ(source.data_ref().get().binding_ref("detailTexture"), nullptr);
    EXPECT_FALSE(property_of(source, "detail"));
    EXPECT_EQ(value_of<km::material_property::Float>(source, "roughnessFactor"), 0.5f);

    EXPECT_EQ(value_of<km::material_property::Color>(made, "diffuseColor"),
              (kelvane_core::color::Color{90, 120, 60, 255}));
    EXPECT_EQ(value_of<km::material_property::Float>(made, "roughnessFactor"), 0.5f);
    EXPECT_EQ(value_of<km::material_property::Vector4>(made, "detail"),
              glm::vec4(3.0f, 0.5f * 0.0012f, 0.5f, 0.0f));
    EXPECT_EQ(value_of<km::material_property::Float>(made, "detailDepth"), 0.1f);
    EXPECT_EQ(value_of<km::material_property::Int>(made, "detailClearCount"), 32);
    EXPECT_EQ(value_of<km::material_property::Vector4Array>(made, "detailClear").size(), 96u);
    EXPECT_EQ(value_of<km::material_property::Vector4>(made, "detailBlades"), grass.grass->blades);
    const float q = 0.0012f / 3.0f;
    EXPECT_EQ(value_of<km::material_property::Vector4>(made, "detailBump"),
              glm::vec4((2.0f * q) * q, 3.5f, 1024.0f, 0.0f));
    EXPECT_NE(made.data_ref().get().binding_ref("bladeTexture"), nullptr);
    EXPECT_NE(made.data_ref().get().binding_ref("detailTexture"), nullptr);
    EXPECT_EQ(made.data_ref().get().shader.untyped.identity(), shader.untyped.identity());
}

TEST(SurfaceLook, LookValuesReachTheMaterial) {
    const auto shader = load_shader(false, false, false, shader_file());
    struct Case {
        const char* name;
        DetailLook look;
        float source_roughness;
        float roughness;
        std::size_t planes;
        std::int32_t boxes;
    };
    const std::vector<Case> cases{
        {"the pool tile's own roughness", pool_tile_look(), 0.9f, 0.28f, 0, 0},
        {"concrete scales the source's", *look_of_kind(SurfaceKind::Concrete), 0.5f, 0.5f * 0.55f, 3, 1},
        {"no clear planes", *look_of_kind(SurfaceKind::Asphalt), 0.5f, 0.5f, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<glm::vec4> planes(c.planes, glm::vec4(0.0f, 0.5f, 0.0f, 0.0f));
        const auto made = detail_material(shader, coloured(255, c.source_roughness), c.look,
                                          texture_of(false), planes, "fixture", c.name);
        EXPECT_EQ(value_of<km::material_property::Float>(made, "roughnessFactor"), c.roughness);
        EXPECT_EQ(value_of<km::material_property::Int>(made, "detailClearCount"), c.boxes);
        EXPECT_EQ(value_of<km::material_property::Vector4Array>(made, "detailClear").size(), c.planes);
        EXPECT_FALSE(property_of(made, "detailBlades"));
    }
}

TEST(SurfaceLook, CavityMapAndMatteFinishAreRefusedTogether) {
    const auto shader = load_shader(false, false, false, shader_file());
    DetailLook matte = *look_of_kind(SurfaceKind::Asphalt);
    matte.matte = 0.3f;
    EXPECT_EQ(panic_of([&] {
                  (void)detail_material(shader, coloured(255), matte, texture_of(true), {}, "fixture",
                                        "Asphalt");
              }),
              "fixture: the look of 'Asphalt' has both a cavity map and a matte finish, which share the "
              "texture's alpha");
    // Every table look with a cavity map has no matte finish.
    for (const SurfaceKind kind : game::track::all_surface_kinds) {
        const auto look = look_of_kind(kind);
        if (look && relief_of(*look) > 0.0f) {
            EXPECT_EQ(look->matte, 0.0f) << game::track::debug_name(kind);
        }
    }
}

TEST(SurfaceLook, LooksTableAndReliefs) {
    EXPECT_FALSE(look_of_kind(SurfaceKind::Plastic));
    const DetailLook gravel = *look_of_kind(SurfaceKind::Gravel);
    EXPECT_EQ(gravel.pattern, Pattern::Pebbles);
    EXPECT_EQ(relief_of(gravel), (0.012f * 0.7f) / 3.0f);
    EXPECT_TRUE(switches_of(gravel).volume);
    EXPECT_FALSE(switches_of(gravel).blades);
    const Switches turf = switches_of(*look_of_kind(SurfaceKind::Turf));
    EXPECT_TRUE(turf.volume && turf.blades);
    EXPECT_FALSE(switches_of(*look_of_kind(SurfaceKind::Asphalt)).volume);
    EXPECT_EQ(pattern_mode(Pattern::Planks), 0.0f);
    EXPECT_EQ(pattern_mode(Pattern::Pebbles), 1.0f);
}

// The keys the texture-preparation thread warms are the table's own: every
// kind with a look in kind order, then the pool tile.
TEST(SurfaceLook, TheWarmedTextureKeysAreTheLookTables) {
    std::vector<std::pair<Pattern, float>> table;
    for (const SurfaceKind kind : game::track::all_surface_kinds)
        if (const auto look = look_of_kind(kind)) table.emplace_back(look->pattern, relief_of(*look));
    table.emplace_back(pool_tile_look().pattern, relief_of(pool_tile_look()));
    const auto warmed = scene::texture_needs::detail_set();
    ASSERT_EQ(table.size(), warmed.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].first, warmed[i].first) << i;
        EXPECT_EQ(table[i].second, warmed[i].second) << i;
    }
}

TEST(SurfaceLook, VariantTextSetsTheSwitchesOrStops) {
    const std::string good =
        "#define VOLUME 0\n#define BLADES 0\n" +
        fmt::format("{}", "#define CUTOUT 1\n#define CUTOUT 1\n#define CUTOUT 1\n#define CUTOUT 1\n");
    const std::string on = variant_text(good, "f.ron", true, false, false);
    EXPECT_NE(on.find("#define VOLUME 1"), std::string::npos);
    EXPECT_NE(on.find("#define BLADES 0"), std::string::npos);
    EXPECT_EQ(on.find("#define CUTOUT 1"), std::string::npos);
    EXPECT_EQ(variant_text(good, "f.ron", false, false, true), good);

    struct Case {
        const char* name;
        std::string text;
        std::string stop;
    };
    const std::vector<Case> cases{
        {"volume twice", "#define VOLUME 0\n" + good,
         "surface shader f.ron must have '#define VOLUME 0' exactly once"},
        {"no blades line",
         "#define VOLUME 0\n#define CUTOUT 1\n#define CUTOUT 1\n#define CUTOUT 1\n#define CUTOUT 1\n",
         "surface shader f.ron must have '#define BLADES 0' exactly once"},
        {"three cut-out lines",
         "#define VOLUME 0\n#define BLADES 0\n#define CUTOUT 1\n#define CUTOUT 1\n#define CUTOUT 1\n",
         "surface shader f.ron must have '#define CUTOUT 1' in its G-buffer pass and each shadow pass"},
    };
    for (const Case& c : cases)
        for (const bool switch_on : {false, true})
            EXPECT_EQ(panic_of([&] { (void)variant_text(c.text, "f.ron", switch_on, switch_on, switch_on); }),
                      c.stop)
                << c.name;
}

TEST(SurfaceLook, TheShaderFileGivesEightVariantsNamedSurfaceDetailAndEightDrawnFromBothSides) {
    for (int v = 0; v < 16; ++v) {
        const bool both = (v & 8) != 0;
        const auto shader = load_shader((v & 1) != 0, (v & 2) != 0, (v & 4) != 0, shader_file(), both);
        const auto& definition = shader.data_ref().get().definition;
        EXPECT_EQ(definition.name, both ? "SurfaceDetailDoubleSided" : "SurfaceDetail") << v;
        for (const auto& pass : definition.passes) {
            if (pass.name != "GBuffer" && pass.name != "Forward") continue;
            EXPECT_EQ(pass.draw_parameters.cull_face.has_value(), !both) << v << " " << pass.name;
            EXPECT_EQ(pass.fragment_shader.code.find("#define DOUBLE_SIDED 1") != std::string::npos,
                      both && pass.name == "GBuffer")
                << v << " " << pass.name;
        }
    }
    // A file without what the two-sided variant changes stops it.
    EXPECT_EQ(panic_of([] {
                  (void)variant_text(
                      "#define VOLUME 0\n#define BLADES 0\n#define CUTOUT 1\n#define CUTOUT 1\n"
                      "#define CUTOUT 1\n#define CUTOUT 1\n",
                      "f.ron", false, false, true, true);
              }),
              "surface shader f.ron must be named SurfaceDetail once, cull back faces in its G-buffer and "
              "forward passes and have '#define DOUBLE_SIDED 0' once");
}

TEST(SurfaceLook, DetailShadersReadEachVariantOnce) {
    const auto dir =
        std::filesystem::path(::testing::TempDir()) / fmt::format("detail_shaders_{}", ::getpid());
    std::filesystem::create_directories(dir);
    const auto file = dir / "surface_detail.ron";
    std::filesystem::copy_file(shader_file(), file, std::filesystem::copy_options::overwrite_existing);
    DetailShaders shaders(file);
    const auto first = shaders.get(true, false, true);
    // The file broken after the first read: the same key is not read again,
    // another is.
    std::ofstream(file) << "#define VOLUME 0\n#define VOLUME 0\n";
    EXPECT_EQ(shaders.get(true, false, true).untyped.identity(), first.untyped.identity());
    EXPECT_EQ(panic_of([&] { (void)shaders.get(false, false, true); }),
              fmt::format("surface shader {} must have '#define VOLUME 0' exactly once", file.string()));
    std::filesystem::remove_all(dir);
}

TEST(SurfaceLook, CountDrawnCountsSurfacesAndThoseBindingADetailTexture) {
    using namespace scene::map_batch::testing;
    ks::graph::Graph graph = ks::graph::Graph::create();
    const auto root = add_pivot(graph, graph.root(), "track");
    const auto plain = coloured(255);
    const auto detailed = material_with({{"detailTexture", km::MaterialTextureBinding{}}});
    const km::MaterialResource unloaded(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    add_mesh(graph, root, "a",
             {surface(Shape().square({0, 0, 0}), plain), surface(Shape().square({0, 0, 0}), detailed)});
    const auto b = add_pivot(graph, root, "b");
    add_mesh(graph, b, "c",
             {surface(Shape().square({0, 0, 0}), detailed), surface(Shape().square({0, 0, 0}), unloaded)});
    // Data that is no material counts as without detail, as unloaded does.
    const km::MaterialResource foreign(load_shader(false, false, false, shader_file()).untyped);
    const auto deep = add_pivot(graph, b, "deep");
    add_mesh(graph, add_pivot(graph, deep, "deeper"), "d", {surface(Shape().square({0, 0, 0}), foreign)});
    // Asked again and again, as every frame asks, the count stays the same.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(count_drawn(graph, root), (Drawn{5, 2})) << frame;
        EXPECT_EQ(count_drawn(graph, b), (Drawn{3, 1})) << frame;
        EXPECT_EQ(count_drawn(graph, ks::graph::NodeHandle{}), (Drawn{0, 0})) << frame;
    }

    // What changed since the last count is counted: a detail texture bound
    // on a plain material, then a subtree taken away.
    {
        auto guard = plain.untyped.lock();
        dynamic_cast<km::Material*>(guard->state.data())
            ->bind("detailTexture", km::MaterialResourceBinding(km::MaterialTextureBinding{}));
    }
    EXPECT_EQ(count_drawn(graph, root), (Drawn{5, 3}));
    graph.remove_node(b);
    EXPECT_EQ(count_drawn(graph, root), (Drawn{2, 2}));
    EXPECT_EQ(count_drawn(graph, b), (Drawn{0, 0}));
}

TEST(SurfaceLook, CountDrawnFindsTheDetailTextureAmongAnyNumberOfBindings) {
    using namespace scene::map_batch::testing;
    // Bindings named "b0" .. "b{n-1}", holding textures and groups in turn,
    // with the extra names after them.
    const auto bindings = [](int n, std::vector<std::string> extra) {
        std::vector<std::pair<std::string, km::MaterialResourceBinding>> all;
        for (int i = 0; i < n; ++i)
            all.emplace_back(fmt::format("b{}", i),
                             i % 2 == 0 ? km::MaterialResourceBinding(km::MaterialTextureBinding{})
                                        : km::MaterialResourceBinding(km::MaterialPropertyGroup{}));
        for (auto& name : extra) all.emplace_back(std::move(name), km::MaterialTextureBinding{});
        return all;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, km::MaterialResourceBinding>> bindings;
        std::uint64_t with_detail;
    };
    std::vector<Case> cases;
    cases.push_back({"no bindings", {}, 0});
    cases.push_back({"the detail texture alone", bindings(0, {"detailTexture"}), 1});
    cases.push_back({"after five others", bindings(5, {"detailTexture"}), 1});
    cases.push_back({"first of six", bindings(0, {"detailTexture", "a", "b", "c", "d", "e"}), 1});
    cases.push_back({"among twelve", bindings(11, {"detailTexture"}), 1});
    cases.push_back({"none among twelve", bindings(12, {}), 0});
    cases.push_back({"names that only look like it",
                     bindings(2, {"detailTextures", "DetailTexture", "detail", "detailtexture"}), 0});
    cases.push_back({"as a property group",
                     {{"properties", km::MaterialPropertyGroup{}},
                      {"detailTexture", km::MaterialResourceBinding(km::MaterialPropertyGroup{})}},
                     1});
    // A name made from a text of its own, not from a literal, is the same name.
    cases.push_back({"named from a built text", bindings(3, {std::string("detail") + "Texture"}), 1});
    for (Case& c : cases) {
        ks::graph::Graph graph = ks::graph::Graph::create();
        const auto root = add_pivot(graph, graph.root(), "track");
        add_mesh(graph, root, "m",
                 {surface(Shape().square({0, 0, 0}), material_with(std::move(c.bindings)))});
        EXPECT_EQ(count_drawn(graph, root), (Drawn{1, c.with_detail})) << c.name;
    }
}

TEST(SurfaceLook, TheDrawnWatchTellsADifferenceOnceALoad) {
    DrawnWatch watch = DrawnWatch::of({4, 4});
    struct Step {
        Drawn now;
        bool told;
    };
    for (const Step step :
         {Step{{4, 4}, false}, Step{{4, 3}, true}, Step{{4, 2}, false}, Step{{4, 4}, false}})
        EXPECT_EQ(watch.see(step.now, "velarkin_client::map_render"), step.told)
            << step.now.surfaces << ", " << step.now.with_detail;
}

}  // namespace
}  // namespace client::scene::surface_look::look_testing
