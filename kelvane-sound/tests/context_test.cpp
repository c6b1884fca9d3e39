// Sound contexts: a new one, deep copies that share only resources, saving
// and loading with their sources and buses, and the damaged parts a load
// leaves out or refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/tests/support/mutation.hpp"
#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-sound/context.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_sound::context {
namespace {

namespace kv = kelvane_core::visitor;
using kelvane_core::pool::Handle;
using source::SoundSource;

std::vector<std::uint8_t> saved(SoundContext& context) {
    kv::Visitor writer;
    EXPECT_TRUE(context.visit("Context", writer).has_value());
    return *writer.save_binary_to_memory();
}

std::expected<SoundContext, kv::VisitError> loaded(const std::vector<std::uint8_t>& bytes) {
    auto reader = kv::Visitor::load_from_memory(bytes);
    if (!reader) return std::unexpected(reader.error());
    SoundContext context;
    if (auto r = context.visit("Context", *reader); !r) return std::unexpected(r.error());
    return context;
}

// A context with two sources, the HRTF renderer and a bus of each effect.
SoundContext busy_context() {
    auto context = SoundContext::create();
    auto state = context.state();
    SoundSource horn;
    horn.set_name("horn");
    horn.set_gain(0.5f);
    horn.set_bus("Effects");
    horn.play();
    SoundSource engine;
    engine.set_position({1, 2, 3});
    state->sources.spawn(horn);
    state->sources.spawn(engine);
    state->renderer = HrtfRenderer{};
    state->distance_model = DistanceModel::ExponentDistance;
    state->listener.position = {4, 5, 6};
    auto effects = bus::AudioBus::named("Effects");
    effects.effects = {effects::Attenuate{0.25f},           effects::Reverb{},
                       effects::LowPassFilterEffect{},      effects::HighPassFilterEffect{},
                       effects::BandPassFilterEffect{},     effects::AllPassFilterEffect{},
                       effects::LowShelfFilterEffect{},     effects::HighShelfFilterEffect{},
                       effects::LimiterEffect{},            effects::StereoReverb{}};
    effects.parent_bus = state->bus_graph.root;
    const auto child = state->bus_graph.buses.spawn(std::move(effects));
    state->bus_graph.buses.borrow_mut(state->bus_graph.root).child_buses.push_back(child);
    return context;
}

TEST(SoundContext, ANewContextHasThePrimaryBus) {
    auto context = SoundContext::create();
    auto state = context.state();
    EXPECT_EQ(state->bus_graph.buses.alive_count(), 1u);
    EXPECT_EQ(state->bus_graph.root, (Handle<bus::AudioBus>{0, 1}));
    const auto& root = state->bus_graph.buses.borrow(state->bus_graph.root);
    EXPECT_EQ(root.name, "Primary");
    EXPECT_EQ(root.gain, 1);
    EXPECT_TRUE(root.effects.empty());
    EXPECT_EQ(state->sources.alive_count(), 0u);
    EXPECT_EQ(state->distance_model, DistanceModel::InverseDistance);
    EXPECT_EQ(state->renderer.index(), 0u);
    EXPECT_FALSE(state->paused);
    EXPECT_EQ(bus::AudioBus{}.name, "Bus");
}

TEST(SoundContext, SavesAndLoadsTheSameBytes) {
    auto context = busy_context();
    const auto bytes = saved(context);
    auto back = loaded(bytes);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    {
        auto state = back->state();
        EXPECT_EQ(state->sources.alive_count(), 2u);
        EXPECT_EQ(state->sources.borrow({0, 1}).name(), "horn");
        EXPECT_EQ(state->sources.borrow({0, 1}).bus(), "Effects");
        EXPECT_EQ(state->renderer.index(), 1u);
        EXPECT_EQ(state->distance_model, DistanceModel::ExponentDistance);
        EXPECT_EQ(state->bus_graph.buses.alive_count(), 2u);
        const auto& effects = state->bus_graph.buses.borrow({1, 1});
        ASSERT_EQ(effects.effects.size(), 10u);
        EXPECT_TRUE(std::get<effects::StereoReverb>(effects.effects[9]).dirty);
    }
    EXPECT_EQ(saved(*back), bytes);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A context saved once and committed: stored scenes must keep loading, and
// saving what they load must write the very same file. The file is written
// again (from the context built in code) only with VELARKIN_REGENERATE_GOLDEN=1.
TEST(SoundContext, TheCommittedSaveLoadsAndSavesTheSameBytes) {
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/kelvane-sound/tests/golden/sound_context.bin";
    auto built = busy_context();
    const auto from_code = saved(built);
    if (const char* regenerate = std::getenv("VELARKIN_REGENERATE_GOLDEN");
        regenerate != nullptr && std::string_view(regenerate) == "1") {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(from_code.data()),
                   static_cast<std::streamsize>(from_code.size()));
    }
    const auto committed = read_file(path);
    ASSERT_FALSE(committed.empty()) << path;

    auto back = loaded(committed);
    ASSERT_TRUE(back.has_value()) << back.error().to_string();
    {
        auto state = back->state();
        ASSERT_EQ(state->sources.alive_count(), 2u);
        EXPECT_EQ(state->sources.borrow({0, 1}).name(), "horn");
        EXPECT_EQ(state->sources.borrow({0, 1}).gain(), 0.5f);
        EXPECT_EQ(state->sources.borrow({0, 1}).status(), source::Status::Playing);
        EXPECT_EQ(state->sources.borrow({1, 1}).position(), glm::vec3(1, 2, 3));
        EXPECT_EQ(state->renderer.index(), 1u);
        EXPECT_EQ(state->distance_model, DistanceModel::ExponentDistance);
        EXPECT_EQ(state->listener.position, glm::vec3(4, 5, 6));
        ASSERT_EQ(state->bus_graph.buses.alive_count(), 2u);
        const auto& effects = state->bus_graph.buses.borrow({1, 1});
        EXPECT_EQ(effects.name, "Effects");
        ASSERT_EQ(effects.effects.size(), 10u);
        for (std::size_t id = 0; id < 10; ++id) EXPECT_EQ(effects.effects[id].index(), id);
        EXPECT_EQ(std::get<effects::Attenuate>(effects.effects[0]).gain, 0.25f);
    }
    EXPECT_EQ(saved(*back), committed);
    // The code still writes what was committed: a change to the saved form
    // shows here first.
    EXPECT_EQ(from_code, committed);
}

TEST(SoundContext, SkippedPartsLoadEmpty) {
    auto context = busy_context();
    {
        auto state = context.state();
        state->serialization_options.skip_sources = true;
        state->serialization_options.skip_bus_graph = true;
    }
    auto back = loaded(saved(context));
    ASSERT_TRUE(back.has_value());
    auto state = back->state();
    EXPECT_EQ(state->sources.alive_count(), 0u);
    EXPECT_EQ(state->bus_graph.buses.alive_count(), 0u);
    EXPECT_FALSE(state->bus_graph.root.is_some());
}

// The context saved in the text form with the first "Id" inside the first
// region named `region` written over.
std::vector<std::uint8_t> with_id(SoundContext& context, const std::string& region, std::uint32_t id) {
    kv::Visitor writer;
    EXPECT_TRUE(context.visit("Context", writer).has_value());
    auto text = *writer.save_ascii_to_string();
    const auto at = text.find(region + "[");
    EXPECT_NE(at, std::string::npos) << region;
    const auto field = text.find("Id<u32:", at);
    const auto end = text.find('>', field);
    text.replace(field, end - field, "Id<u32:" + std::to_string(id));
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(SoundContext, DamagedParts) {
    auto context = busy_context();
    {
        kelvane_core::testing::StdoutCapture capture;
        auto back = loaded(with_id(context, "Renderer", 2));
        const auto lines = kelvane_core::testing::lines_of(capture.take());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->state()->renderer.index(), 0u);
        EXPECT_NE(std::find(lines.begin(), lines.end(),
                            "[ERROR]: Operation failed! Reason: Unknown ID for type `Renderer`: `2`"),
                  lines.end())
            << capture.take();
    }
    auto model = loaded(with_id(context, "DistanceModel", 4));
    ASSERT_FALSE(model.has_value());
    EXPECT_EQ(model.error().to_string(), "user defined error: Unknown ID for type `DistanceModel`: `4`");

    // An unknown effect fails its bus and so the bus graph: no buses.
    auto effect = loaded(with_id(context, "Effects", 10));
    ASSERT_TRUE(effect.has_value());
    EXPECT_EQ(effect->state()->bus_graph.buses.alive_count(), 0u);
    EXPECT_EQ(effect->state()->sources.alive_count(), 2u);

    auto status = loaded(with_id(context, "Status", 3));
    ASSERT_TRUE(status.has_value());  // sources that fail are left out
    EXPECT_EQ(status->state()->sources.alive_count(), 0u);
}

TEST(SoundContext, AStateTwoHoldersShareLoadsOnce) {
    auto context = SoundContext::create();
    SoundContext same = context;
    kv::Visitor writer;
    ASSERT_TRUE(context.visit("A", writer).has_value());
    ASSERT_TRUE(same.visit("B", writer).has_value());
    auto bytes = *writer.save_binary_to_memory();
    auto reader = kv::Visitor::load_from_memory(bytes);
    SoundContext a;
    SoundContext b;
    ASSERT_TRUE(a.visit("A", *reader).has_value());
    ASSERT_TRUE(b.visit("B", *reader).has_value());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == context);
}

TEST(SoundContext, DeepCloneSharesOnlyResources) {
    auto context = busy_context();
    const auto buffer = kelvane_resource::Resource<buffer::SoundBuffer>::new_embedded(std::make_unique<buffer::SoundBuffer>(
        *buffer::GenericBuffer::create(buffer::DataSource::from_memory(testing::wav16(std::vector<short>(100, 5), 1)))));
    ASSERT_TRUE(context.state()->sources.borrow_mut({0, 1}).set_buffer(buffer).has_value());
    auto copy = context.deep_clone();
    EXPECT_FALSE(copy == context);
    {
        auto state = copy.state();
        state->listener.position = {9, 9, 9};
        state->sources.borrow_mut({0, 1}).set_gain(0.1f);
        state->bus_graph.buses.borrow_mut({1, 1}).gain = 0.2f;
        EXPECT_EQ(state->sources.borrow({0, 1}).buffer(), buffer);
    }
    auto state = context.state();
    EXPECT_EQ(state->listener.position, glm::vec3(4, 5, 6));
    EXPECT_EQ(state->sources.borrow({0, 1}).gain(), 0.5f);
    EXPECT_EQ(state->bus_graph.buses.borrow({1, 1}).gain, 1.0f);

    SoundEngine engine;
    engine.state()->add_context(context);
    engine.state()->add_context(copy);
    engine.state()->add_context(context);
    engine.state()->remove_context(context);
    auto listed = engine.state();
    ASSERT_EQ(listed->contexts.size(), 2u);
    EXPECT_TRUE(listed->contexts[0] == copy);
    EXPECT_TRUE(listed->contexts[1] == context);
}

TEST(SoundContext, MutatedSavesLoadOrFail) {
    auto context = busy_context();
    const std::vector<common::testing::Bytes> seeds = {saved(context)};
    common::testing::FuzzOptions options;
    options.tokens = {"ArcData", "Sources", "BusGraph", "Effects", std::string("\xff\xff\xff\xff", 4)};
    kelvane_core::testing::StdoutCapture capture;  // damaged renderers are logged
    const auto report = common::testing::fuzz_reader(
        "saved sound contexts", seeds, 300, 20261217,
        [](const common::testing::Bytes& bytes) {
            auto back = loaded(bytes);
            if (!back || !back->has_state()) return false;
            // Whatever loaded can be copied and saved again.
            auto copy = back->deep_clone();
            kv::Visitor writer;
            EXPECT_TRUE(copy.visit("Context", writer).has_value());
            return true;
        },
        options);
    (void)capture.take();
    EXPECT_GT(report.accepted, 1u);
}

}  // namespace
}  // namespace kelvane_sound::context
