#include "client/app/start/one_shot.hpp"

#include "client/car/car_mesh/export.hpp"
#include "client/effects/bumpers/posts.hpp"
#include "client/scenario/scripted_drive.hpp"
#include "client/settings/game_settings.hpp"

namespace client::app::start {

namespace car_export = ::client::car::car_mesh::car_export;

bool export_car(const ClientConfig& config) {
    if (!config.export_car) return false;
    const auto settings = ::client::settings::GameSettings::load();
    car_export::write_obj(*config.export_car, car_export::rim_style_or_race(settings.rim_style));
    return true;
}

client::audio::render::Options render_options(const ClientConfig& config) {
    client::audio::render::Options options;
    if (config.render_audio) options.wav = *config.render_audio;
    options.bumpers = config.render_bumpers;
    options.replay = config.replay;
    // A replay and a scenario together render the replay.
    if (!config.replay) options.scenario = config.test_scenario;
    options.scenario_source = &::client::scenario::scripted_source;
    options.round_bumpers = &::client::effects::bumpers::round_centres;
    return options;
}

bool render_audio(const ClientConfig& config) {
    if (!config.render_audio) return false;
    client::audio::render::run(render_options(config));
    return true;
}

}  // namespace client::app::start
