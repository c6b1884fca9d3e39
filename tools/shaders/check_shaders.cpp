// check_shaders: every shader file the game reads from data/shaders/ is read
// as the game reads it (include lines pasted), parsed, and its passes
// compiled and linked on the machine's OpenGL (Mesa in CI).
//
//   check_shaders [folder]        (default data/shaders)
//
// Files named in include lines only (*_properties.ron, *.glsl) are not
// shaders of their own and are checked through the shaders that include
// them. The surface detail shader is checked as each of its eight variants
// (volume, blades and cut-out switched on and off). Each broken file is named on standard error with the
// reason; the status is 1 when any is broken, 0 when all are sound.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/scene/assets.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace {

using namespace kelvane_impl;

// The files of the folder that are shaders of their own, in name order.
std::vector<std::filesystem::path> shader_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code code;
    for (const auto& entry : std::filesystem::directory_iterator(folder, code)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".ron" && !path.filename().string().ends_with("_properties.ron"))
            files.push_back(path);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class Checker final : public engine::Plugin {
public:
    Checker(std::shared_ptr<int> status, std::filesystem::path folder)
        : status_(std::move(status)), folder_(std::move(folder)) {}

    engine::GameResult on_graphics_context_initialized(engine::PluginContext& context) override {
        renderer::Renderer* r = context.graphics_context.renderer();
        if (r == nullptr) {
            std::fprintf(stderr, "check_shaders: no renderer\n");
            *status_ = 1;
        } else {
            check_all(*r);
        }
        context.loop_controller.exit();
        return {};
    }

private:
    void check_all(renderer::Renderer& r) {
        const auto files = shader_files(folder_);
        if (files.empty()) {
            std::fprintf(stderr, "check_shaders: %s holds no shader files\n", folder_.string().c_str());
            *status_ = 1;
            return;
        }
        std::size_t broken = 0;
        for (const auto& file : files) {
            const std::string text = client::scene::assets::read_shader(file);
            if (file.filename() != "surface_detail.ron") {
                if (!check(r, file.string(), text)) ++broken;
                continue;
            }
            for (int variant = 0; variant < 8; ++variant) {
                const bool volume = (variant & 1) != 0, blades = (variant & 2) != 0,
                           cutout = (variant & 4) != 0;
                const std::string shown = fmt::format("{} (volume {}, blades {}, cut-out {})", file.string(),
                                                      volume, blades, cutout);
                if (!check(r, shown,
                           client::scene::surface_look::variant_text(text, file.string(), volume, blades,
                                                                     cutout)))
                    ++broken;
            }
        }
        if (broken != 0) {
            std::fprintf(stderr, "check_shaders: %zu of %zu shader files are broken\n", broken, files.size());
            *status_ = 1;
        }
    }

    // Parses the text and links its passes; whether both went well.
    static bool check(renderer::Renderer& r, const std::string& shown, const std::string& text) {
        auto definition = kelvane_material::shader::from_str(text);
        if (!definition) {
            std::fprintf(stderr, "check_shaders: %s does not parse: %s\n", shown.c_str(),
                         definition.error().to_string().c_str());
            return false;
        }
        const std::size_t passes = definition->passes.size();
        auto shader = kelvane_material::shader::ShaderResource::new_embedded(
            std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
        if (r.shader_cache.get(*r.server, shader) == nullptr) {
            std::fprintf(stderr, "check_shaders: %s does not compile or link (the log above says why)\n",
                         shown.c_str());
            return false;
        }
        std::printf("check_shaders: %s: %zu passes linked\n", shown.c_str(), passes);
        return true;
    }

    std::shared_ptr<int> status_;
    std::filesystem::path folder_;
};

}  // namespace

int main(int argc, char** argv) {
    common::log::init_from_env();
    common::install_panic_hook();
    kelvane_core::log::apply_kelvane_log_info();
    if (argc > 2) {
        std::fprintf(stderr, "usage: check_shaders [folder]\n");
        return 2;
    }
    const std::filesystem::path folder = argc == 2 ? argv[1] : "data/shaders";
    auto event_loop = engine::make_sdl_event_loop();
    if (!event_loop) {
        std::fprintf(stderr, "check_shaders: cannot open the window system: %s\n",
                     event_loop.error().c_str());
        return 1;
    }
    engine::GraphicsContextParams params;
    params.window_attributes.title = "check_shaders";
    params.window_attributes.width = 64;
    params.window_attributes.height = 64;
    params.window_attributes.application_name = "check_shaders";
    auto status = std::make_shared<int>(0);
    engine::Executor executor = engine::Executor::from_params(std::move(*event_loop), std::move(params));
    executor.add_plugin(std::make_unique<Checker>(status, folder));
    executor.resource_hot_reload = false;
    std::move(executor).run();
    return *status;
}
