// The ambience's recordings: each fetched through the kept-file cache the
// first time a bed or a source needs it, on a short-lived thread named
// "ambience", decoded whole at 32000 frames a second and handed back to the
// game's thread, which keeps it for the rest of the process.

#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "client/audio/ambience/ambience.hpp"
#include "client/audio/music/song_stream.hpp"
#include "client/content/kept_file.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"

namespace client::audio::ambience {

namespace {

using Answer = std::variant<Clip, std::string>;

Answer load_recording(const std::string& local, const std::string& address, const std::string& name,
                      const std::string& sha256) {
    const std::string label = fmt::format("recording '{}'", name);
    auto kept = content::track_files::kept_file(local, address, sha256, label);
    if (const auto* unavailable = std::get_if<content::track_files::KeptFile::Unavailable>(&kept.value))
        return unavailable->message;
    if (const auto* wrong = std::get_if<content::track_files::KeptFile::Wrong>(&kept.value))
        return wrong->message;
    auto stream =
        music::SongStream::open(std::move(std::get<content::track_files::KeptFile::Bytes>(kept.value).bytes));
    if (!stream) return stream.error().message;
    stream->step = stream->rate / 32000.0;
    Clip clip{name, {}, 32000.0f};
    std::vector<music::Stereo> buffer(4096);
    for (bool more = true; more;) {
        more = stream->fill(buffer);
        for (const auto& f : buffer) clip.frames.push_back({f.left, f.right});
    }
    while (!clip.frames.empty() && clip.frames.back().left == 0.0f && clip.frames.back().right == 0.0f)
        clip.frames.pop_back();
    if (stream->damaged != 0) return fmt::format("{} has {} damaged packets", name, stream->damaged);
    if (clip.frames.size() < 32000) return fmt::format("{} holds less than a second of sound", name);
    return clip;
}

}  // namespace

std::string download_address(std::string_view site, std::string_view file) {
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return fmt::format("{}/game/data/ambience/{}", site, file);
}

void Ambience::fetch(std::size_t index) {
    if (index >= loads.size()) common::panic("a recording's index is below the number of recordings");
    if (!std::holds_alternative<Idle>(loads[index])) return;
    const auto& recording = tables->recordings[index];
    const std::string local = (std::filesystem::path(dir) / recording.file).string();
    const std::string address = download_address(site, recording.file);
    auto [sender, receiver] = kelvane_core::sync::unbounded_channel<Answer>();
    try {
        std::thread([local, address, name = recording.name, sha = recording.sha256,
                     sender = std::move(sender)]() mutable {
            common::set_thread_name("ambience");
            (void)sender.send(load_recording(local, address, name, sha));
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn a recording load");
    }
    loads[index] = Loading{std::move(receiver)};
}

void Ambience::receive_recordings() {
    for (auto& load : loads) {
        auto* loading = std::get_if<Loading>(&load);
        if (!loading) continue;
        auto answer = loading->answer.try_recv();
        // (The loading thread always answers once, or the program stops.)
        if (!answer) continue;
        if (auto* clip = std::get_if<Clip>(&*answer)) {
            common::log::info(log_target, "ambience: the recording '{}' is here, {:.1f} s", clip->name,
                              static_cast<double>(clip->frames.size()) / clip->rate);
            load = Ready{std::make_shared<const Clip>(std::move(*clip))};
        } else {
            common::log::warn(log_target, "ambience: a recording cannot be played: {}",
                              std::get<std::string>(*answer));
            load = Failed{};
        }
    }
}

}  // namespace client::audio::ambience
