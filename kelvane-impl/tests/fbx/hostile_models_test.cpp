// The models built to cost a loader the most, each read in a child process
// that may take only 1 GiB of address space beyond its start and ten seconds
// of its alarm clock: refused with the file's own error, or loaded. Under the
// sanitizers (whose runtime reserves terabytes) they run smaller, with no cap
// on memory and a longer alarm.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/resource/fbx/scene/scene.hpp"
#include "kelvane-impl/resource/gltf/names.hpp"
#include "kelvane-impl/resource/gltf/simplify.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"
#include "kelvane-impl/tests/fbx/hostile_models.hpp"
#include "kelvane-math/triangulate.hpp"

namespace kelvane_impl::resource::fbx::hostile_models_test {
namespace {

namespace hostile = testing::hostile;

#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t shrink = 16;
// The alarm only stops a loader that hangs. Instrumented code on a machine
// busy with other builds runs many times slower than the release build, so
// the sanitizer build gives it room rather than failing on the load.
constexpr unsigned alarm_seconds = 120;
#else
constexpr std::size_t shrink = 1;
constexpr unsigned alarm_seconds = 10;
#endif

// Runs `check` in a child under the caps; empty when it gave true, else what
// became of it.
std::string run_capped(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) return "no child process could be started";
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        std::size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t held = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{held + (rlim_t{1} << 30), held + (rlim_t{1} << 30)};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
#endif
        alarm(alarm_seconds);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "the child could not be waited for";
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
        case 0:
            return {};
        case 1:
            return "gave the wrong outcome";
        case 3:
            return "no address-space limit could be set";
        default:
            return "ended with status " + std::to_string(WEXITSTATUS(status));
    }
}

// The document's error text, or "loaded".
std::string read_document(const hostile::Bytes& bytes) {
    auto document = document::FbxDocument::from_bytes(bytes);
    return document ? std::string("loaded") : document.error().to_string();
}

bool refused_for_size(const std::string& text) {
    return text.find("the most a model may take") != std::string::npos;
}

TEST(HostileModels, AreRefusedOrLoadedWithinTheirCaps) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    struct Case {
        const char* name;
        std::function<bool()> check;
    };
    // Smaller under the sanitizers, but still past the budget: the refusal
    // comes before anything is inflated.
    const hostile::Bytes two_gib =
        hostile::arrays_inflating_to(2048 * mib / std::min<std::size_t>(shrink, 8), 16);
    const hostile::Bytes quarter_gib = hostile::arrays_inflating_to(256 * mib / shrink, 2);
    const hostile::Bytes face = hostile::one_face_of(200'000 / shrink);
    const hostile::Bytes commas = hostile::text_of_commas(16 * mib / shrink);
    const std::vector<Case> cases = {
        {"2 GiB of arrays", [&] { return refused_for_size(read_document(two_gib)); }},
        {"256 MiB of arrays",
         [&] {
             const std::string text = read_document(quarter_gib);
             return shrink == 1 ? refused_for_size(text) : text == "loaded";
         }},
        {"a face of 200,000 corners",
         [&] {
             auto document = document::FbxDocument::from_bytes(face);
             if (!document) return false;
             auto fbx = scene::FbxScene::build(document->nodes());
             if (!fbx) return false;
             for (auto [handle, component] : fbx->components().pairs()) {
                 const auto* geometry = component.as<scene::FbxMeshGeometry>();
                 if (geometry == nullptr) continue;
                 std::vector<kelvane_math::TriangleIndices> triangles;
                 kelvane_math::triangulate(geometry->vertices, triangles);
                 return triangles.size() == geometry->vertices.size() - 2;
             }
             return false;
         }},
        {"16 MiB of commas",
         [&] {
             const std::string text = read_document(commas);
             return shrink == 1 ? refused_for_size(text) : text == "loaded";
         }},
        {"40,000 nodes of one name, 1,000 deep",
         [] {
             auto graph = hostile::chains_of_one_name(40, 1000 / shrink);
             gltf::make_names_unique(graph);
             return true;
         }},
        {"300,000 animation keys",
         [] {
             const auto keys = hostile::zigzag_keys(300'000 / shrink);
             return gltf::simplify_keys(keys, 0.001f, 0.5f).size() == keys.size();
         }},
    };
    // Each case's wall time is printed, not judged: how long a load may take
    // is a figure for a quiet machine, not for a test beside other work.
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run_capped(c.check), "") << c.name;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::cout << "[hostile] " << c.name << ": " << took.count() << " s\n";
    }
}

// The refusal of an allocation the reader cannot get is an optimised
// build's to keep (it failed there once, and held under the sanitizers), so
// it lives in this file, which the release build runs too.
TEST(HostileModels, RunningOutOfMemoryIsAnErrorOfTheFile) {
    // Eight megabytes of floats where the reader may have one.
    const hostile::Bytes file = testing::write_binary(
        {testing::Record{"Vertices", {testing::Value::array_f32(std::vector<float>(2'000'000), true)}, {}}});
    std::string text;
    {
        common::testing::MemoryWatch watch(std::size_t{1} << 20);
        text = read_document(file);
        EXPECT_TRUE(watch.refused());
    }
    EXPECT_EQ(text, "FBX: An error has occurred: the model needs more memory than there is");
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx::hostile_models_test
