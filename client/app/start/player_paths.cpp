#include "client/app/start/player_paths.hpp"

#include <system_error>

#include "client/content/player_path.hpp"

namespace client::app::start {

namespace fs = std::filesystem;

void take_player_paths(ClientConfig& config, const std::optional<fs::path>& started_in) {
    std::error_code error;
    const fs::path working = fs::current_path(error);
    if (error) return;
    const fs::path typed_in = started_in.value_or(working);
    // The map the room names its track by and the runs raced on it: one
    // form for every spelling, which the room, the disk access and the
    // readers all take.
    for (std::optional<fs::path>* path : {&config.host_map, &config.replay, &config.ghost})
        if (*path) **path = client::content::normal_player_path(**path, typed_in, working);
    // Files only this game reads or writes: kept as the player spelled them,
    // only set in the folder they were typed in, so the system resolves them
    // as the shell would have.
    const auto typed_there = [&](const fs::path& given) {
        return given.empty() || given.is_absolute() || typed_in == working ? given : typed_in / given;
    };
    for (std::optional<fs::path>* path : {&config.room_runs, &config.render_audio, &config.render_bumpers,
                                          &config.export_car, &config.tuning_file})
        if (*path) **path = typed_there(**path);
    // The pictures' own folder stays the game's when the player names none;
    // named, it is where it was typed, even by the default's own name.
    if (config.debug_output_dir_given)
        config.debug_output_dir = typed_there(config.debug_output_dir).string();
}

}  // namespace client::app::start
