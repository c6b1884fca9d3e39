#include "client/app/scenario_mirror_box.hpp"

#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "client/app/screenshot.hpp"
#include "common/atomic_file.hpp"
#include "common/panic.hpp"

namespace client::app {

void see_mirror_frames(client::scenario::ScenarioRunner& runner,
                       kelvane_impl::engine::GraphicsContext& graphics,
                       kelvane_impl::scene::SceneHandle scene, const std::filesystem::path& folder,
                       float clock) {
    const std::optional<client::scenario::mirror_ball::WantedFrame> due = runner.mirror_frame_due(clock);
    if (!due) return;
    std::optional<ScenePicture> frame = read_scene_frame(graphics, scene);
    if (!frame) common::panic("the mirror ball's check could not read the frame");
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) common::panic(fmt::format("cannot create {}: {}", folder.string(), made.message()));
    const auto save = [&](const ScenePicture& picture, const std::string& file) {
        const std::filesystem::path path = folder / file;
        auto png = png_of(picture);
        if (!png) common::panic(fmt::format("cannot save {}: {}", path.string(), png.error().message));
        auto written = common::write_file_atomic(path, std::as_bytes(std::span(*png)));
        if (!written)
            common::panic(fmt::format("cannot save {}: {}", path.string(), written.error().message));
        std::fputs(fmt::format("[SCREENSHOT] {}\n", path.string()).c_str(), stdout);
        std::fflush(stdout);
    };
    if (!due->view) {
        save(*frame, due->photo + ".png");
        return;
    }
    ScenePicture marked{runner.mirror_view_seen(*due->view, {frame->rgba, frame->width, frame->height}),
                        frame->width, frame->height};
    save(marked, client::scenario::mirror_ball::view_picture_name(*due->view));
}

}  // namespace client::app
