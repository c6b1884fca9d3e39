// The game's frame of a track, drawn in software: the map read and dressed by
// the track scene load (its probes, the follow capture on), then drawn by the
// engine's own frame (the executor, its window and renderer) while a point
// drives round the racing line at 40 m/s with the follow probe and a chase
// camera on it and the scene dressed as the game dresses it each frame (the
// capture pair round the eye, the fog, the cascades, the sky's and water's
// clocks). Each benchmark run opens one window of its size, draws
// VELARKIN_FRAME_WARMUP frames (20 unless given) and then its iterations,
// one frame each, timed by the renderer's own frame time (the draw up to the
// finished frame; manual time).
//
//   LP_NUM_THREADS=4 taskset -c 0-3 build/client_bench --benchmark_filter=BM_TrackFrame
//
// The map is VELARKIN_FRAME_MAP (data/maps/test_loop/map.glb unless given),
// read from the checkout's folder; VELARKIN_FRAME_PRETTY=1 dresses it in
// pretty mode; VELARKIN_FRAME_SPEED is the point's speed in m/s (40 unless
// given; 0 stands it at the start, as a car on the grid); VELARKIN_FRAME_FOLLOW=0 captures the follow probe
// once at the start instead of a face each frame, as the game's `--follow-capture off` does. The renderer
// draws with the quality a player of a tier has (VELARKIN_FRAME_TIER, "low" unless given: no shadows, no
// anti-aliasing), as the game sets it at its start. After each run the GPU profile tree of its frames is
// printed: each pass's mean and median (the means of the once-a-second reports of the timed frames, averaged;
// their medians' median), then the draws and triangles of the last frame. The first frame's time after the
// load is the counter `first_ms`: from the scene's making to the end of its first frame, the game's preload
// of the scenes onto the GPU included.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/app/graphics_apply.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/frame/gpu_preload.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/map_load.hpp"
#include "client/settings/graphics_tier.hpp"
#include "game/track/track.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/timer.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace {

namespace ki = kelvane_impl;
namespace ks = kelvane_impl::scene;

std::string environment_or(const char* name, const char* otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(otherwise);
}

// One pass's figures, summed over the reports of the timed frames.
struct PassFigures {
    double mean_sum = 0.0;
    std::vector<double> medians;
    std::size_t order = 0;
};

// The report's lines: "  2.500 ms mean   3.000 ms median cpu   0.010 ms  1.50x  Scene/Shadows".
void take_report(const std::string& text, std::map<std::string, PassFigures>& passes, std::size_t& order) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        double mean = 0.0, median = 0.0, cpu = 0.0;
        char ratio[32] = {0};
        int used = 0;
        if (std::sscanf(line.c_str(), " %lf ms mean %lf ms median cpu %lf ms %31s %n", &mean, &median, &cpu,
                        ratio, &used) < 4 ||
            used <= 0)
            continue;
        const std::string path = line.substr(static_cast<std::size_t>(used));
        auto [at, fresh] = passes.try_emplace(path);
        if (fresh) at->second.order = order++;
        at->second.mean_sum += mean;
        at->second.medians.push_back(median);
    }
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where the point is after `s` metres along the first strand: its position
// and heading.
std::pair<glm::vec3, glm::vec3> along_line(const std::vector<glm::vec3>& points,
                                           const std::vector<float>& along, float s) {
    if (points.size() < 2 || along.size() < 2)
        return {points.empty() ? glm::vec3(0.0f) : points[0], {0, 0, 1}};
    const float length = along.back();
    s = std::fmod(s, length);
    std::size_t i = 0;
    while (i + 2 < along.size() && along[i + 1] < s) ++i;
    const glm::vec3 a = points[i % points.size()];
    const glm::vec3 b = points[(i + 1) % points.size()];
    const float span = std::max(along[i + 1] - along[i], 1e-6f);
    const float t = std::clamp((s - along[i]) / span, 0.0f, 1.0f);
    glm::vec3 heading = b - a;
    heading.y = 0.0f;
    heading = glm::length(heading) > 1e-4f ? glm::normalize(heading) : glm::vec3(0, 0, 1);
    return {a + (b - a) * t, heading};
}

class FrameBench final : public ki::engine::Plugin {
public:
    struct Outcome {
        std::vector<double> frame_ms;  // the timed frames
        double first_ms = 0.0;         // the first frame after the load
        std::map<std::string, PassFigures> passes;
        std::size_t draws = 0, triangles = 0;
        std::string failure;
    };

    FrameBench(std::string map, bool pretty, bool follow, client::settings::Tier tier, float speed,
               std::uint64_t warmup, std::uint64_t frames, std::shared_ptr<Outcome> outcome)
        : map_(std::move(map)),
          pretty_(pretty),
          follow_(follow),
          tier_(tier),
          speed_(speed),
          warmup_(warmup),
          frames_(frames),
          outcome_(std::move(outcome)) {}

    ki::engine::GameResult init(std::optional<std::string_view>,
                                ki::engine::PluginContext& context) override {
        model_ = client::scene::map_render::begin_load(context.resource_manager, map_);
        return {};
    }

    ki::engine::GameResult update(ki::engine::PluginContext& context) override {
        if (scene_ || done_ || model_.untyped.is_loading()) return {};
        ki::renderer::Renderer* renderer = context.graphics_context.renderer();
        if (renderer == nullptr) return {};
        client::settings::GameSettings settings;
        client::settings::apply_tier_preset(settings, tier_);
        if (auto set = renderer->set_quality_settings(client::app::startup_quality(settings)); !set)
            return fail(context, "the renderer refused the tier's quality: " + set.error().debug());
        std::ifstream in(map_, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        const std::filesystem::path path(map_);
        const std::string name = path.parent_path().filename().string();
        auto track = game::track::Track::from_glb(bytes, name, map_);
        if (!track) return fail(context, map_ + " is no track: " + track.error().message);
        ks::Scene scene = ks::Scene::create();
        auto loaded = client::session::finish_map_load(scene, model_, *track, path, name, bytes, pretty_,
                                                       follow_, true, false);
        if (!loaded) return fail(context, loaded.error().message);
        camera_ = scene.graph.add_node(
            ks::camera::CameraBuilder(ks::base::BaseBuilder().with_name("Camera"))
                .with_projection(ks::camera::PerspectiveProjection{glm::radians(60.0f), 0.25f, 8000.0f})
                .build_node());
        nodes_ = std::move(loaded->nodes);
        extras_ = std::move(loaded->extras);
        scene_ = context.scenes.add(std::move(scene));
        loaded_at_ = std::chrono::steady_clock::now();
        return {};
    }

    ki::engine::GameResult before_rendering(ki::engine::PluginContext& context) override {
        if (!scene_ || done_) return {};
        ki::renderer::Renderer* renderer = context.graphics_context.renderer();
        if (renderer == nullptr) return fail(context, "no renderer");
        // Ahead of the first frame the scene goes onto the GPU as the game's
        // frame driver puts it there when play begins; the first frame's
        // time holds it, as the player's first frame after the load does.
        if (drawn_ == 0)
            (void)client::session::frame::preload_scenes(*renderer, context.scenes, context.resource_manager);
        // The previous frame's figures.
        if (drawn_ == 1)
            outcome_->first_ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loaded_at_)
                    .count();
        if (drawn_ > warmup_) {
            outcome_->frame_ms.push_back(1000.0 * renderer->statistics.frame_time);
            const std::string report = kelvane_graphics_gl::gpu_report_text();
            if (drawn_ > warmup_ + 1 && report != last_report_)
                take_report(report, outcome_->passes, report_order_);
            last_report_ = report;
            outcome_->draws = renderer->statistics.counters.geometry.draw_calls;
            outcome_->triangles = renderer->statistics.counters.geometry.triangles_rendered;
        } else {
            last_report_ = kelvane_graphics_gl::gpu_report_text();
        }
        if (drawn_ == warmup_ + frames_) {
            done_ = true;
            context.loop_controller.exit();
            return {};
        }
        ++drawn_;
        drive(context.scenes[*scene_]);
        return {};
    }

private:
    // The point 1/30 s further along the line, the follow probe on it, the
    // camera 6 m behind and 2.5 m over it, and the scene dressed for that eye.
    void drive(ks::Scene& scene) {
        travelled_ += speed_ / 30.0f;
        glm::vec3 at(0.0f), heading(0.0f, 0.0f, 1.0f);
        if (nodes_->probes && !nodes_->probes->strands.empty()) {
            const auto& strand = nodes_->probes->strands.front();
            std::tie(at, heading) = along_line(strand.points, strand.along, travelled_);
        }
        const glm::quat facing = glm::quatLookAtLH(heading, glm::vec3(0.0f, 1.0f, 0.0f));
        if (nodes_->probes) nodes_->probes->follow_car(scene.graph, at, facing);
        const glm::vec3 eye = at - heading * 6.0f + glm::vec3(0.0f, 2.5f, 0.0f);
        const glm::vec3 target = at + heading * 10.0f;
        scene.graph[camera_].base_mut().local_transform_mut().set_local_position(eye).set_local_rotation(
            glm::quatLookAtLH(glm::normalize(target - eye), glm::vec3(0.0f, 1.0f, 0.0f)));
        client::session::frame::SceneFrame frame;
        frame.view.eye = eye;
        frame.clock = static_cast<double>(drawn_) / 30.0;
        (void)client::session::frame::dress_scene(scene, *nodes_, frame);
        client::session::frame::dress_clocks(scene, *nodes_, frame.clock);
        scene.graph.update_hierarchical_data_for(scene.graph.root());
    }

    ki::engine::GameResult fail(ki::engine::PluginContext& context, std::string message) {
        outcome_->failure = std::move(message);
        done_ = true;
        context.loop_controller.exit();
        return {};
    }

    std::string map_;
    bool pretty_;
    bool follow_;
    client::settings::Tier tier_;
    float speed_;
    std::uint64_t warmup_, frames_;
    std::shared_ptr<Outcome> outcome_;
    ki::resource::model::ModelResource model_;
    std::optional<client::scene::MapNodes> nodes_;
    std::optional<client::session::MapExtras> extras_;  // kept with the scene, as the game keeps them
    std::optional<ks::SceneHandle> scene_;
    ks::node::NodeHandle camera_;
    std::chrono::steady_clock::time_point loaded_at_;
    std::uint64_t drawn_ = 0;
    float travelled_ = 0.0f;
    std::string last_report_;
    std::size_t report_order_ = 0;
    bool done_ = false;
};

void BM_TrackFrame(benchmark::State& state) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) {
        state.SkipWithError(("no display: " + *missing).c_str());
        return;
    }
    kelvane_graphics_gl::GPU_TIMING_DETAIL.store(true);
    const auto width = static_cast<std::uint32_t>(state.range(0));
    const auto height = static_cast<std::uint32_t>(state.range(1));
    const std::string map = environment_or("VELARKIN_FRAME_MAP", "data/maps/test_loop/map.glb");
    const bool pretty = environment_or("VELARKIN_FRAME_PRETTY", "0") == "1";
    const bool follow = environment_or("VELARKIN_FRAME_FOLLOW", "1") != "0";
    const std::string tier_text = environment_or("VELARKIN_FRAME_TIER", "low");
    const std::optional<client::settings::Tier> tier = client::settings::machine_tier(tier_text);
    if (!tier) {
        state.SkipWithError(("no graphics tier named " + tier_text).c_str());
        return;
    }
    const std::uint64_t warmup = std::stoull(environment_or("VELARKIN_FRAME_WARMUP", "20"));
    const float speed = std::stof(environment_or("VELARKIN_FRAME_SPEED", "40"));
    const auto frames = static_cast<std::uint64_t>(state.max_iterations);

    auto event_loop = ki::engine::make_sdl_event_loop();
    if (!event_loop) {
        state.SkipWithError(("no window system: " + event_loop.error()).c_str());
        return;
    }
    ki::engine::GraphicsContextParams params;
    params.window_attributes.title = "Velarkin frame benchmark";
    params.window_attributes.width = width;
    params.window_attributes.height = height;
    params.window_attributes.application_name = "track_frame_bench";
    auto outcome = std::make_shared<FrameBench::Outcome>();
    {
        ki::engine::Executor executor =
            ki::engine::Executor::from_params(std::move(*event_loop), std::move(params));
        executor.add_plugin(
            std::make_unique<FrameBench>(map, pretty, follow, *tier, speed, warmup, frames, outcome));
        executor.resource_hot_reload = false;
        std::move(executor).run();
    }
    if (!outcome->failure.empty()) {
        state.SkipWithError(outcome->failure.c_str());
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const double ms = i < outcome->frame_ms.size() ? outcome->frame_ms[i] : 0.0;
        state.SetIterationTime(ms / 1000.0);
        ++i;
    }
    state.counters["median_ms"] = median(outcome->frame_ms);
    state.counters["first_ms"] = outcome->first_ms;
    state.counters["draws"] = static_cast<double>(outcome->draws);
    state.counters["triangles"] = static_cast<double>(outcome->triangles);

    std::vector<std::pair<std::string, const PassFigures*>> ordered;
    for (const auto& [path, figures] : outcome->passes) ordered.emplace_back(path, &figures);
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.second->order < b.second->order; });
    std::printf(
        "\n%s at %ux%u, %s tier, %g m/s, follow capture %s: GPU profile of %zu frames (mean, median ms a "
        "frame)\n",
        map.c_str(), width, height, tier_text.c_str(), static_cast<double>(speed), follow ? "on" : "off",
        outcome->frame_ms.size());
    for (const auto& [path, figures] : ordered) {
        const double reports = static_cast<double>(figures->medians.size());
        std::printf("  %8.2f %8.2f  %s\n", figures->mean_sum / std::max(reports, 1.0),
                    median(figures->medians), path.c_str());
    }
    std::printf(
        "  frame: %.1f ms mean, %.1f ms median; first frame after the load %.0f ms; %zu draws, %zu "
        "triangles\n\n",
        outcome->frame_ms.empty() ? 0.0
                                  : std::accumulate(outcome->frame_ms.begin(), outcome->frame_ms.end(), 0.0) /
                                        static_cast<double>(outcome->frame_ms.size()),
        median(outcome->frame_ms), outcome->first_ms, outcome->draws, outcome->triangles);
}

BENCHMARK(BM_TrackFrame)
    ->Args({640, 360})
    ->Args({1280, 720})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
