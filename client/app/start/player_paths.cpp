#include "client/app/start/player_paths.hpp"

#include <system_error>

#include "client/content/player_path.hpp"

namespace client::app::start {

void take_player_paths(ClientConfig& config, const std::optional<std::filesystem::path>& started_in) {
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (error) return;
    const std::filesystem::path typed_in = started_in.value_or(working);
    const auto normal = [&](const std::filesystem::path& given) {
        return client::content::normal_player_path(given, typed_in, working);
    };
    for (std::optional<std::filesystem::path>* path :
         {&config.room_runs, &config.host_map, &config.replay, &config.ghost, &config.render_audio,
          &config.render_bumpers, &config.export_car, &config.tuning_file})
        if (*path) **path = normal(**path);
    // The pictures' own folder stays the game's when the player names none.
    if (config.debug_output_dir != ClientConfig{}.debug_output_dir)
        config.debug_output_dir = normal(config.debug_output_dir).string();
}

}  // namespace client::app::start
