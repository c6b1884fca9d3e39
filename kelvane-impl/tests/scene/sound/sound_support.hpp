#pragma once
// What the sound-node and scene-file tests share: a fresh data folder whose
// resource manager loads sound files and knows the built-in sky faces, a
// one-second horn (a WAV written by libsndfile) under a fixed resource UUID,
// and reading visitors with everything a scene file needs on their
// blackboard (node kinds, the manager, a user-data registry).

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-core/visitor/visitor.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-sound/buffer/loader.hpp"
#include "kelvane-sound/tests/sound_files.hpp"

namespace kelvane_impl::scene::sound_testing {

namespace kv = kelvane_core::visitor;
using kelvane_sound::buffer::SoundBuffer;
using kelvane_sound::source::SoundBufferResource;

inline const kelvane_core::uuid::Uuid horn_uuid =
    *kelvane_core::uuid::Uuid::parse("6f1d2c3b-4a59-4e68-9d7c-0b1a2f3e4d5c");

class SoundSceneTest : public kelvane_resource::testing::DataFolderTest {
protected:
    SoundSceneTest() : DataFolderTest("sound-scene") {}

    void prepare(kelvane_resource::ResourceManager& manager) override {
        auto state = manager.state();
        state->add_loader(std::make_shared<kelvane_sound::buffer::SoundBufferLoader>());
        skybox::register_built_in_faces(state->built_in_resources);
    }

    // data/sfx/horn.wav: one second of a 441 Hz tone, mono, loaded.
    SoundBufferResource horn() {
        std::filesystem::create_directories("data/sfx");
        kelvane_sound::testing::write_bytes(
            "data/sfx/horn.wav",
            kelvane_sound::testing::write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44'100,
                                                kelvane_sound::testing::sine(44'100, 1)));
        manager().state()->registry()->safe_lock()->register_path(horn_uuid, "data/sfx/horn.wav");
        auto sound = manager().request<SoundBuffer>("data/sfx/horn.wav");
        auto waited = kelvane_core::task::block_on(sound.untyped.wait());
        EXPECT_TRUE(waited.has_value()) << (waited ? "" : waited.error().display());
        EXPECT_EQ(sound.untyped.resource_uuid(), horn_uuid);
        return sound;
    }

    // A sound file that is not there, its load failed.
    SoundBufferResource missing() {
        auto sound = manager().request<SoundBuffer>("data/sfx/none.wav");
        EXPECT_FALSE(kelvane_core::task::block_on(sound.untyped.wait()).has_value());
        return sound;
    }

    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> user_data_types =
        std::make_shared<kelvane_core::dyntype::DynTypeConstructorContainer>();

    void prepare_reader(kv::Visitor& reader) {
        auto context = std::make_shared<script::SerializationContext>();
        register_builtin_node_kinds(context->node_constructors);
        reader.blackboard.register_object(context);
        reader.blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager()));
        reader.blackboard.register_object(user_data_types);
    }

    // A reading visitor over saved bytes, ready for a scene.
    kv::Visitor reader_of(const std::vector<std::uint8_t>& bytes) {
        auto reader = kv::Visitor::load_from_memory(bytes);
        EXPECT_TRUE(reader) << (reader ? "" : reader.error().to_string());
        if (!reader) return kv::Visitor();
        prepare_reader(*reader);
        return std::move(*reader);
    }
};

}  // namespace kelvane_impl::scene::sound_testing
