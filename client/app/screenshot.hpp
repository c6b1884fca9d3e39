#pragma once
// The client's two kinds of screenshot.
//
// The player's: the screenshot key asks the renderer for the finished window
// frame; the first update step after it arrives hands it to a detached
// thread of its own, which turns its rows upright and writes
// "Velarkin <shared clock time> UTC.png" under <home>/Pictures/Screenshots.
// The player's shot never stops the game: its failures are log lines.
//
// The debug one (the debug key passes "manual", scenarios their own names,
// the interval none): the game scene's own frame, without the interface,
// read back and written on the calling thread into --debug-output-dir as
// "<name>_001.png" or "shot_001.png", announced as "[SCREENSHOT] <path>" on
// standard output for test harnesses. A folder or a file it cannot write
// stops the program; a frame it cannot read only warns.
//
// Every picture goes through `common::write_file_atomic`, so a failed write
// leaves an older file of that name whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/session/notices.hpp"
#include "common/error.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

// An RGBA8 picture, rows top first.
struct ScenePicture {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What the player's save thread is handed.
struct SaveJob {
    std::vector<std::uint8_t> pixels;  // RGBA8 as read back, bottom row first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::filesystem::path folder;
    std::filesystem::path file;
};

// What the screenshots keep between update steps.
struct Screenshots {
    bool screenshot_wanted = false;   // a player's screenshot asked for and not yet taken
    std::uint32_t shot_count = 0;     // debug screenshots taken; the next file has the next number
    double last_interval_shot = 0.0;  // s of `now`, when the last interval shot was taken

    // The player's shot: once the renderer holds the captured frame, hands
    // it to a save thread of its own; the first duty of every update step.
    // With a session, its notice says where it went.
    void save(kelvane_impl::engine::GraphicsContext& graphics, client::session::Notices* notices, double now);
    // One debug shot of the game `scene`'s frame into `folder`, on this
    // thread; `name` gives "<name>_001.png", none "shot_001.png".
    void capture(kelvane_impl::engine::GraphicsContext& graphics,
                 std::optional<kelvane_impl::renderer::SceneHandle> scene,
                 const std::filesystem::path& folder, std::optional<std::string_view> name);
    // The frame tail's interval shot: when one is due at `now` (s of the
    // client's running time) every `interval` s, the time is kept and the
    // scene's frame written as a debug shot with no name.
    void interval(kelvane_impl::engine::GraphicsContext& graphics,
                  std::optional<kelvane_impl::renderer::SceneHandle> scene,
                  const std::filesystem::path& folder, float interval, double now);
};

// "2031-05-08 09-46-40 UTC" for a time in ms since the Unix epoch (UTC,
// proleptic Gregorian calendar).
std::string utc_stamp(std::uint64_t unix_ms);
// "Velarkin 2031-05-08 09-46-40 UTC.png".
std::string player_shot_name(std::uint64_t unix_ms);
// `home` (else `user_profile`, else the empty path) / Pictures / Screenshots.
std::filesystem::path player_shot_folder(const std::optional<std::string>& home,
                                         const std::optional<std::string>& user_profile);
// The same from the environment variables HOME and USERPROFILE.
std::filesystem::path player_shot_folder();
// "<name>_<count>.png" or "shot_<count>.png", the count at least three digits.
std::string debug_shot_name(std::optional<std::string_view> name, std::uint32_t count);

// The whole rows of a bottom-first read-back written top first; bytes past
// the last whole row are dropped, a width of 0 gives nothing.
std::vector<std::uint8_t> rows_turned(std::span<const std::uint8_t> pixels, std::uint32_t width);
// The PNG file of an upright RGBA8 picture.
common::Result<std::vector<std::uint8_t>> png_of(const ScenePicture& picture);

// The save thread's work: the folder made, the picture turned, encoded and
// written; "the frame is not its size" when fewer rows than its height came.
common::Result<void> save_player_shot(const SaveJob& job);
// The same, logged: "screenshot saved: {}" or "screenshot not saved to {}: {}".
void save_and_log(const SaveJob& job);

// A read-back of `width` × `height` texels as an upright RGBA picture: three
// or more bytes a texel give red, green and blue, fewer a grey level; alpha
// 255. None when it holds fewer bytes than texels.
std::optional<ScenePicture> picture_of_read_back(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                                 std::uint32_t height);
// The scene's own finished frame; none when the scene was never drawn or the
// read-back gives nothing.
std::optional<ScenePicture> read_scene_frame(kelvane_impl::renderer::Renderer& renderer,
                                             kelvane_impl::renderer::SceneHandle scene);
// The same through the graphics context; none before it is initialised.
std::optional<ScenePicture> read_scene_frame(kelvane_impl::engine::GraphicsContext& graphics,
                                             kelvane_impl::renderer::SceneHandle scene);

// The update step's part of the player's shot: while one is wanted and no
// frame is captured, the renderer is asked for one; once it holds one, the
// frame is taken out and the wish cleared, so that several presses before a
// frame arrives give one shot.
std::optional<kelvane_impl::renderer::CapturedFrame> take_captured_frame(
    bool& wanted, bool& capture_requested, std::optional<kelvane_impl::renderer::CapturedFrame>& captured);
// The save job of a captured frame taken at `unix_ms` of the shared clock;
// with a session, its notice line says "Screenshot saved to <folder>" for 3 s
// from `now`.
SaveJob hand_over(client::session::Notices* notices, double now, kelvane_impl::renderer::CapturedFrame frame,
                  std::uint64_t unix_ms);

// Writes one debug shot of `picture` into `folder` and prints its line;
// answers the file's path, or none (with the warning) when there is no
// picture, the count then left as it was.
std::optional<std::filesystem::path> write_debug_shot(const std::optional<ScenePicture>& picture,
                                                      const std::filesystem::path& folder,
                                                      std::uint32_t& shot_count,
                                                      std::optional<std::string_view> name);

// Whether an interval shot is due at `now` (s of the client's running time):
// a positive interval, and at least that long since `last_shot`.
bool interval_shot_due(float interval, double now, double last_shot);

}  // namespace client::app
