#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-texture/texture.hpp"

namespace {

using namespace kelvane_texture;
namespace tk = kelvane_texture::texture_kind;
namespace kv = kelvane_core::visitor;

std::string record_text(Texture& texture) {
    kv::Visitor writer;
    EXPECT_TRUE(texture.visit("Texture", writer).has_value());
    auto text = writer.save_ascii_to_string();
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

// Reads the text form of a record into `into`: "success" or the error's text.
std::string read_into(const std::string& text, Texture& into) {
    auto reader = kv::Visitor::load_from_memory(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!reader) return "unreadable: " + reader.error().to_string();
    auto result = into.visit("Texture", *reader);
    return result ? std::string("success") : result.error().to_string();
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A cube of 64 with two levels, every setting away from its default.
Texture sample_cube() {
    auto texture = *Texture::from_levels(
        tk::Cube{64}, TexturePixelKind::DXT5RGBA, 2,
        std::vector<std::uint8_t>(*mip_chain_bytes(tk::Cube{64}, TexturePixelKind::DXT5RGBA, 2), 5));
    texture.set_minification_filter(TextureMinificationFilter::NearestMipMapLinear);
    texture.set_magnification_filter(TextureMagnificationFilter::Nearest);
    texture.set_s_wrap_mode(TextureWrapMode::Repeat);
    texture.set_t_wrap_mode(TextureWrapMode::ClampToEdge);
    texture.set_r_wrap_mode(TextureWrapMode::MirroredRepeat);
    texture.set_anisotropy(4.0f);
    texture.set_lod_bias(0.25f);
    texture.set_min_lod(-3.0f);
    texture.set_max_lod(7.0f);
    texture.set_base_level(1);
    texture.set_max_level(9);
    return texture;
}

TEST(TextureRecord, EntriesInTheirOrderAsTheGoldenTextShows) {
    Texture small = *Texture::from_bytes(tk::Rectangle{2, 1}, TexturePixelKind::RGB8, {1, 2, 3, 4, 5, 6});
    small.set_s_wrap_mode(TextureWrapMode::ClampToEdge);
    small.set_r_wrap_mode(TextureWrapMode::MirroredRepeat);
    const std::string text = record_text(small);
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-texture/tests/golden/texture_record.txt";
    if (std::getenv("VELARKIN_REGENERATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
    std::ifstream golden(path, std::ios::binary);
    ASSERT_TRUE(golden.good()) << path;
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(text, expected.str());
}

TEST(TextureRecord, RoundTripKeepsRecordedFieldsAndTheTargetsCounters) {
    Texture source = sample_cube();
    const std::string text = record_text(source);
    EXPECT_NE(text.find("Kind[Id<i32:2>Width<u32:64>]"), std::string::npos) << text;

    Texture target;
    target.set_is_render_target(true);
    target.modify_bytes();
    target.set_anisotropy(2.0f);  // counters now 1 and 2
    ASSERT_EQ(read_into(text, target), "success");
    EXPECT_EQ(target.kind(), TextureKind(tk::Cube{64}));
    EXPECT_EQ(target.pixel_kind(), TexturePixelKind::DXT5RGBA);
    EXPECT_EQ(target.bytes(), source.bytes());
    EXPECT_EQ(target.mip_count(), 2u);
    EXPECT_EQ(target.minification_filter(), TextureMinificationFilter::NearestMipMapLinear);
    EXPECT_EQ(target.magnification_filter(), TextureMagnificationFilter::Nearest);
    EXPECT_EQ(target.s_wrap_mode(), TextureWrapMode::Repeat);
    EXPECT_EQ(target.t_wrap_mode(), TextureWrapMode::ClampToEdge);
    EXPECT_EQ(target.r_wrap_mode(), TextureWrapMode::MirroredRepeat);
    EXPECT_EQ(target.anisotropy(), 4.0f);
    EXPECT_EQ(target.lod_bias(), 0.25f);
    EXPECT_EQ(target.min_lod(), -3.0f);
    EXPECT_EQ(target.max_lod(), 7.0f);
    EXPECT_EQ(target.base_level(), 1u);
    EXPECT_EQ(target.max_level(), 9u);
    EXPECT_EQ(target.modifications_counter(), 1u);
    EXPECT_EQ(target.sampler_properties_modifications(), 2u);
    EXPECT_TRUE(target.is_render_target());

    // Every shape round-trips too.
    for (const TextureKind kind :
         {TextureKind(tk::Line{9}), TextureKind(tk::Rectangle{8, 4}), TextureKind(tk::Volume{4, 2, 3})}) {
        Texture shaped =
            *Texture::from_bytes(kind, TexturePixelKind::R8,
                                 std::vector<std::uint8_t>(*bytes_in_mip_level(kind, TexturePixelKind::R8)));
        Texture back;
        EXPECT_EQ(read_into(record_text(shaped), back), "success");
        EXPECT_EQ(back.kind(), kind);
    }
}

struct MutationCase {
    const char* name;
    std::string from;
    std::string to;
    std::string error;
};

TEST(TextureRecord, ReadingRefusesBadEntriesAndKeepsWhatCameBefore) {
    Texture source = sample_cube();
    const std::string text = record_text(source);
    const std::vector<MutationCase> cases = {
        {"pixel kind past the list", "KindId<u32:13>", "KindId<u32:27>",
         "user defined error: Invalid texture kind 27!"},
        {"minification filter past the list", "MinificationFilter[Id<u32:2>]",
         "MinificationFilter[Id<u32:6>]",
         "user defined error: Unknown ID for type `TextureMinificationFilter`: `6`"},
        {"magnification filter past the list", "MagnificationFilter[Id<u32:0>]",
         "MagnificationFilter[Id<u32:2>]",
         "user defined error: Unknown ID for type `TextureMagnificationFilter`: `2`"},
        {"wrap mode past the list", "RWrapMode[Id<u32:3>]", "RWrapMode[Id<u32:5>]",
         "user defined error: Unknown ID for type `TextureWrapMode`: `5`"},
        {"shape past the list", "Kind[Id<i32:2>", "Kind[Id<i32:4>",
         "user defined error: Invalid texture kind 4!"},
        {"negative shape", "Kind[Id<i32:2>", "Kind[Id<i32:-1>",
         "user defined error: Invalid texture kind -1!"},
        {"rectangle", "Kind[Id<i32:2>Width<u32:64>]", "Kind[Id<i32:1>Width<u32:8>Height<u32:4>]", "success"},
        {"missing lod bias", "LodBias<", "Lodbias<", "field does not exist: __ROOT__ > Texture > LodBias"},
        {"anisotropy of another type", "Anisotropy<f32:4>", "Anisotropy<u32:4>",
         "field type does not match. expected: FieldKind::F32, actual: U32(4)"},
    };
    for (const auto& c : cases) {
        Texture into;
        const std::string mutated = replaced(text, c.from, c.to);
        EXPECT_EQ(read_into(mutated, into), c.error) << c.name;
    }

    // Entries before the failure have taken their new values, later ones not.
    Texture into;
    ASSERT_NE(
        read_into(replaced(text, "MagnificationFilter[Id<u32:0>]", "MagnificationFilter[Id<u32:2>]"), into),
        "success");
    EXPECT_EQ(into.pixel_kind(), TexturePixelKind::DXT5RGBA);
    EXPECT_EQ(into.minification_filter(), TextureMinificationFilter::NearestMipMapLinear);
    EXPECT_EQ(into.magnification_filter(), TextureMagnificationFilter::Linear);
    EXPECT_EQ(into.anisotropy(), 16.0f);

    // The last pixel kind (over a record without texels, which any kind fits).
    Texture empty;
    Texture latest;
    EXPECT_EQ(read_into(replaced(record_text(empty), "KindId<u32:2>", "KindId<u32:26>"), latest), "success");
    EXPECT_EQ(latest.pixel_kind(), TexturePixelKind::SRGB8);
    Texture rect;
    EXPECT_EQ(
        read_into(replaced(text, "Kind[Id<i32:2>Width<u32:64>]", "Kind[Id<i32:1>Width<u32:8>Height<u32:4>]"),
                  rect),
        "success");
    EXPECT_EQ(rect.kind(), TextureKind(tk::Rectangle{8, 4}));
}

TEST(TextureRecord, TexelsMustCoverEveryClaimedLevel) {
    // A huge claimed shape over four bytes would have every consumer that
    // indexes texels or sums levels read past the end.
    Texture tiny = *Texture::from_bytes(tk::Rectangle{1, 1}, TexturePixelKind::RGBA8, {1, 2, 3, 4});
    const std::string text = record_text(tiny);
    Texture into;
    into.set_lod_bias(3.0f);
    EXPECT_EQ(
        read_into(replaced(text, "Width<u32:1>Height<u32:1>", "Width<u32:65536>Height<u32:65536>"), into),
        "user defined error: Texture data holds 4 bytes where Rectangle { width: 65536, height: 65536 } in "
        "RGBA8, mip count 1, needs 17179869184.");
    EXPECT_EQ(into.kind(), TextureKind(tk::Rectangle{65536, 65536}));  // read before the texels
    EXPECT_TRUE(into.bytes().empty());
    EXPECT_EQ(into.lod_bias(), 3.0f);  // after them: untouched

    // A little short is refused as well; a 1 × 1 chain's second level is
    // 0 × 0 and needs nothing.
    Texture wider;
    EXPECT_EQ(read_into(replaced(text, "Width<u32:1>", "Width<u32:2>"), wider),
              "user defined error: Texture data holds 4 bytes where Rectangle { width: 2, height: 1 } in "
              "RGBA8, mip "
              "count 1, needs 8.");
    Texture two_levels;
    EXPECT_EQ(read_into(replaced(text, "MipCount<u32:1>", "MipCount<u32:2>"), two_levels), "success");
}

TEST(TextureRecord, EmptyTexelsAreAcceptedForAnyShape) {
    Texture target;
    target.set_s_wrap_mode(TextureWrapMode::Repeat);
    target.set_t_wrap_mode(TextureWrapMode::ClampToEdge);
    auto source = Texture{};
    const std::string text =
        replaced(record_text(source), "Width<u32:0>Height<u32:0>", "Width<u32:4096>Height<u32:1024>");
    EXPECT_EQ(read_into(text, target), "success");
    EXPECT_EQ(target.kind(), TextureKind(tk::Rectangle{4096, 1024}));
    EXPECT_TRUE(target.bytes().empty());
}

TEST(TextureRecord, MutatedRecordsNeverCrash) {
    Texture source = sample_cube();
    kv::Visitor writer;
    ASSERT_TRUE(source.visit("Texture", writer).has_value());
    const auto binary = *writer.save_binary_to_memory();
    std::mt19937 random(43);
    int read_back = 0;
    for (int round = 0; round < 3000; ++round) {
        auto bytes = binary;
        const int flips = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < flips; ++f) {
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        }
        auto reader = kv::Visitor::load_from_memory(bytes);
        if (!reader) continue;
        Texture into;
        if (into.visit("Texture", *reader)) {
            ++read_back;
            // Whatever was accepted is safe to size: the texels cover the chain.
            const auto needed = mip_chain_bytes(into.kind(), into.pixel_kind(), into.mip_count());
            EXPECT_TRUE(into.bytes().empty() || (needed && into.bytes().size() >= *needed));
        }
    }
    EXPECT_GT(read_back, 0);
}

// A scene's view of textures: two references to one texture made in code
// (stored once, with its record) and an untyped one to another texture.
struct TextureHolder {
    kelvane_resource::Resource<Texture> first;
    kelvane_resource::Resource<Texture> second;
    kelvane_resource::UntypedResource any;

    kv::VisitResult visit(std::string_view name, kv::Visitor& visitor) {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = first.visit("First", visitor); !r) return r;
        if (auto r = second.visit("Second", visitor); !r) return r;
        return any.visit_with_type_uuid("Any", std::nullopt, visitor);
    }
};

// Reads a holder with a resource manager on the blackboard whose
// constructors know textures or not.
kv::VisitResult read_holder(std::span<const std::uint8_t> bytes, bool texture_constructor,
                            TextureHolder& into) {
    auto manager = std::make_shared<kelvane_resource::ResourceManager>(
        std::make_shared<kelvane_core::task::TaskPool>(1));
    if (texture_constructor) register_texture_constructor(*manager->state()->constructors()->safe_lock());
    auto reader = kv::Visitor::load_from_memory(bytes);
    if (!reader) return kv::fail(std::move(reader.error()));
    reader->blackboard.register_object(manager);
    return into.visit("Holder", *reader);
}

TEST(TextureRecord, AResourceHeaderHoldingATextureReadsBackThroughTheRegisteredConstructor) {
    auto made = kelvane_resource::Resource<Texture>::new_embedded(std::make_unique<Texture>(sample_cube()));
    const auto uuid = made.untyped.resource_uuid();
    auto other = kelvane_resource::Resource<Texture>(kelvane_resource::UntypedResource::new_ok(
        kelvane_resource::Uuid::new_v4(),
        std::make_unique<Texture>(*Texture::from_bytes(tk::Rectangle{2, 1}, TexturePixelKind::R8, {7, 9}))));
    TextureHolder holder{made, made, other.untyped};
    kv::Visitor writer;
    ASSERT_TRUE(holder.visit("Holder", writer).has_value());
    const auto bytes = *writer.save_binary_to_memory();

    TextureHolder loaded;
    ASSERT_TRUE(read_holder(bytes, true, loaded).has_value());
    EXPECT_TRUE(loaded.first == loaded.second);  // one header, as saved
    EXPECT_FALSE(loaded.first == made);
    EXPECT_EQ(loaded.first.untyped.resource_uuid(), uuid);
    EXPECT_EQ(loaded.first.untyped.kind(), kelvane_resource::ResourceKind::Embedded);
    {
        const Texture source = made.data_ref().get();
        const auto back = loaded.first.data_ref();
        EXPECT_EQ(back->kind(), TextureKind(tk::Cube{64}));
        EXPECT_EQ(back->pixel_kind(), TexturePixelKind::DXT5RGBA);
        EXPECT_EQ(back->mip_count(), 2u);
        EXPECT_EQ(back->bytes(), source.bytes());
        EXPECT_EQ(back->minification_filter(), TextureMinificationFilter::NearestMipMapLinear);
        EXPECT_EQ(back->anisotropy(), 4.0f);
        EXPECT_EQ(back->max_level(), 9u);
    }
    ASSERT_EQ(loaded.any.type_uuid(), Texture::data_type_uuid());
    EXPECT_EQ(kelvane_resource::Resource<Texture>(loaded.any).data_ref()->bytes(),
              (std::vector<std::uint8_t>{7, 9}));

    // Without the texture's constructor the data cannot be made.
    TextureHolder unknown;
    const auto refused = read_holder(bytes, false, unknown);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().to_string(),
              "user defined error: There's no constructor registered for type "
              "02c23a44-55fa-411a-bc39-eb7a5eadf15c!");
}

}  // namespace
