#include "client/app/screenshot.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "kelvane-texture/picture/encode.hpp"

namespace client::app {

namespace {

constexpr std::string_view SHOT_LOG = "velarkin_client::screenshot";

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

std::string utc_stamp(std::uint64_t unix_ms) {
    using namespace std::chrono;
    const sys_seconds at{seconds(static_cast<std::int64_t>(unix_ms / 1000))};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{at - day};
    return fmt::format("{:04}-{:02}-{:02} {:02}-{:02}-{:02} UTC", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                       time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string player_shot_name(std::uint64_t unix_ms) {
    return fmt::format("Velarkin {}.png", utc_stamp(unix_ms));
}

std::filesystem::path player_shot_folder(const std::optional<std::string>& home,
                                         const std::optional<std::string>& user_profile) {
    const std::filesystem::path root = home ? *home : user_profile ? *user_profile : std::string();
    return root / "Pictures" / "Screenshots";
}

std::filesystem::path player_shot_folder() {
    return player_shot_folder(environment("HOME"), environment("USERPROFILE"));
}

std::string debug_shot_name(std::optional<std::string_view> name, std::uint32_t count) {
    return name ? fmt::format("{}_{:03}.png", *name, count) : fmt::format("shot_{:03}.png", count);
}

std::vector<std::uint8_t> rows_turned(std::span<const std::uint8_t> pixels, std::uint32_t width) {
    if (width == 0) return {};
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    const std::size_t rows = pixels.size() / row;
    std::vector<std::uint8_t> turned;
    turned.reserve(rows * row);
    for (std::size_t r = rows; r-- > 0;) {
        const auto from = pixels.subspan(r * row, row);
        turned.insert(turned.end(), from.begin(), from.end());
    }
    return turned;
}

common::Result<std::vector<std::uint8_t>> png_of(const ScenePicture& picture) {
    kelvane_texture::picture::Picture p;
    p.layout = kelvane_texture::picture::Layout::Rgba8;
    p.width = picture.width;
    p.height = picture.height;
    p.samples = picture.rgba;
    auto encoded = kelvane_texture::picture::encode(p, kelvane_texture::picture::WriteFormat::Png);
    if (!encoded) return common::fail(std::move(encoded.error()));
    return std::move(*encoded);
}

namespace {

common::Result<void> write_png(const std::filesystem::path& file, const ScenePicture& picture) {
    auto png = png_of(picture);
    if (!png) return std::unexpected(std::move(png.error()));
    return common::write_file_atomic(file, std::as_bytes(std::span(*png)));
}

common::Result<void> make_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return common::fail(error.message());
    if (!folder.empty() && !std::filesystem::is_directory(folder, error))
        return common::fail(std::make_error_code(std::errc::not_a_directory).message());
    return {};
}

}  // namespace

common::Result<void> save_player_shot(const SaveJob& job) {
    std::vector<std::uint8_t> upright = rows_turned(job.pixels, job.width);
    if (auto made = make_folder(job.folder); !made) return made;
    const std::uint64_t wanted = static_cast<std::uint64_t>(job.width) * job.height;
    if (wanted > std::numeric_limits<std::uint64_t>::max() / 4 || upright.size() < wanted * 4)
        return common::fail("the frame is not its size");
    upright.resize(static_cast<std::size_t>(wanted * 4));
    return write_png(job.file, ScenePicture{std::move(upright), job.width, job.height});
}

void save_and_log(const SaveJob& job) {
    if (auto saved = save_player_shot(job); !saved) {
        common::log::error(SHOT_LOG, "screenshot not saved to {}: {}", job.file.string(),
                           saved.error().message);
        return;
    }
    common::log::info(SHOT_LOG, "screenshot saved: {}", job.file.string());
}

std::optional<ScenePicture> picture_of_read_back(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height) {
    const std::uint64_t texels = static_cast<std::uint64_t>(width) * height;
    const std::uint64_t per_texel = bytes.size() / (texels == 0 ? 1 : texels);
    // A read-back shorter than the frame has texels is no picture of it.
    if (per_texel == 0) return std::nullopt;
    ScenePicture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(static_cast<std::size_t>(texels) * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::size_t source_row = height - 1 - row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t from = (source_row * width + x) * per_texel;
            std::uint8_t* to = &picture.rgba[(static_cast<std::size_t>(row) * width + x) * 4];
            if (per_texel >= 3) {
                to[0] = bytes[from];
                to[1] = bytes[from + 1];
                to[2] = bytes[from + 2];
            } else {
                to[0] = to[1] = to[2] = bytes[from];
            }
            to[3] = 255;
        }
    }
    return picture;
}

std::optional<ScenePicture> read_scene_frame(kelvane_impl::renderer::Renderer& renderer,
                                             kelvane_impl::renderer::SceneHandle scene) {
    const auto found = renderer.scene_data.find(scene);
    if (found == renderer.scene_data.end()) return std::nullopt;
    auto& container = found->second.own_container;
    const kelvane_graphics::GpuTextureKind kind = container.ldr_scene_frame_texture()->kind();
    const auto* rectangle = std::get_if<kelvane_graphics::texture_kind::Rectangle>(&kind);
    if (rectangle == nullptr) common::panic("the scene's frame is not a rectangular texture");
    if (!container.ldr_scene_frame) return std::nullopt;
    const auto bytes = container.ldr_scene_frame->read_pixels(kelvane_graphics::ReadTarget::color(0));
    if (!bytes) return std::nullopt;
    if (rectangle->width > std::numeric_limits<std::uint32_t>::max() ||
        rectangle->height > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return picture_of_read_back(*bytes, static_cast<std::uint32_t>(rectangle->width),
                                static_cast<std::uint32_t>(rectangle->height));
}

std::optional<ScenePicture> read_scene_frame(kelvane_impl::engine::GraphicsContext& graphics,
                                             kelvane_impl::renderer::SceneHandle scene) {
    kelvane_impl::renderer::Renderer* renderer = graphics.renderer();
    if (renderer == nullptr) return std::nullopt;
    return read_scene_frame(*renderer, scene);
}

std::optional<std::filesystem::path> write_debug_shot(const std::optional<ScenePicture>& picture,
                                                      const std::filesystem::path& folder,
                                                      std::uint32_t& shot_count,
                                                      std::optional<std::string_view> name) {
    if (!picture) {
        common::log::warn(SHOT_LOG, "screenshot: could not read the frame");
        return std::nullopt;
    }
    if (auto made = make_folder(folder); !made)
        common::panic(fmt::format("cannot create {}: {}", folder.string(), made.error().message));
    ++shot_count;
    const std::filesystem::path file = folder / debug_shot_name(name, shot_count);
    if (auto written = write_png(file, *picture); !written)
        common::panic(fmt::format("cannot save screenshot {}: {}", file.string(), written.error().message));
    std::fputs(fmt::format("[SCREENSHOT] {}\n", file.string()).c_str(), stdout);
    std::fflush(stdout);
    return file;
}

}  // namespace client::app

namespace client::app {

std::optional<kelvane_impl::renderer::CapturedFrame> take_captured_frame(
    bool& wanted, bool& capture_requested, std::optional<kelvane_impl::renderer::CapturedFrame>& captured) {
    if (!wanted) return std::nullopt;
    if (!captured) {
        // The frame comes with the next one drawn.
        capture_requested = true;
        return std::nullopt;
    }
    wanted = false;
    return std::exchange(captured, std::nullopt);
}

SaveJob hand_over(client::session::Notices* notices, double now, kelvane_impl::renderer::CapturedFrame frame,
                  std::uint64_t unix_ms) {
    SaveJob job;
    job.pixels = frame.pixels ? std::move(*frame.pixels) : std::vector<std::uint8_t>();
    job.width = frame.width;
    job.height = frame.height;
    job.folder = player_shot_folder();
    job.file = job.folder / player_shot_name(unix_ms);
    if (notices)
        notices->show(common::OwnText::format("Screenshot saved to {}", common::ShownText::cut(job.folder.string())),
                      now, 3.0);
    return job;
}

bool interval_shot_due(float interval, double now, double last_shot) {
    return interval > 0.0f && now - last_shot >= static_cast<double>(interval);
}

void Screenshots::save(kelvane_impl::engine::GraphicsContext& graphics, client::session::Notices* notices,
                       double now) {
    kelvane_impl::renderer::Renderer* renderer = graphics.renderer();
    if (renderer == nullptr) return;
    auto frame =
        take_captured_frame(screenshot_wanted, renderer->capture_requested, renderer->captured_frame);
    if (!frame) return;
    SaveJob job = hand_over(notices, now, std::move(*frame), game::race::clock::current().now_ms());
    try {
        std::thread([job = std::move(job)] { save_and_log(job); }).detach();
    } catch (const std::system_error& error) {
        common::panic(fmt::format("the screenshot thread cannot start: {}", error.what()));
    }
}

void Screenshots::capture(kelvane_impl::engine::GraphicsContext& graphics,
                          std::optional<kelvane_impl::renderer::SceneHandle> scene,
                          const std::filesystem::path& folder, std::optional<std::string_view> name) {
    const std::optional<ScenePicture> picture = scene ? read_scene_frame(graphics, *scene) : std::nullopt;
    (void)write_debug_shot(picture, folder, shot_count, name);
}

void Screenshots::interval(kelvane_impl::engine::GraphicsContext& graphics,
                           std::optional<kelvane_impl::renderer::SceneHandle> scene,
                           const std::filesystem::path& folder, float every, double now) {
    if (!interval_shot_due(every, now, last_interval_shot)) return;
    last_interval_shot = now;
    capture(graphics, scene, folder, std::nullopt);
}

}  // namespace client::app
