// The scene's sound context and lightmap records: defaults, saved forms,
// refusals and copies.

#include <gtest/gtest.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/environment_lighting_source.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/sound_context.hpp"
#include "kelvane-impl/utils/lightmap.hpp"

namespace kelvane_impl::scene::graph::graph_tests {

namespace kv = kelvane_core::visitor;
using utils::lightmap::Lightmap;
using utils::lightmap::SurfaceDataPatch;
using utils::lightmap::SurfaceDataPatchWrapper;

std::string text_of_written(const std::function<kv::VisitResult(kv::Visitor&)>& write) {
    kv::Visitor writer;
    EXPECT_TRUE(write(writer).has_value());
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? std::string(text->begin(), text->end()) : std::string{};
}

kv::Visitor reader_of_text(const std::string& text) {
    auto reader = kv::Visitor::load_from_memory(std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(reader.has_value()) << text;
    return reader ? std::move(*reader) : kv::Visitor{};
}

TEST(SceneSoundContext, TheDefaultHasThePrimaryBusAndSavesNoSources) {
    SoundContext context;
    {
        auto state = context.native.state();
        ASSERT_EQ(state->bus_graph.buses.alive_count(), 1u);
        EXPECT_EQ(state->bus_graph.buses.borrow(state->bus_graph.root).name, "Primary");
        EXPECT_TRUE(state->serialization_options.skip_sources);
        EXPECT_EQ(state->sources.alive_count(), 0u);
    }
    const std::string text =
        text_of_written([&](kv::Visitor& v) { return context.visit("SoundContext", v); });
    EXPECT_NE(text.find("SoundContext"), std::string::npos);
    EXPECT_NE(text.find("Native"), std::string::npos);
    EXPECT_EQ(text.find("Sources"), std::string::npos);
    EXPECT_EQ(context.debug(), "SoundContext { native: SoundContext }");
}

TEST(SceneSoundContext, ABrokenOrMissingNativeKeepsTheContext) {
    const struct {
        const char* name;
        std::string region;
    } cases[] = {
        {"no Native", "SoundContext"},
        {"Native of the wrong shape", "Native"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::Visitor writer;
        {
            auto outer = writer.enter_region(c.region == "Native" ? "SoundContext" : c.region);
            ASSERT_TRUE(outer.has_value());
            if (c.region == "Native") {
                auto native = writer.enter_region("Native");
                ASSERT_TRUE(native.has_value());
                std::uint32_t junk = 3;
                ASSERT_TRUE(kv::visit(junk, "State", writer).has_value());
            }
        }
        auto bytes = writer.save_ascii_to_string();
        ASSERT_TRUE(bytes.has_value());
        kv::Visitor reader = reader_of_text(std::string(bytes->begin(), bytes->end()));
        SoundContext context;
        const kelvane_sound::context::SoundContext before = context.native;
        EXPECT_TRUE(context.visit("SoundContext", reader).has_value());
        EXPECT_TRUE(context.native == before);
    }
}

TEST(SceneSoundContext, RemovingASoundNeedsItsExactHandle) {
    SoundContext context;
    const auto source = context.native.state()->sources.spawn(kelvane_sound::source::SoundSource{});
    SoundContext copy = context.deep_clone();
    kelvane_core::testing::StdoutCapture capture;
    context.remove_sound({source.index, source.generation + 1}, "Engine");
    EXPECT_EQ(context.native.state()->sources.alive_count(), 1u);
    const bool information = kelvane_core::log::Log::is_enabled(kelvane_core::log::MessageKind::Information);
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, true);
    copy.remove_sound(source, "Engine");
    kelvane_core::log::Log::set_enabled(kelvane_core::log::MessageKind::Information, information);
    EXPECT_EQ(capture.take(), "[INFO]: Native sound source was removed for node: Engine\n");
    EXPECT_EQ(copy.native.state()->sources.alive_count(), 0u);
    EXPECT_EQ(context.native.state()->sources.alive_count(), 1u);
}

Lightmap two_triangle_lightmap() {
    Lightmap lightmap;
    SurfaceDataPatch patch;
    patch.data_id = 42;
    patch.triangles = {kelvane_math::TriangleDefinition{{0, 1, 2}},
                       kelvane_math::TriangleDefinition{{2, 1, 3}}};
    patch.second_tex_coords = {{0.0f, 0.5f}};
    patch.additional_vertices = {3};
    lightmap.patches.insert_or_assign(42, SurfaceDataPatchWrapper{patch});
    lightmap.map[NodeHandle(3, 1)].push_back(
        utils::lightmap::LightmapEntry{std::nullopt, {NodeHandle(5, 2)}});
    return lightmap;
}

TEST(LightmapRecords, TheSavedFormReadsBack) {
    std::optional<Lightmap> lightmap = two_triangle_lightmap();
    lightmap->texture_name = "bakedLight";
    const std::string text = text_of_written(
        [&](kv::Visitor& v) { return utils::lightmap::visit_optional_lightmap(lightmap, v); });
    const auto order = {text.find("TextureName"), text.find("SecondTexCoordLocation"), text.find("Map"),
                        text.find("Patches")};
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << text;
    kv::Visitor reader = reader_of_text(text);
    std::optional<Lightmap> read;
    ASSERT_TRUE(utils::lightmap::visit_optional_lightmap(read, reader).has_value());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->texture_name, "bakedLight");
    EXPECT_EQ(read->patches, lightmap->patches);
    EXPECT_EQ(read->map.at(NodeHandle(3, 1)).at(0).lights, std::vector<NodeHandle>{NodeHandle(5, 2)});
}

TEST(LightmapRecords, BlobsHoldTheElementsBytes) {
    const struct {
        const char* name;
        SurfaceDataPatchWrapper patch;
        std::vector<std::uint8_t> triangles;
    } cases[] = {
        {"two triangles", two_triangle_lightmap().patches.at(42), {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                                                                   2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}},
        {"empty", SurfaceDataPatchWrapper{}, {}},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        kv::Visitor reader =
            reader_of_text(text_of_written([&](kv::Visitor& v) { return c.patch.visit("Patch", v); }));
        auto region = reader.enter_region("Patch");
        ASSERT_TRUE(region.has_value());
        const auto triangles = kv::find_field_of<std::vector<std::uint8_t>>("Triangles", reader);
        ASSERT_TRUE(triangles.has_value());
        EXPECT_EQ(**triangles, c.triangles);
        for (const char* blob : {"SecondTexCoords", "AdditionalVertices"}) {
            const auto found = kv::find_field_of<std::vector<std::uint8_t>>(blob, reader);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ((*found)->size(),
                      c.triangles.empty() ? 0u : (std::string(blob) == "SecondTexCoords" ? 8u : 4u));
        }
    }
}

TEST(LightmapRecords, ReadingRulesAndRefusals) {
    const struct {
        const char* name;
        std::string blob;  // the field whose bytes are cut, or "" for none
        std::size_t bytes;
        std::string error;
    } cases[] = {
        {"triangles cut off", "Triangles", 25,
         "\"Triangles\" holds 25 bytes, not a whole number of 12-byte triangles."},
        {"coordinates cut off", "SecondTexCoords", 9,
         "\"SecondTexCoords\" holds 9 bytes, not a whole number of 8-byte coordinate pairs."},
        {"indices cut off", "AdditionalVertices", 6,
         "\"AdditionalVertices\" holds 6 bytes, not a whole number of 4-byte vertex indices."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::Visitor writer;
        {
            auto outer = writer.enter_region("Patch");
            std::uint64_t id = 1;
            ASSERT_TRUE(kv::visit(id, "DataId", writer).has_value());
            for (const char* blob : {"Triangles", "SecondTexCoords", "AdditionalVertices"}) {
                std::vector<std::uint8_t> bytes(blob == c.blob ? c.bytes : 0);
                ASSERT_TRUE(
                    writer
                        .add_field(blob, kv::FieldKind(std::in_place_type<std::vector<std::uint8_t>>, bytes))
                        .has_value());
            }
        }
        auto text = writer.save_ascii_to_string();
        ASSERT_TRUE(text.has_value());
        kv::Visitor reader = reader_of_text(std::string(text->begin(), text->end()));
        SurfaceDataPatchWrapper read;
        const auto result = read.visit("Patch", reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().to_string().find(c.error), std::string::npos) << result.error().to_string();
    }

    // A damaged lightmap keeps the one the scene had; "IsSome" 0 removes it.
    std::optional<Lightmap> kept = two_triangle_lightmap();
    {
        // "Data" without its maps.
        const std::string text = text_of_written([](kv::Visitor& v) -> kv::VisitResult {
            auto outer = v.enter_region("Lightmap");
            std::uint8_t some = 1;
            if (auto r = kv::visit(some, "IsSome", v); !r) return r;
            auto data = v.enter_region("Data");
            return {};
        });
        kv::Visitor reader = reader_of_text(text);
        EXPECT_FALSE(utils::lightmap::visit_optional_lightmap(kept, reader).has_value());
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->patches.size(), 1u);
    }
    std::optional<Lightmap> none;
    const std::string absent =
        text_of_written([&](kv::Visitor& v) { return utils::lightmap::visit_optional_lightmap(none, v); });
    EXPECT_EQ(absent.find("Data"), std::string::npos);
    kv::Visitor reader = reader_of_text(absent);
    ASSERT_TRUE(utils::lightmap::visit_optional_lightmap(kept, reader).has_value());
    EXPECT_FALSE(kept.has_value());
}

TEST(LightmapRecords, DataWithoutTheNamesGivesTheDefaults) {
    kv::Visitor writer;
    {
        auto outer = writer.enter_region("Lightmap");
        std::uint8_t some = 1;
        ASSERT_TRUE(kv::visit(some, "IsSome", writer).has_value());
        auto data = writer.enter_region("Data");
        kelvane_core::hash::HashMap<NodeHandle, std::vector<utils::lightmap::LightmapEntry>> map;
        kelvane_core::hash::HashMap<std::uint64_t, SurfaceDataPatchWrapper> patches;
        ASSERT_TRUE(kv::visit(map, "Map", writer).has_value());
        ASSERT_TRUE(kv::visit(patches, "Patches", writer).has_value());
    }
    auto text = writer.save_ascii_to_string();
    kv::Visitor reader = reader_of_text(std::string(text->begin(), text->end()));
    std::optional<Lightmap> read;
    ASSERT_TRUE(utils::lightmap::visit_optional_lightmap(read, reader).has_value());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->texture_name, "lightmapTexture");
    EXPECT_EQ(read->second_tex_coord_location, 6);
}

TEST(LightmapRecords, ClonesShareTexturesAndReflectionListsThreeFields) {
    Lightmap lightmap;
    const auto texture = kelvane_texture::texture_resource::new_render_target(4, 4);
    lightmap.map[NodeHandle(1, 1)].push_back(utils::lightmap::LightmapEntry{texture, {}});
    const Lightmap copy = lightmap;
    EXPECT_TRUE(*copy.map.at(NodeHandle(1, 1)).at(0).texture == texture);

    namespace kr = kelvane_core::reflect;
    const kr::Ref view = kr::Ref::of(lightmap);
    EXPECT_EQ(view.type_name(), "kelvane_impl::utils::lightmap::Lightmap");
    EXPECT_EQ(view.assembly_name(), "kelvane-impl");
    std::vector<std::string> names;
    view.fields_ref([&](std::span<const kr::FieldRef> fields) {
        for (const auto& field : fields) names.emplace_back(field.name());
    });
    EXPECT_EQ(names, (std::vector<std::string>{"texture_name", "second_tex_coord_location", "map"}));
    EXPECT_EQ(kr::Ref::of(utils::lightmap::LightmapEntry{}).type_name(),
              "kelvane_impl::utils::lightmap::LightmapEntry");
}

TEST(EnvironmentLighting, SavedAsItsNumber) {
    const struct {
        std::uint32_t id;
        bool accepted;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        kv::Visitor writer;
        {
            auto region = writer.enter_region("Source");
            std::uint32_t id = c.id;
            ASSERT_TRUE(kv::visit(id, "Id", writer).has_value());
        }
        auto text = writer.save_ascii_to_string();
        kv::Visitor reader = reader_of_text(std::string(text->begin(), text->end()));
        EnvironmentLightingSource source = EnvironmentLightingSource::SkyBox;
        const auto result = kv::visit(source, "Source", reader);
        EXPECT_EQ(result.has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(static_cast<std::uint32_t>(source), c.id);
        } else {
            EXPECT_NE(result.error().to_string().find("Unknown ID for type `EnvironmentLightingSource`: `2`"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(debug_text(EnvironmentLightingSource::AmbientColor), "AmbientColor");
}

}  // namespace kelvane_impl::scene::graph::graph_tests
